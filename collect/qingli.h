#pragma once

#include <functional>

#include "passes/pass_settings.h"
#include "passes/pass_sinks.h"
#include "passes/worker_shell.h"

// The sweep worker: drops the rows whose address answers "404 Not Found", on its own thread. The rows and
// the log must outlive the worker; the destructor stops the sweep and joins.
class qingli {
  public:
    // Starts at once. onSwept, when set, is called once every row has been visited (not when stopped or
    // failed; a failure is told in the log); onEnded, when set, after it as the worker's last act. Both run
    // on the worker's thread.
    qingli(korvel::ResultRows& rows, korvel::RunLog& log, korvel::PassSettings settings,
           std::function<void()> onSwept = {}, std::function<void()> onEnded = {});

    // Ends the sweep at its next wait or transfer.
    void RequestStop() { shell_.RequestStop(); }
    bool HasEnded() const { return shell_.HasEnded(); }

  private:
    korvel::WorkerShell shell_;
};
