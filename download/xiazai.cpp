#include "download/xiazai.h"

#include "download/download_pass.h"
#include "results/worker_guard.h"

xiazai::xiazai(korvel::WindowPort& window, korvel::PassSettings settings, CurrentDirectory currentDirectory,
               std::function<void()> onEnded)
    : shell_(
          "xiazai",
          [this, &window, settings, directory = std::move(currentDirectory)](std::stop_token stop) {
              // A stop request also wakes the worker where it waits for Continue.
              const std::stop_callback wakeOnStop(stop, [this] { gate_.Stop(); });
              while (korvel::RunDownloadPass(window, settings, stop, gate_, directory()).finished &&
                     gate_.WaitWhileParked()) {
              }
          },
          std::move(onEnded),
          // The buttons the pass took away come back, so the user can try again.
          [&window](const std::string& what) {
              window.AppendLog(korvel::InternalErrorLine(what));
              window.EnableDownloadButtons();
          }) {}

void xiazai::Pause() {
    gate_.RequestPause();
}

void xiazai::Continue() {
    gate_.Continue();
}

void xiazai::Retire() {
    gate_.Retire();
}

void xiazai::RequestStop() {
    shell_.RequestStop();
}

korvel::DownloadState xiazai::State() const {
    return shell_.HasEnded() ? korvel::DownloadState::Ended : gate_.State();
}

bool xiazai::HasEnded() const {
    return shell_.HasEnded();
}
