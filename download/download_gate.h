#pragma once

#include <condition_variable>
#include <mutex>

namespace korvel {

// Where a download worker stands, as Pause and Continue see it.
enum class DownloadState {
    kRunning,         // downloading, no pause asked for
    kPauseRequested,  // downloading; stops after the current row
    kPaused,          // waiting between rows for Continue
    kParked,          // a pass has ended; Continue starts the next one
    kEnded,           // the thread procedure is over: stopped, or ended by an error
};

// The pause request, the continue signal and the stop flag of one download worker, under one lock.
// The UI thread calls RequestPause, Continue and Stop; the worker calls the waiting functions.
class DownloadGate {
  public:
    // Asks the worker to stop before its next row. Repeating it changes nothing.
    void RequestPause();
    // Withdraws a pause request and releases the worker if it waits paused or parked. A Continue while
    // the worker runs is not remembered for later.
    void Continue();
    // Wakes every wait for good; the worker leaves at its next check.
    void Stop();
    // No Continue will come any more: a wait that is under way or still to come ends the worker.
    void Retire();

    // Running, PauseRequested, Paused or Parked: whether the worker has ended is its shell's to say.
    DownloadState State() const;

    // Worker side. True when a pause was asked for and not withdrawn: no new row starts.
    bool PauseRequested() const;
    // Worker side. Waits here when a pause was requested, until Continue; false when stopped.
    bool PauseIfRequested();
    // Worker side. From this call on a Continue starts the next pass, even before WaitWhileParked runs.
    void Park();
    // Worker side. Waits until Continue after Park; false when stopped.
    bool WaitWhileParked();

  private:
    enum class Phase { kRunning, kPaused, kParked };

    bool WaitForRelease(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    Phase phase_ = Phase::kRunning;
    bool pauseRequested_ = false;
    bool stopped_ = false;
    bool retired_ = false;
};

}  // namespace korvel
