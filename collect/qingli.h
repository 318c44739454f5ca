#pragma once

#include <memory>

#include "pass_thread.h"
#include "webutil.h"
#include "window_port.h"

// The sweep worker: drops the rows whose address answers "404 Not Found".
class qingli : public korvel::PassThread {
    Q_OBJECT

  public:
    qingli(std::shared_ptr<korvel::WindowPort> window, webutil::PassSettings settings,
           QObject* parent = nullptr);

  protected:
    void RunPass(std::stop_token stop) override;

  private:
    std::shared_ptr<korvel::WindowPort> window_;
    webutil::PassSettings settings_;
};
