#include "collect/qingli.h"

#include "collect/sweep_pass.h"
#include "results/worker_guard.h"

qingli::qingli(korvel::WindowPort& window, korvel::PassSettings settings, std::function<void()> onEnded)
    : shell_(
          "qingli",
          [&window, settings](std::stop_token stop) { korvel::RunSweepPass(window, settings, stop); },
          std::move(onEnded),
          [&window](const std::string& what) { window.AppendLog(korvel::InternalErrorLine(what)); }) {}
