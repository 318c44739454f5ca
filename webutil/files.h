#pragma once

#include <cstddef>
#include <filesystem>
#include <system_error>

// File system helpers.
namespace webutil {

// The longest file or folder name a Linux file system takes, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Creates the directory and its missing parents. Returns why it could not, or no error when the directory
// is there afterwards (also when it was there already). Never throws.
std::error_code EnsureDir(const std::filesystem::path& dir);

}  // namespace webutil
