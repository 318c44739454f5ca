#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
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

// A new name for a temporary file beside target: ".<target's name>.<process id>-<serial>.part". The
// process id and a counter keep names apart among running workers and processes.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& target);

// The process that named a temporary file as TemporaryPathBeside does, from the file's name; nothing for
// any other name.
std::optional<pid_t> WriterOfTemporary(std::string_view name);

// Writes all of bytes to the open file descriptor fd, again where a signal cut a write short. Returns 0,
// or the errno value of the write that failed.
int WriteAll(int fd, std::string_view bytes);

// Who may read a file an AtomicFile writes.
enum class FileAccess {
    kShared,     // what the process's umask leaves of 0666
    kOwnerOnly,  // exactly 0600, whatever the umask
};

// Replaces a file as a whole: the bytes go to a new file beside the target, which is renamed over the
// target only when every write and the close succeeded. Until then the target is left
// as it was; a file that is not committed is removed again, and nothing else is ever removed.
class AtomicFile {
  public:
    // Creates the temporary file, named by TemporaryPathBeside; a name that is taken (left by an earlier
    // process of the same id) is passed over for the next serial, up to 100 names. Throws FileError.
    explicit AtomicFile(std::filesystem::path target, FileAccess access = FileAccess::kShared);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file, for a writer that opens it by its path; what it holds there is what Commit
    // renames.
    const std::filesystem::path& temporary() const { return temporary_; }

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
void WriteFileAtomically(const std::filesystem::path& file, std::string_view content,
                         FileAccess access = FileAccess::kShared);

}  // namespace webutil
