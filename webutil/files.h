#pragma once

#include <filesystem>
#include <system_error>

// File system helpers.
namespace webutil {

// Creates the directory and its missing parents. Returns why it could not, or no error when the directory
// is there afterwards (also when it was there already). Never throws.
std::error_code EnsureDir(const std::filesystem::path& dir);

}  // namespace webutil
