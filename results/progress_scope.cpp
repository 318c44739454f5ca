#include "results/progress_scope.h"

namespace korvel {

ProgressScope::~ProgressScope() {
    try {
        window_.HideProgress();
    } catch (...) {
    }
}

}  // namespace korvel
