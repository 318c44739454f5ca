/*
 * Runs download passes in a loop on the thread of shell_, while gate_ decides where that loop
 * waits, goes on or ends. Each round copies inputs_ afresh through NextInputs and asks for the
 * directory again. The public methods only change the gate, the inputs or the stop request, so
 * they steer the loop without running any of the pass themselves.
 */
#include "download/xiazai.h"

#include "passes/worker_guard.h"

xiazai::xiazai(korvel::PassSinks window, korvel::DownloadInputs inputs, korvel::PassSettings settings,
               CurrentDirectory currentDirectory, OnPassEnd onPassEnd, std::function<void()> onEnded)
    : inputs_(std::move(inputs)),
      shell_(
          "xiazai",
          [this, window, settings, directory = std::move(currentDirectory), onPassEnd](std::stop_token stop) {
              // A stop request also wakes the worker where it waits for Continue.
              const std::stop_callback wakeOnStop(stop, [this] { gate_.Stop(); });
              do {
                  if (!korvel::RunDownloadPass(window, NextInputs(), settings, stop, gate_, directory())
                           .finished) {
                      // Leaves the loop without parking and without onPassEnd.
                      return;
                  }
                  if (onPassEnd) {
                      onPassEnd(PassEnd::kFinished);
                  }
              } while (gate_.WaitWhileParked());
          },
          std::move(onEnded),
          // The buttons the pass took away come back, so the user can try again.
          [&log = window.log, onPassEnd](const std::string& what) {
              log.AppendLog(korvel::InternalErrorLine(what));
              if (onPassEnd) {
                  onPassEnd(PassEnd::kFailed);
              }
          }) {}

korvel::DownloadInputs xiazai::NextInputs() const {
    std::lock_guard lock(inputsMutex_);
    return inputs_;
}

void xiazai::Pause() {
    gate_.RequestPause();
}

void xiazai::Continue(korvel::DownloadInputs inputs) {
    {
        // The new inputs must be in place before the gate opens, or a woken worker could start its
        // pass with the old ones.
        std::lock_guard lock(inputsMutex_);
        inputs_ = std::move(inputs);
    }
    gate_.Continue();
}

void xiazai::Retire() {
    gate_.Retire();
}

void xiazai::RequestStop() {
    shell_.RequestStop();
}

korvel::DownloadState xiazai::State() const {
    // The shell is asked first, since an ended thread outweighs whatever state the gate still
    // holds.
    return shell_.HasEnded() ? korvel::DownloadState::kEnded : gate_.State();
}

bool xiazai::HasEnded() const {
    return shell_.HasEnded();
}
