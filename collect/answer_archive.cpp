#include "collect/answer_archive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "webutil/atomic_file.h"
#include "webutil/files.h"

namespace korvel {

namespace {

// "20270102T210755.123456Z": names that sort as the times they were written.
std::string UtcStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1'000'000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
    char full[48];
    std::snprintf(full, sizeof full, "%s.%06lldZ", stamp, static_cast<long long>(micros));
    return full;
}

// Removes the oldest regular files past the latest `keep`, by name.
void KeepLatest(const std::filesystem::path& folder, std::size_t keep) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    if (files.size() <= keep) {
        return;
    }
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i < files.size() - keep; ++i) {
        std::error_code ignored;
        std::filesystem::remove(files[i], ignored);
    }
}

}  // namespace

std::filesystem::path KeepUnreadableAnswer(const std::filesystem::path& folder, const std::string& pageNumber,
                                           std::string_view answer, const std::string* page,
                                           std::string_view extension) {
    if (const std::error_code error = webutil::EnsureDir(folder)) {
        throw std::filesystem::filesystem_error("cannot make the folder", folder, error);
    }
    const std::string stem = UtcStamp() + "-" + pageNumber;
    const std::filesystem::path answerFile = folder / (stem + std::string(extension));
    if (page != nullptr) {
        webutil::WriteFileAtomically(folder / (stem + ".html"), *page);
    }
    webutil::WriteFileAtomically(answerFile, answer);
    KeepLatest(folder, kMostKeptAnswerFiles);
    return answerFile;
}

}  // namespace korvel
