#include "webutil/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace webutil {

namespace {

constexpr int kMaxNameAttempts = 100;
constexpr std::string_view kTemporaryEnd = ".part";

// strerror_r comes in two shapes: the GNU one returns the text, the POSIX one fills the buffer.
[[maybe_unused]] const char* ErrorTextOf(const char* gnuResult, const char*) {
    return gnuResult;
}
[[maybe_unused]] const char* ErrorTextOf(int, const char* buffer) {
    return buffer;
}

}  // namespace

// A counter rather than random names: std::random_device costs tens of microseconds per construction in a
// virtual machine.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& target) {
    static std::atomic<unsigned> serial = 0;
    std::filesystem::path path = target;
    path.replace_filename("." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                          std::to_string(serial++) + std::string(kTemporaryEnd));
    return path;
}

std::optional<pid_t> WriterOfTemporary(std::string_view name) {
    if (name.empty() || name.front() != '.' || !name.ends_with(kTemporaryEnd)) {
        return std::nullopt;
    }
    name.remove_suffix(kTemporaryEnd.size());
    const std::size_t dot = name.rfind('.');
    const std::size_t dash = name.rfind('-');
    if (dot == 0 || dot == std::string_view::npos || dash == std::string_view::npos || dash < dot) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data() + dot + 1, name.data() + dash, pid);
    if (error != std::errc() || end != name.data() + dash || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : ENOSPC;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string SystemErrorText(int error) {
    char buffer[256] = {};
    return ErrorTextOf(::strerror_r(error, buffer, sizeof buffer), buffer);
}

AtomicFile::AtomicFile(std::filesystem::path target, FileAccess access) : target_(std::move(target)) {
    for (int attempt = 0;; ++attempt) {
        temporary_ = TemporaryPathBeside(target_);
        const mode_t mode = access == FileAccess::kOwnerOnly ? 0600 : 0666;
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            // The creation mode passes through the umask, which may take bits an owner-only file needs.
            if (access == FileAccess::kOwnerOnly && ::fchmod(fd_, mode) != 0) {
                Fail("chmod", errno);
            }
            return;
        }
        // Only a name that is taken is worth another try; any other failure would repeat.
        if (errno != EEXIST || attempt + 1 == kMaxNameAttempts) {
            const int error = errno;
            done_ = true;  // nothing of ours exists to remove
            throw FileError("Cannot create a temporary file for \"" + target_.string() +
                            "\": " + SystemErrorText(error));
        }
    }
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Write(std::string_view bytes) {
    if (const int error = WriteAll(fd_, bytes); error != 0) {
        Fail("write", error);
    }
}

void AtomicFile::Commit() {
    // A full disk may only show at the close (network file systems write back then), so it is checked.
    // No fsync: what it writes (preview pages, lists) need not survive a crash of the machine.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail("close", errno);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail("rename", errno);
    }
    done_ = true;
}

void AtomicFile::Fail(std::string_view step, int error) {
    Discard();
    throw FileError("Cannot write file \"" + target_.string() + "\" (" + std::string(step) +
                    "): " + SystemErrorText(error));
}

void AtomicFile::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!done_) {
        ::unlink(temporary_.c_str());
        done_ = true;
    }
}

void WriteFileAtomically(const std::filesystem::path& file, std::string_view content, FileAccess access) {
    AtomicFile out(file, access);
    out.Write(content);
    out.Commit();
}

}  // namespace webutil
