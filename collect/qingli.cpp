#include "qingli.h"

#include "sweep_pass.h"

qingli::qingli(std::shared_ptr<korvel::WindowPort> window, webutil::PassSettings settings, QObject* parent)
    : PassThread(parent), window_(std::move(window)), settings_(settings) {}

void qingli::RunPass(std::stop_token stop) {
    korvel::RunSweepPass(*window_, settings_, stop);
}
