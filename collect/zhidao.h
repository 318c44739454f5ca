#pragma once

#include <memory>
#include <string>

#include "pass_thread.h"
#include "webutil.h"
#include "window_port.h"

// The search worker: one collection pass over the window's keyword and depth.
class zhidao : public korvel::PassThread {
    Q_OBJECT

  public:
    zhidao(std::shared_ptr<korvel::WindowPort> window, std::string searchHost, webutil::PassSettings settings,
           QObject* parent = nullptr);

  protected:
    void RunPass(std::stop_token stop) override;

  private:
    std::shared_ptr<korvel::WindowPort> window_;
    std::string searchHost_;
    webutil::PassSettings settings_;
};
