#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "threads/background_pool.h"

namespace korvel {

// Makes the thumbnails of saved pictures on a thread of its own, below the window's priority, one picture
// at a time in the order they were asked for (ThumbnailFor: a fresh one is kept, a picture that failed
// before is not tried again). A picture already waiting is not queued twice. The destructor drops what has
// not begun and waits for the one being made. Once the queue empties, the thread hands the heap memory
// the thumbnails freed back to the system: about 3 MB after 300 of 1600 x 1200 pictures.
class ThumbnailMaker {
  public:
    ThumbnailMaker();
    ThumbnailMaker(const ThumbnailMaker&) = delete;
    ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

    // Any thread.
    void Make(const std::vector<std::filesystem::path>& pictures);
    // The pictures asked for and not yet done; for tests and benchmarks.
    std::size_t Pending() const;

  private:
    void MakeOne(const std::filesystem::path& picture);

    mutable std::mutex mutex_;
    std::set<std::filesystem::path> pending_;
    BackgroundPool pool_;  // last: its thread ends before the set goes
};

}  // namespace korvel
