#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>

#include "download/download_gate.h"
#include "download/download_pass.h"
#include "passes/pass_settings.h"
#include "passes/pass_sinks.h"
#include "passes/worker_shell.h"

// The download worker: runs download passes on its own thread for as long as it lives, parking after each
// until Continue. The window keeps the current worker, which Pause and Continue address.
//
// Threading: Pause, Continue, Retire, RequestStop, State and HasEnded may be called from any thread. The
// worker calls the sinks from its own thread; what they refer to must outlive it. The destructor requests
// stop and joins; no sink call waits for another thread, so the join ends as soon as the pass has stopped.
class xiazai {
  public:
    using CurrentDirectory = std::function<std::filesystem::path()>;
    // How a pass ended, for the window: a finished one opens the download root; after either the download
    // buttons come back.
    enum class PassEnd { kFinished, kFailed };
    using OnPassEnd = std::function<void(PassEnd)>;

    // Starts the thread at once; the first pass runs for inputs. currentDirectory is asked at the start of
    // every pass. onPassEnd, when set, is called after each pass that finished (the worker is parked by
    // then) and when the worker fails; onEnded, when set, as the worker's last act. Both run on the worker's
    // thread and must not throw.
    xiazai(
        korvel::PassSinks window, korvel::DownloadInputs inputs, korvel::PassSettings settings = {},
        CurrentDirectory currentDirectory = [] { return std::filesystem::current_path(); },
        OnPassEnd onPassEnd = {}, std::function<void()> onEnded = {});
    xiazai(const xiazai&) = delete;
    xiazai& operator=(const xiazai&) = delete;

    // Pause: the worker stops before its next row; a download in progress finishes first.
    void Pause();
    // Continue: releases a paused or parked worker and withdraws a pause request. inputs are the ones the
    // next pass runs for; a pass under way keeps its own.
    void Continue(korvel::DownloadInputs inputs);
    // For a worker that is no longer current, so no Continue can reach it: it ends now if it waits paused
    // or parked, and otherwise where it would next wait.
    void Retire();
    // Ends the worker: wakes it from a pause or park and cuts a wait or transfer short.
    void RequestStop();

    korvel::DownloadState State() const;
    bool HasEnded() const;

  private:
    // The inputs the next pass takes.
    korvel::DownloadInputs NextInputs() const;

    mutable std::mutex inputsMutex_;
    korvel::DownloadInputs inputs_;
    korvel::DownloadGate gate_;
    korvel::WorkerShell shell_;  // last: started after the gate exists, joined before it goes
};
