#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/row_end.h"
#include "imaging/picture_facts.h"

namespace korvel {

// What a picture must be to be kept: at least a width and a height (0: any), one of some types (none
// listed: any) and, when its owners' opt-out is honoured, answered without an X-Robots-Tag that keeps it
// out of data sets. Each test gives the end of a refused picture's row (kTooSmall, kWrongType or
// kOptedOut, with the reason it shows), or nothing when it passes.
struct PictureFilter {
    int minWidth = 0;
    int minHeight = 0;
    std::vector<std::string> extensions{};  // as a saved file ends: "jpg", "png", "gif", ...
    bool leaveOutOptedOut = false;

    // By the values of the X-Robots-Tag lines of the picture's answer, before its body is checked:
    // "X-Robots-Tag: noai" (the directive that opted it out) when leaving out opted-out pictures.
    std::optional<RowEnd> RefuseAnswer(const std::vector<std::string>& robotsTags) const;

    // By the width and height the service reports, before anything is fetched; a row whose figures are
    // not whole numbers passes, since only the picture itself can tell.
    std::optional<RowEnd> RefuseReported(std::string_view width, std::string_view height) const;
    // By the checked picture's real size, then its real type.
    std::optional<RowEnd> RefuseChecked(const PictureFacts& facts) const;
};

// Reads "800x600", "800x" (width only) or "x600" (height only); nullopt for anything else.
std::optional<PictureFilter> ParseMinSize(std::string_view text);

// Reads a comma-separated list of jpg, png, gif, webp, bmp and tiff (jpeg and tif as their other names)
// into the extensions those pictures are saved with; nullopt for an empty list or an unknown type.
std::optional<std::vector<std::string>> ParseTypes(std::string_view text);

}  // namespace korvel
