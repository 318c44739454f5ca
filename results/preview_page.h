#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "results/result_row.h"

namespace korvel {

// The preview page: a tiny HTML file in the current directory that the browser view shows. Both kinds
// share one header line; each picture line ends in CR LF, the first one sharing the header's line.
//
// A picture line names the best picture in src and the next ones in data-fallback-1, -2, ... attributes;
// when any line has fallbacks, one fixed script after the header moves a picture that fails to load on
// to its next fallback. In a gallery with that script, or with a local thumbnail, every tile holds its
// best picture in data-src instead, and the script gives it as src only while the tile is near the
// visible part of the page, and takes it back when the tile is far again: the browser loads local files
// and cached answers at once, lazy or not, and a fallback for a far tile waits the same way. Addresses
// only ever stand in attributes, escaped. Only http and https addresses are written (or, for a web view
// that cannot fetch them, the picture scheme's addresses of them), and file:// addresses of files under the
// download root or the thumbnail folder; any other is left out.

// What this machine holds of a row's picture: the saved file and its thumbnail, each empty when there is
// none, and whether the file is one of the service's copies rather than the original.
struct HeldPicture {
    std::filesystem::path file{};
    std::filesystem::path thumbnail{};
    bool copy = false;
};

// The folders whose files a page may name.
struct LocalFolders {
    std::filesystem::path downloadRoot{};
    std::filesystem::path thumbnails{};
};

// How a page names the web's pictures: as they are, for a web view that fetches them itself; or as
// addresses of the program's picture scheme (picture_scheme.h), each with its row's source page, for one
// that cannot. Local files are named as they are either way.
enum class WebPictures { kDirect, kThroughProgram };

// What the single view's title says when it shows one of the service's copies instead of the original.
inline constexpr std::string_view kCopyTitleSuffix = "（服务端副本）";

// "yulan.html" in the current directory, read at each call.
std::filesystem::path PreviewPagePath();

// Every row as a 200 x 200 thumbnail titled with its ID, loaded only when scrolled near. Each tile shows
// the smallest good picture: the local thumbnail of a held picture, else the service's thumb copy, else
// its middle copy, else the original. held gives row i's local files at index i (rows beyond it hold
// none).
std::string BuildGalleryPage(std::span<const ResultRow> rows, std::span<const HeldPicture> held = {},
                             const LocalFolders& folders = {}, WebPictures web = WebPictures::kDirect);

// One row's picture, limited to maxWidth (written as a max-width attribute): the saved file when held,
// then the original; failing that, the service's largest copy. The title says when a copy shows: one the
// folder holds, or one fetched as a fallback.
std::string BuildSinglePage(const ResultRow& row, int maxWidth, const HeldPicture& held = {},
                            const LocalFolders& folders = {}, WebPictures web = WebPictures::kDirect);

// Replaces file with content through a temporary file beside it, so a failed write leaves the old page
// whole. Throws std::runtime_error naming the file and the system's reason.
void WritePreviewPage(const std::filesystem::path& file, std::string_view content);

}  // namespace korvel
