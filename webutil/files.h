#pragma once

#include <filesystem>

// File system helpers.
namespace webutil {

// Creates the directory and its missing parents; a failure is not reported.
void EnsureDir(const std::filesystem::path& dir);

}  // namespace webutil
