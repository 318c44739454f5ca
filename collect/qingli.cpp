/*
 * Runs the sweep on a worker shell, with errors going to the log; rows and log are captured by
 * reference, the settings by value.
 */
#include "collect/qingli.h"

#include "collect/sweep_pass.h"
#include "passes/worker_guard.h"

qingli::qingli(korvel::ResultRows& rows, korvel::RunLog& log, korvel::PassSettings settings,
               std::function<void()> onSwept, std::function<void()> onEnded)
    : shell_(
          "qingli",
          [&rows, settings, onSwept = std::move(onSwept)](std::stop_token stop) {
              // A false return from the pass skips onSwept.
              if (korvel::RunSweepPass(rows, settings, stop) && onSwept) {
                  onSwept();
              }
          },
          std::move(onEnded),
          [&log](const std::string& what) { log.AppendLog(korvel::InternalErrorLine(what)); }) {}
