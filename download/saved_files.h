#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "results/result_row.h"

namespace korvel {

// A file the folder holds of a row's picture; an empty path when it holds none.
struct SavedFile {
    std::filesystem::path file{};
    bool copy = false;  // one of the service's copies, saved because the original could not be had

    bool operator==(const SavedFile&) const = default;
};

// The file the keyword folder (folderName under root; empty for root itself) holds of each row's picture,
// one entry per row: the saved file the record names for the row's address when it is still there, else
// none. A record that is missing or cannot be used names none; it is opened read only, so it is never
// created, checked or upgraded here.
std::vector<SavedFile> SavedFiles(const std::filesystem::path& root, const std::string& folderName,
                                  std::span<const ResultRow> rows);

}  // namespace korvel
