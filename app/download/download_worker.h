#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <thread>

#include "download_gate.h"
#include "webutil.h"
#include "window_port.h"

namespace korvel {

// The thread procedure of a download worker: runs download passes for as long as it lives, parking after
// each until Continue. Ends when stop is requested. An error ends it without any message.
void xiazai(std::stop_token stop, WindowPort& window, webutil::PassSettings settings, DownloadGate& gate,
            const std::function<std::filesystem::path()>& currentDirectory);

// Owns one running xiazai thread and its gate. The window keeps the current worker and every earlier one.
//
// Threading: Pause, Continue, RequestStop, State and HasEnded may be called from any thread. The worker
// calls the window from its own thread, so a window whose calls block on the UI thread must not destroy
// a worker on the UI thread until HasEnded() is true (RequestStop first, keep the event loop turning);
// the destructor requests stop and joins.
class DownloadWorker {
  public:
    using CurrentDirectory = std::function<std::filesystem::path()>;

    // Starts the thread at once. currentDirectory is asked at the start of every pass; onEnded, when set,
    // is called on the worker's thread as its last act and must not throw.
    DownloadWorker(
        WindowPort& window, webutil::PassSettings settings = {},
        CurrentDirectory currentDirectory = [] { return std::filesystem::current_path(); },
        std::function<void()> onEnded = {});
    ~DownloadWorker();
    DownloadWorker(const DownloadWorker&) = delete;
    DownloadWorker& operator=(const DownloadWorker&) = delete;

    // Pause: the worker stops before its next row; a download in progress finishes first.
    void Pause();
    // Continue: releases a paused or parked worker and withdraws a pause request.
    void Continue();
    // Ends the worker: wakes it from a pause or park and cuts a wait or transfer short.
    void RequestStop();

    DownloadState State() const;
    bool HasEnded() const;

  private:
    DownloadGate gate_;
    std::jthread thread_;  // last: started after the gate exists, joined before it goes
};

}  // namespace korvel
