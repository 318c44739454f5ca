#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace korvel {

// A number of pictures wanted for one keyword, shared by its search, which lists rows page by page, and
// its download, which starts them as they come. Rows that count are those saved or already held; a row
// may still count until it has failed, been filtered or skipped as similar. Any thread.
class PictureQuota {
  public:
    explicit PictureQuota(int wanted) : wanted_(wanted) {}
    PictureQuota(const PictureQuota&) = delete;
    PictureQuota& operator=(const PictureQuota&) = delete;

    int Wanted() const { return wanted_; }

    // The search's side: how many rows the list holds now, and that no more will come.
    void Listed(int rows);
    void SearchEnded();
    // Waits until another page is worth asking for: true once the rows that may still count fall below
    // the number wanted; false once the number is reached, the download has ended, or on a stop.
    bool WaitForRoom(std::stop_token stop);

    // The download's side: waiting for the first rows (false when the search ended, or a stop came,
    // before any); how many rows count and how many have ended without counting; and that it has ended,
    // so the search stops waiting on it.
    bool WaitForRows(std::stop_token stop);
    void Report(int counted, int notCounting);
    void DownloadEnded();
    bool SearchHasEnded() const;

  private:
    // Changes the state under the lock, then wakes every waiter.
    template <typename Change>
    void Update(Change change) {
        {
            const std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }

    const int wanted_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    int listed_ = 0;
    int counted_ = 0;
    int notCounting_ = 0;
    bool searchEnded_ = false;
    bool downloadEnded_ = false;
};

}  // namespace korvel
