#include "pass_thread.h"

namespace korvel {

PassThread::PassThread(QObject* parent) : QThread(parent) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void PassThread::run() {
    // An error inside a pass ends that pass without any message.
    try {
        RunPass(stop_.get_token());
    } catch (...) {
    }
}

}  // namespace korvel
