#include "webutil/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace webutil {

namespace {

constexpr int kMaxNameAttempts = 100;

// strerror_r comes in two shapes: the GNU one returns the text, the POSIX one fills the buffer.
[[maybe_unused]] const char* ErrorTextOf(const char* gnuResult, const char*) {
    return gnuResult;
}
[[maybe_unused]] const char* ErrorTextOf(int, const char* buffer) {
    return buffer;
}

// ".<name>.<pid>-<serial>.part": the process id and a counter keep names apart among running workers.
// (std::random_device costs tens of microseconds per construction in a virtual machine.)
std::string TemporaryName(const std::filesystem::path& target) {
    static std::atomic<unsigned> serial = 0;
    return "." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
           std::to_string(serial++) + ".part";
}

}  // namespace

std::string SystemErrorText(int error) {
    char buffer[256] = {};
    return ErrorTextOf(::strerror_r(error, buffer, sizeof buffer), buffer);
}

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
    for (int attempt = 0;; ++attempt) {
        temporary_ = target_;
        temporary_.replace_filename(TemporaryName(target_));
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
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
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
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

void WriteFileAtomically(const std::filesystem::path& file, std::string_view content) {
    AtomicFile out(file);
    out.Write(content);
    out.Commit();
}

}  // namespace webutil
