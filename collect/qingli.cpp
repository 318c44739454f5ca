#include "collect/qingli.h"

#include "collect/sweep_pass.h"
#include "results/worker_guard.h"

qingli::qingli(korvel::WindowPort& window, korvel::PassSettings settings, std::function<void()> onEnded)
    : thread_([this, &window, settings, ended = std::move(onEnded)](std::stop_token stop) {
          korvel::RunGuarded("qingli", [&] { korvel::RunSweepPass(window, settings, stop); });
          ended_ = true;
          if (ended) {
              ended();
          }
      }) {}
