#include "collect/zhidao.h"

#include "collect/collection_pass.h"
#include "results/worker_guard.h"

zhidao::zhidao(korvel::WindowPort& window, std::string searchHost, korvel::PassSettings settings,
               std::function<void()> onEnded)
    : shell_(
          "zhidao",
          [&window, host = std::move(searchHost), settings](std::stop_token stop) {
              korvel::RunCollectionPass(window, host, settings, stop);
          },
          std::move(onEnded),
          [&window](const std::string& what) { window.AppendLog(korvel::InternalErrorLine(what)); }) {}
