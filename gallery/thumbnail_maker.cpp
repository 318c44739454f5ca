#include "gallery/thumbnail_maker.h"

#include "gallery/thumbnails.h"
#include "threads/freed_memory.h"

namespace korvel {

ThumbnailMaker::ThumbnailMaker() : pool_(1) {}

void ThumbnailMaker::Make(const std::vector<std::filesystem::path>& pictures) {
    for (const std::filesystem::path& picture : pictures) {
        {
            const std::lock_guard lock(mutex_);
            if (!pending_.insert(picture).second) {
                continue;
            }
        }
        pool_.Post([this, picture] { MakeOne(picture); });
    }
}

std::size_t ThumbnailMaker::Pending() const {
    const std::lock_guard lock(mutex_);
    return pending_.size();
}

void ThumbnailMaker::MakeOne(const std::filesystem::path& picture) {
    ThumbnailFor(picture);  // never throws; a picture that cannot be thumbnailed gets a failure marker
    bool drained = false;
    {
        const std::lock_guard lock(mutex_);
        pending_.erase(picture);
        drained = pending_.empty();
    }
    // The last of a gallery's missing thumbnails: libvips freed what each one took.
    if (drained) {
        ReleaseFreedMemory();
    }
}

}  // namespace korvel
