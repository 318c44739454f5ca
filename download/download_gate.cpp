/*
 * Coordinates one worker with the thread that pauses, continues or stops it. Flags and phase
 * change under one mutex, and the releasing calls then notify the condition variable. Both waits
 * end in WaitForRelease, which tests that state.
 */
#include "download/download_gate.h"

namespace korvel {

void DownloadGate::RequestPause() {
    std::lock_guard lock(mutex_);
    pauseRequested_ = true;
}

void DownloadGate::Continue() {
    {
        std::lock_guard lock(mutex_);
        pauseRequested_ = false;
        // WaitForRelease tests the phase, so a Continue between Park and WaitWhileParked lets that
        // wait return at once.
        phase_ = Phase::kRunning;
    }
    released_.notify_all();
}

void DownloadGate::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    released_.notify_all();
}

void DownloadGate::Retire() {
    {
        std::lock_guard lock(mutex_);
        retired_ = true;
    }
    released_.notify_all();
}

DownloadState DownloadGate::State() const {
    std::lock_guard lock(mutex_);
    switch (phase_) {
        case Phase::kPaused:
            return DownloadState::kPaused;
        case Phase::kParked:
            return DownloadState::kParked;
        case Phase::kRunning:
            break;
    }
    return pauseRequested_ ? DownloadState::kPauseRequested : DownloadState::kRunning;
}

bool DownloadGate::PauseRequested() const {
    const std::lock_guard lock(mutex_);
    return pauseRequested_;
}

bool DownloadGate::PauseIfRequested() {
    std::unique_lock lock(mutex_);
    if (stopped_ || !pauseRequested_) {
        return !stopped_;
    }
    // Set under the lock the wait releases, so no Continue can slip in between and be lost.
    phase_ = Phase::kPaused;
    return WaitForRelease(lock);
}

void DownloadGate::Park() {
    std::lock_guard lock(mutex_);
    phase_ = Phase::kParked;
}

bool DownloadGate::WaitWhileParked() {
    std::unique_lock lock(mutex_);
    return WaitForRelease(lock);
}

bool DownloadGate::WaitForRelease(std::unique_lock<std::mutex>& lock) {
    released_.wait(lock, [this] { return stopped_ || retired_ || phase_ == Phase::kRunning; });
    // Stop and Retire win even if Continue has also set the phase running.
    return !stopped_ && !retired_;
}

}  // namespace korvel
