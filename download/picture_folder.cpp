/*
 * Gives pictures numbered names in one folder and moves finished files there without overwriting.
 * numbers_ caches the numbers in use: the constructor fills it from the folder, NameFor chooses
 * from it, and Place adds to it. The move itself, not the cache, decides whether a name is free,
 * so a stale cache costs a retry, not a picture.
 */
#include "download/picture_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include "webutil/atomic_file.h"

namespace korvel {

namespace {

constexpr int kMaxPlaceAttempts = 100;

// The number of a name "<digits>.<anything>", if it has one.
std::optional<long long> NumberOf(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos) {
        return std::nullopt;
    }
    long long number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dot, number);
    // The digits must reach the dot: "12.jpg" gives 12, while "12a.jpg", "-3.png" and a number too
    // large for long long give nothing.
    if (error != std::errc() || end != name.data() + dot || number < 0) {
        return std::nullopt;
    }
    return number;
}

bool IsRunning(pid_t pid) {
    // Signal 0 only tests the pid. A failure other than ESRCH, such as EPERM, means the process
    // exists.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Renames from to to unless to exists. False when it does; throws webutil::FileError on any other failure.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    // File systems without the flag: a hard link also fails when the name is taken.
    if (errno == EINVAL || errno == ENOSYS) {
        // Until the unlink, the file has both names.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        if (errno == EEXIST) {
            return false;
        }
    }
    throw webutil::FileError("Cannot move \"" + from.string() + "\" to \"" + to.string() +
                             "\": " + webutil::SystemErrorText(errno));
}

}  // namespace

PictureFolder::PictureFolder(std::filesystem::path dir) : dir_(std::move(dir)) {
    ReadNumbers();
}

std::filesystem::path PictureFolder::StagingPath() const {
    return webutil::TemporaryPathBeside(dir_ / "korvel-incoming");
}

std::string PictureFolder::NameFor(long long n, const std::string& extension) const {
    // A taken n goes past the highest number, not into a gap: with 1, 2 and 7 in use, 2 becomes 8
    // but 3 stays 3. Extensions do not matter, so 2.jpg also blocks 2.png.
    const long long number = numbers_.contains(n) ? *numbers_.rbegin() + 1 : n;
    return std::to_string(number) + "." + extension;
}

// staging must be on the folder's file system, since neither the rename nor the link crosses to
// another.
std::string PictureFolder::Place(const std::filesystem::path& staging, long long n,
                                 const std::string& extension) {
    for (int attempt = 0; attempt < kMaxPlaceAttempts; ++attempt) {
        const std::string name = NameFor(n, extension);
        if (RenameWithoutReplacing(staging, dir_ / name)) {
            numbers_.insert(*NumberOf(name));
            return name;
        }
        // The name was taken after numbers_ was filled; rereading brings it in, so the next round
        // picks another.
        ReadNumbers();
    }
    throw webutil::FileError("No free name for a picture in \"" + dir_.string() + "\"");
}

std::vector<std::string> PictureFolder::VisibleFiles() const {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (!name.starts_with('.') && entry.is_regular_file(typeError)) {
            files.push_back(name);
        }
    }
    return files;
}

int PictureFolder::RemoveStaleTemporaries() const {
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
        const std::optional<pid_t> writer = webutil::WriterOfTemporary(entry.path().filename().string());
        std::error_code typeError;
        // A temporary whose writer still runs may be a download in progress, so it stays.
        if (writer && !IsRunning(*writer) && entry.is_regular_file(typeError) &&
            std::filesystem::remove(entry.path(), typeError)) {
            ++removed;
        }
    }
    return removed;
}

void PictureFolder::ReadNumbers() {
    // Starting afresh frees the numbers of files deleted meanwhile.
    numbers_.clear();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
        if (const auto number = NumberOf(entry.path().filename().string())) {
            numbers_.insert(*number);
        }
    }
}

}  // namespace korvel
