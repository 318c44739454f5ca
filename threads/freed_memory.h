#pragma once

#include <atomic>

#include "threads/background_pool.h"

namespace korvel {

// Hands the pages of freed heap memory back to the system. glibc keeps what work frees in its arenas, in
// holes between blocks still in use that it cannot shrink the heap over: after a pass, or a gallery
// loaded into the web view (whose engine allocates in this process too), the process kept 10-15 MB of
// such pages resident, and its size moved by several MB either way from one pass to the next. Takes a few
// milliseconds and holds each arena's lock meanwhile: called from a background thread once work has
// ended. Does nothing where the C library has no such call.
void ReleaseFreedMemory();

// Caps the heap's arenas at arenas, unless the user set MALLOC_ARENA_MAX. glibc gives threads that
// allocate at once arenas of their own, up to eight a core, and each arena keeps what is freed in it for
// its own later use: in the window, whose download workers and web engine threads come and go, the heap's
// free space grew with every search, download and gallery (0.2-0.5 MB a cycle of the three), and the
// process with it. Called before the threads start. Does nothing where the C library has no such setting.
void LimitHeapArenas(int arenas);

// Runs ReleaseFreedMemory on a thread of its own when asked; asks made while one waits to run add
// nothing.
class FreedMemoryRelease {
  public:
    // Any thread.
    void Ask();

  private:
    std::atomic<bool> asked_ = false;
    BackgroundPool thread_{1};  // last: joined before the flag goes
};

}  // namespace korvel
