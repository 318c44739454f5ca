#pragma once

#include "results/window_port.h"

namespace korvel {

// Hides the status strip's progress whichever way a pass ends. When the pass ends because a window call
// failed, hiding may fail too; that is ignored, the worker is ending anyway.
class ProgressScope {
  public:
    explicit ProgressScope(WindowPort& window) : window_(window) {}
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

  private:
    WindowPort& window_;
};

}  // namespace korvel
