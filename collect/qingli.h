#pragma once

#include "pass_thread.h"
#include "webutil.h"
#include "window_port.h"

// The sweep worker: drops the rows whose address answers "404 Not Found".
class qingli : public korvel::PassThread {
    Q_OBJECT

  public:
    qingli(korvel::WindowPort& window, webutil::PassSettings settings, QObject* parent = nullptr);

  protected:
    void RunPass(std::stop_token stop) override;

  private:
    korvel::WindowPort& window_;
    webutil::PassSettings settings_;
};
