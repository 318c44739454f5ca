#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvel {

// A file's SHA-256 in lower-case hex and its size in bytes.
struct FileDigest {
    std::string sha256;
    std::uint64_t bytes = 0;
};

// Reads the file once; nothing when it cannot be read.
std::optional<FileDigest> DigestFile(const std::filesystem::path& file);

}  // namespace korvel
