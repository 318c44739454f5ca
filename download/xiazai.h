#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>

#include "download/download_gate.h"
#include "results/pass_settings.h"
#include "results/window_port.h"
#include "results/worker_shell.h"

// The download worker: runs download passes on its own thread for as long as it lives, parking after each
// until Continue. The window keeps the current worker, which Pause and Continue address.
//
// Threading: Pause, Continue, Retire, RequestStop, State and HasEnded may be called from any thread. The
// worker calls the window from its own thread; the window must outlive it. The destructor requests stop
// and joins, so a window whose reads wait for the UI thread must release them (detach) before that.
class xiazai {
  public:
    using CurrentDirectory = std::function<std::filesystem::path()>;

    // Starts the thread at once. currentDirectory is asked at the start of every pass; onEnded, when set,
    // is called on the worker's thread as its last act and must not throw.
    xiazai(
        korvel::WindowPort& window, korvel::PassSettings settings = {},
        CurrentDirectory currentDirectory = [] { return std::filesystem::current_path(); },
        std::function<void()> onEnded = {});
    xiazai(const xiazai&) = delete;
    xiazai& operator=(const xiazai&) = delete;

    // Pause: the worker stops before its next row; a download in progress finishes first.
    void Pause();
    // Continue: releases a paused or parked worker and withdraws a pause request.
    void Continue();
    // For a worker that is no longer current, so no Continue can reach it: it ends now if it waits paused
    // or parked, and otherwise where it would next wait.
    void Retire();
    // Ends the worker: wakes it from a pause or park and cuts a wait or transfer short.
    void RequestStop();

    korvel::DownloadState State() const;
    bool HasEnded() const;

  private:
    korvel::DownloadGate gate_;
    korvel::WorkerShell shell_;  // last: started after the gate exists, joined before it goes
};
