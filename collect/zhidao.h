#pragma once

#include <functional>
#include <string>

#include "collect/collection_pass.h"
#include "passes/pass_settings.h"
#include "passes/pass_sinks.h"
#include "passes/worker_shell.h"

// The search worker: runs one collection pass for its inputs on its own thread. What the sinks refer to
// must outlive the worker; the destructor stops the pass and joins.
class zhidao {
  public:
    using OnFinished = std::function<void(korvel::CollectionOutcome)>;

    // Starts at once. onFinished, when set, gets how the pass ended (not when it failed: that is told in
    // the log); onEnded, when set, is called after it as the worker's last act. Both run on the worker's
    // thread.
    zhidao(korvel::PassSinks window, korvel::SearchInputs inputs, korvel::ServiceHosts hosts,
           korvel::PassSettings settings, OnFinished onFinished = {}, std::function<void()> onEnded = {});

    // Ends the pass at its next wait or transfer.
    void RequestStop() { shell_.RequestStop(); }
    bool HasEnded() const { return shell_.HasEnded(); }

  private:
    korvel::WorkerShell shell_;
};
