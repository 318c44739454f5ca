#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvel {

// The download root under a current directory: current directory + "/data". The one place it is said.
std::filesystem::path DownloadRoot(const std::filesystem::path& currentDirectory);

// Turns a keyword (UTF-8) into one folder name that stays inside its parent: path separators, NUL and
// control characters become "_", and "." and ".." become "_" and "__". A name longer than a file system
// takes (255 bytes) is cut there, between characters. An empty keyword stays empty, which callers take as
// the parent folder itself.
std::string SafeFolderName(std::string_view keyword);

}  // namespace korvel
