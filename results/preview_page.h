#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "results/result_row.h"

namespace korvel {

// The preview page: a tiny HTML file in the current directory that the browser view shows. Both kinds
// share one header line; each picture line ends in CR LF, the first one sharing the header's line.

// "yulan.html" in the current directory, read at each call.
std::filesystem::path PreviewPagePath();

// Escapes &, <, > and " so a text from a remote page stays inside its attribute value.
std::string EscapeAttribute(std::string_view text);

// Every row as a 200 x 200 thumbnail titled with its ID, loaded only when scrolled near.
std::string BuildGalleryPage(std::span<const ResultRow> rows);

// One row's picture, limited to maxWidth (written as a max-width attribute).
std::string BuildSinglePage(const ResultRow& row, int maxWidth);

// Replaces file with content through a temporary file beside it, so a failed write leaves the old page
// whole. Throws std::runtime_error naming the file and the system's reason.
void WritePreviewPage(const std::filesystem::path& file, std::string_view content);

}  // namespace korvel
