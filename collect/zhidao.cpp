#include "collect/zhidao.h"

#include "passes/worker_guard.h"

zhidao::zhidao(korvel::PassSinks window, korvel::SearchInputs inputs, korvel::ServiceHosts hosts,
               korvel::PassSettings settings, OnFinished onFinished, std::function<void()> onEnded)
    : shell_(
          "zhidao",
          [window, inputs = std::move(inputs), hosts = std::move(hosts), settings,
           onFinished = std::move(onFinished)](std::stop_token stop) {
              const korvel::CollectionOutcome outcome =
                  korvel::RunCollectionPass(window, inputs, hosts, settings, stop);
              if (onFinished) {
                  onFinished(outcome);
              }
          },
          std::move(onEnded),
          [&log = window.log](const std::string& what) { log.AppendLog(korvel::InternalErrorLine(what)); }) {}
