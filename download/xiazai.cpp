#include "download/xiazai.h"

#include "download/download_pass.h"
#include "results/worker_guard.h"

xiazai::xiazai(korvel::WindowPort& window, korvel::PassSettings settings, CurrentDirectory currentDirectory,
               std::function<void()> onEnded)
    : thread_([this, &window, settings, directory = std::move(currentDirectory),
               ended = std::move(onEnded)](std::stop_token stop) {
          // A stop request also wakes the worker where it waits for Continue.
          const std::stop_callback wakeOnStop(stop, [this] { gate_.Stop(); });
          korvel::RunGuarded("xiazai", [&] {
              while (korvel::RunDownloadPass(window, settings, stop, gate_, directory()) &&
                     gate_.WaitWhileParked()) {
              }
          });
          gate_.MarkEnded();
          if (ended) {
              ended();
          }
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
    thread_.request_stop();
}

korvel::DownloadState xiazai::State() const {
    return gate_.State();
}

bool xiazai::HasEnded() const {
    return gate_.State() == korvel::DownloadState::Ended;
}
