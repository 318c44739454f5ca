#include "gallery/held_pictures.h"

#include <chrono>
#include <utility>

#include "gallery/thumbnails.h"

namespace korvel {

std::vector<HeldPicture> HeldPicturesOf(std::vector<std::filesystem::path> savedFiles,
                                        WithThumbnails thumbnails) {
    std::vector<HeldPicture> held(savedFiles.size());
    // Making a thumbnail costs tens of milliseconds, and the window waits for this list: missing ones are
    // made only for as long as a user would not notice; the rest of the tiles show the service's copies
    // until the next Show all makes theirs.
    const auto makingEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    for (std::size_t i = 0; i < savedFiles.size(); ++i) {
        held[i].file = std::move(savedFiles[i]);
        if (held[i].file.empty() || thumbnails == WithThumbnails::kNo) {
            continue;
        }
        const bool mayMake = std::chrono::steady_clock::now() < makingEnds;
        held[i].thumbnail = (mayMake ? ThumbnailFor(held[i].file) : FreshThumbnail(held[i].file))
                                .value_or(std::filesystem::path());
    }
    return held;
}

}  // namespace korvel
