/*
 * Numbers passes from one shared atomic counter, starting at 1, and swallows exceptions so that
 * the destructor never throws.
 */
#include "results/progress_scope.h"

#include <atomic>

namespace korvel {

namespace {
std::atomic<int> lastPass = 0;
}  // namespace

ProgressScope::ProgressScope(WindowPort& window) : window_(window), pass_(++lastPass) {}

ProgressScope::~ProgressScope() {
    try {
        window_.HideProgress(pass_);
    } catch (...) {
    }
}

}  // namespace korvel
