/*
 * Hands freed heap memory back to the system under glibc, merging requests that arrive while one
 * is waiting.
 */
#include "passes/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvel {

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void FreedMemoryRelease::Ask() {
    if (asked_.exchange(true)) {
        return;
    }
    thread_.Post([this] {
        // Cleared before the release, so memory freed during it can be asked for again.
        asked_ = false;
        ReleaseFreedMemory();
    });
}

}  // namespace korvel
