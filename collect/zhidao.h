#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "results/pass_settings.h"
#include "results/window_port.h"

// The search worker: runs one collection pass over the window's keyword and depth on its own thread.
// The window must outlive the worker; the destructor stops the pass and joins.
class zhidao {
  public:
    // Starts at once. onEnded, when set, is called on the worker's thread as its last act.
    zhidao(korvel::WindowPort& window, std::string searchHost, korvel::PassSettings settings,
           std::function<void()> onEnded = {});
    zhidao(const zhidao&) = delete;
    zhidao& operator=(const zhidao&) = delete;

    // Ends the pass at its next wait or transfer.
    void RequestStop() { thread_.request_stop(); }
    bool HasEnded() const { return ended_.load(); }

  private:
    std::atomic<bool> ended_{false};
    std::jthread thread_;  // last: joined before the flag goes
};
