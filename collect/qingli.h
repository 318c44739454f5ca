#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "results/pass_settings.h"
#include "results/window_port.h"

// The sweep worker: drops the rows whose address answers "404 Not Found", on its own thread. The window
// must outlive the worker; the destructor stops the sweep and joins.
class qingli {
  public:
    // Starts at once. onEnded, when set, is called on the worker's thread as its last act.
    qingli(korvel::WindowPort& window, korvel::PassSettings settings, std::function<void()> onEnded = {});
    qingli(const qingli&) = delete;
    qingli& operator=(const qingli&) = delete;

    // Ends the sweep at its next wait or transfer.
    void RequestStop() { thread_.request_stop(); }
    bool HasEnded() const { return ended_.load(); }

  private:
    std::atomic<bool> ended_{false};
    std::jthread thread_;  // last: joined before the flag goes
};
