#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_record.h"

namespace korvel {

// The manifest's name in a keyword folder.
inline constexpr std::string_view kManifestFileName = "manifest.jsonl";

// The manifest of a folder's pictures as the record holds them: one JSON object a line, in the order of
// their file names (by number first: 2.jpg before 10.jpg), with the keys file, keyword, url, source,
// title, width, height, type, bytes, sha256, dhash (16 hex digits), saved, copy (true when the service's
// copy was saved instead of the original) and row. A text the record does not have is null.
std::string BuildManifest(std::vector<RecordedPicture> pictures, std::string_view keyword);

// Writes the manifest of root's folder folderName (empty for root itself) into that folder, in one step:
// a reader sees the old manifest or the new one, never a part. Throws RecordError or webutil::FileError.
void WriteManifest(const std::filesystem::path& root, const std::string& folderName,
                   std::string_view keyword);

}  // namespace korvel
