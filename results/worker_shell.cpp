/*
 * Runs a named body on its own thread at lowered priority. RunGuarded absorbs the body's
 * exceptions, so ended_ is set and the callback runs, in that order, after failures too.
 */
#include "results/worker_shell.h"

#include "results/thread_priority.h"
#include "results/worker_guard.h"

namespace korvel {

WorkerShell::WorkerShell(std::string name, std::function<void(std::stop_token)> body,
                         std::function<void()> onEnded)
    : thread_([this, name = std::move(name), body = std::move(body),
               ended = std::move(onEnded)](std::stop_token stop) {
          LowerThisThreadPriority();
          RunGuarded(name, [&] { body(stop); });
          ended_ = true;
          if (ended) {
              ended();
          }
      }) {}

}  // namespace korvel
