#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "download/picture_intake.h"
#include "threads/background_pool.h"

namespace korvel {

// The threads beside a download pass that check its fetched bodies and write the thumbnails of its saved
// pictures, and what they hand back. The pass's thread posts the work and takes the results; each result
// put in calls wake, so that the pass looks at once (its wait on the network ends). Checking and writing
// hold neither the folder nor the record.
class CheckThreads {
  public:
    struct Checked {
        int job;
        CheckedBody body;
    };

    // threads is at least 1; wake may be called from any of them.
    CheckThreads(int threads, std::function<void()> wake);

    // Checks the body in file for job (PictureIntake::Check).
    void Check(int job, std::filesystem::path file);
    // Writes the thumbnail of a picture just saved (WriteThumbnail).
    void WriteThumbnail(std::filesystem::path picture, vips::VImage thumbnail);

    // The bodies checked since the last call.
    std::vector<Checked> TakeChecked();
    // Bodies posted and not yet taken back.
    int Checking() const { return checking_; }
    // True while a thumbnail posted is not yet written.
    bool WritingThumbnails();

  private:
    void Put(const std::function<void()>& change);

    const std::function<void()> wake_;
    int checking_ = 0;          // the pass's thread's own count
    int thumbnailsPosted_ = 0;  // the pass's thread's own count
    std::mutex mutex_;
    std::vector<Checked> checked_;  // under mutex_
    int thumbnailsWritten_ = 0;     // under mutex_
    BackgroundPool pool_;           // last: its work ends before what it hands back to goes
};

}  // namespace korvel
