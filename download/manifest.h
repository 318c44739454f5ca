#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "download/download_record.h"

namespace korvel {

// The manifest's name in a keyword folder: the name the image folder loaders of training tools read.
inline constexpr std::string_view kMetadataFileName = "metadata.jsonl";

// Puts pictures in the order of their file names, by number first: 2.jpg before 10.jpg, and names
// without a number last.
void SortByFileNumber(std::vector<RecordedPicture>& pictures);

// The manifest of a folder's pictures as the record holds them: one JSON object a line, in SortByFileNumber's
// order, with the keys file_name (the picture's name in the folder), keyword, url, source, title, width,
// height, type, bytes, sha256, dhash (16 hex digits), saved, copy (true when the service's copy was saved
// instead of the original) and row. A text the record does not have is null; numbers are numbers.
std::string BuildManifest(std::vector<RecordedPicture> pictures, std::string_view keyword);

}  // namespace korvel
