/*
 * Lets a search and a download pace each other through counts kept under one mutex: each change
 * wakes the waiters, which then test their conditions again.
 */
#include "download/picture_quota.h"

namespace korvel {

void PictureQuota::Listed(int rows) {
    Update([&] { listed_ = rows; });
}

void PictureQuota::SearchEnded() {
    Update([&] { searchEnded_ = true; });
}

bool PictureQuota::WaitForRows(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [this] { return listed_ > 0 || searchEnded_; });
    return listed_ > 0;
}

bool PictureQuota::SearchHasEnded() const {
    const std::lock_guard lock(mutex_);
    return searchEnded_;
}

bool PictureQuota::WaitForRoom(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const auto decided = [this] {
        // With 10 wanted, none counted yet and 15 listed, 5 rows not counting leave 10 that may,
        // so the wait goes on; a sixth leaves 9 and ends it.
        return downloadEnded_ || counted_ >= wanted_ || listed_ - notCounting_ < wanted_;
    };
    if (!changed_.wait(lock, stop, decided)) {
        return false;
    }
    return !downloadEnded_ && counted_ < wanted_;
}

void PictureQuota::Report(int counted, int notCounting) {
    Update([&] {
        counted_ = counted;
        notCounting_ = notCounting;
    });
}

void PictureQuota::DownloadEnded() {
    Update([&] { downloadEnded_ = true; });
}

}  // namespace korvel
