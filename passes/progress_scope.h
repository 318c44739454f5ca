#pragma once

#include <string>

#include "passes/pass_sinks.h"

namespace korvel {

// The progress of one running pass in the status strip. Each scope draws its own pass number, so passes
// that run at once keep their texts apart; the destructor hides this pass's progress whichever way the
// pass ends. When the pass ends because a call to the window failed, hiding may fail too; that is ignored,
// the worker is ending anyway.
class ProgressScope {
  public:
    explicit ProgressScope(ProgressView& view);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void Show(int done, int total, const std::string& text) { view_.ShowProgress(pass_, done, total, text); }

  private:
    ProgressView& view_;
    const int pass_;
};

}  // namespace korvel
