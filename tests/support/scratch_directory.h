#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::test {

// A fresh empty directory under the test temp folder, removed with everything in it at the end.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Every regular file below the directory, as paths relative to it ("data/cat/1.jpg"), sorted.
    std::vector<std::string> Files() const;

  private:
    std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace korvel::test
