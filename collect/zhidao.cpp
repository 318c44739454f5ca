#include "collect/zhidao.h"

#include "collect/collection_pass.h"
#include "results/worker_guard.h"

zhidao::zhidao(korvel::WindowPort& window, std::string searchHost, korvel::PassSettings settings,
               std::function<void()> onEnded)
    : thread_([this, &window, host = std::move(searchHost), settings,
               ended = std::move(onEnded)](std::stop_token stop) {
          korvel::RunGuarded("zhidao", [&] { korvel::RunCollectionPass(window, host, settings, stop); });
          ended_ = true;
          if (ended) {
              ended();
          }
      }) {}
