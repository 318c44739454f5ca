/*
 * Numbers passes from a process-wide atomic counter, the first getting 1, and hides a pass's
 * progress on destruction.
 */
#include "passes/progress_scope.h"

#include <atomic>

namespace korvel {

namespace {
std::atomic<int> lastPass = 0;
}  // namespace

ProgressScope::ProgressScope(ProgressView& view) : view_(view), pass_(++lastPass) {}

ProgressScope::~ProgressScope() {
    try {
        view_.HideProgress(pass_);
    } catch (...) {
    }
}

}  // namespace korvel
