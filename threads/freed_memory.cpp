#include "threads/freed_memory.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvel {

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void LimitHeapArenas([[maybe_unused]] int arenas) {
#if defined(__GLIBC__)
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr) {
        mallopt(M_ARENA_MAX, arenas);
    }
#endif
}

void FreedMemoryRelease::Ask() {
    if (asked_.exchange(true)) {
        return;
    }
    thread_.Post([this] {
        asked_ = false;
        ReleaseFreedMemory();
    });
}

}  // namespace korvel
