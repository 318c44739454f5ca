#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace webutil {

// A file operation that failed; the text names the file and carries the system's reason.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The system's text for an errno value; safe to call from several threads at once.
std::string SystemErrorText(int error);

// Replaces a file as a whole: the bytes go to a new file beside the target, which is renamed over the
// target only when every write and the close succeeded. Until then the target is left
// as it was; a file that is not committed is removed again, and nothing else is ever removed.
class AtomicFile {
  public:
    // Creates the temporary file, ".<target's name>.<process id>-<serial>.part" beside the target; a name
    // that is taken (left by an earlier process of the same id) is passed over for the next serial, up to
    // 100 names. Throws FileError.
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends all of bytes. Throws FileError.
    void Write(std::string_view bytes);
    // Closes the file and renames it over the target. Throws FileError; the temporary file is
    // gone afterwards either way.
    void Commit();

  private:
    [[noreturn]] void Fail(std::string_view step, int error);
    void Discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool done_ = false;
};

// Replaces file with content through an AtomicFile. Throws FileError.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view content);

}  // namespace webutil
