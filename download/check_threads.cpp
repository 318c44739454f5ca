#include "download/check_threads.h"

#include <utility>

#include "gallery/thumbnails.h"

namespace korvel {

CheckThreads::CheckThreads(int threads, std::function<void()> wake)
    : wake_(std::move(wake)), pool_(threads) {}

void CheckThreads::Put(const std::function<void()>& change) {
    {
        const std::lock_guard lock(mutex_);
        change();
    }
    wake_();
}

void CheckThreads::Check(int job, std::filesystem::path file) {
    ++checking_;
    pool_.Post([this, job, file = std::move(file)] {
        CheckedBody body = PictureIntake::Check(file);
        Put([&] { checked_.push_back({job, std::move(body)}); });
    });
}

void CheckThreads::WriteThumbnail(std::filesystem::path picture, vips::VImage thumbnail) {
    ++thumbnailsPosted_;
    pool_.Post([this, picture = std::move(picture), thumbnail = std::move(thumbnail)] {
        korvel::WriteThumbnail(picture, thumbnail);
        Put([&] { ++thumbnailsWritten_; });
    });
}

std::vector<CheckThreads::Checked> CheckThreads::TakeChecked() {
    std::vector<Checked> taken;
    {
        const std::lock_guard lock(mutex_);
        taken = std::exchange(checked_, {});
    }
    checking_ -= static_cast<int>(taken.size());
    return taken;
}

bool CheckThreads::WritingThumbnails() {
    const std::lock_guard lock(mutex_);
    return thumbnailsWritten_ < thumbnailsPosted_;
}

}  // namespace korvel
