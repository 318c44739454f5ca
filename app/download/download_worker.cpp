/*
 * Runs download passes on a thread of its own; callers' pause, continue and stop requests reach
 * the loop through the gate, which also reports the state back.
 */
#include "download_worker.h"

#include "download_pass.h"

namespace korvel {

void xiazai(std::stop_token stop, WindowPort& window, webutil::PassSettings settings, DownloadGate& gate,
            const std::function<std::filesystem::path()>& currentDirectory) {
    // A stop request also wakes the worker where it waits for Continue.
    std::stop_callback wakeOnStop(stop, [&gate] { gate.Stop(); });
    try {
        // A pass that returns false ends the loop without parking; otherwise the directory is
        // asked for again after each wait.
        while (RunDownloadPass(window, settings, stop, gate, currentDirectory()) && gate.WaitWhileParked()) {
        }
    } catch (...) {
        // A failing window call or a vanished current directory ends the worker quietly.
    }
}

DownloadWorker::DownloadWorker(WindowPort& window, webutil::PassSettings settings,
                               CurrentDirectory currentDirectory, std::function<void()> onEnded)
    : thread_([this, &window, settings, directory = std::move(currentDirectory),
               ended = std::move(onEnded)](std::stop_token stop) {
          xiazai(stop, window, settings, gate_, directory);
          // Marked before the callback, so HasEnded can be true while onEnded still runs.
          gate_.MarkEnded();
          if (ended) {
              ended();
          }
      }) {}

DownloadWorker::~DownloadWorker() {
    RequestStop();
}

void DownloadWorker::Pause() {
    gate_.RequestPause();
}

void DownloadWorker::Continue() {
    gate_.Continue();
}

void DownloadWorker::RequestStop() {
    // Runs xiazai's stop callback, and so gate.Stop(), on the calling thread, or on the worker if
    // it is not registered yet.
    thread_.request_stop();
}

DownloadState DownloadWorker::State() const {
    return gate_.State();
}

bool DownloadWorker::HasEnded() const {
    return gate_.State() == DownloadState::Ended;
}

}  // namespace korvel
