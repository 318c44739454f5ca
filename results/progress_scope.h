#pragma once

#include <string>

#include "results/window_port.h"

namespace korvel {

// The progress of one running pass in the status strip. Each scope draws its own pass number, so passes
// that run at once keep their texts apart; the destructor hides this pass's progress whichever way the
// pass ends. When the pass ends because a window call failed, hiding may fail too; that is ignored, the
// worker is ending anyway.
class ProgressScope {
  public:
    explicit ProgressScope(WindowPort& window);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void Show(int done, int total, const std::string& text) {
        window_.ShowProgress(pass_, done, total, text);
    }

  private:
    WindowPort& window_;
    const int pass_;
};

}  // namespace korvel
