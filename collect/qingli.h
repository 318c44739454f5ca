#pragma once

#include <functional>

#include "results/pass_settings.h"
#include "results/window_port.h"
#include "results/worker_shell.h"

// The sweep worker: drops the rows whose address answers "404 Not Found", on its own thread. The window
// must outlive the worker; the destructor stops the sweep and joins.
class qingli {
  public:
    // Starts at once. onEnded, when set, is called on the worker's thread as its last act.
    qingli(korvel::WindowPort& window, korvel::PassSettings settings, std::function<void()> onEnded = {});

    // Ends the sweep at its next wait or transfer.
    void RequestStop() { shell_.RequestStop(); }
    bool HasEnded() const { return shell_.HasEnded(); }

  private:
    korvel::WorkerShell shell_;
};
