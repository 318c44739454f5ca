#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "download/captions.h"

namespace korvel {

// What a data-set run writes into a keyword folder after its download.
struct DatasetFiles {
    bool metadata = false;  // metadata.jsonl, the manifest
    bool captions = false;  // one caption file beside each picture
};

// Brings the record of root's folder folderName (empty for root itself) in line with the folder, so that
// every picture it holds is listed and none it lost, then writes what files asks for: the captions, and the
// manifest in one step (a reader sees the old one or the new one, never a part). Throws RecordError or
// webutil::FileError.
CaptionCounts WriteDatasetFiles(const std::filesystem::path& root, const std::string& folderName,
                                std::string_view keyword, DatasetFiles files);

}  // namespace korvel
