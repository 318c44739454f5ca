#pragma once

#include <functional>
#include <string>

#include "results/pass_settings.h"
#include "results/window_port.h"
#include "results/worker_shell.h"

// The search worker: runs one collection pass over the window's keyword and depth on its own thread.
// The window must outlive the worker; the destructor stops the pass and joins.
class zhidao {
  public:
    // Starts at once. onEnded, when set, is called on the worker's thread as its last act.
    zhidao(korvel::WindowPort& window, std::string searchHost, korvel::PassSettings settings,
           std::function<void()> onEnded = {});

    // Ends the pass at its next wait or transfer.
    void RequestStop() { shell_.RequestStop(); }
    bool HasEnded() const { return shell_.HasEnded(); }

  private:
    korvel::WorkerShell shell_;
};
