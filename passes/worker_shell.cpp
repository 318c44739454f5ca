#include "passes/worker_shell.h"

#include "passes/worker_guard.h"
#include "threads/thread_priority.h"

namespace korvel {

WorkerShell::WorkerShell(std::string name, std::function<void(std::stop_token)> body,
                         std::function<void()> onEnded, OnFailure onFailure)
    : thread_([this, name = std::move(name), body = std::move(body), ended = std::move(onEnded),
               failed = std::move(onFailure)](std::stop_token stop) {
          LowerThisThreadPriority();
          const std::optional<std::string> error = RunGuarded(name, [&] { body(stop); });
          if (error && failed) {
              // The window may be what failed: telling it may fail too, and the worker is ending anyway.
              RunGuarded(name, [&] { failed(*error); });
          }
          ended_ = true;
          if (ended) {
              ended();
          }
      }) {}

}  // namespace korvel
