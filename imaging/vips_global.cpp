#include "imaging/vips_global.h"

#include <vips/vips.h>
// vector.h needs the types vips.h declares.
#include <vips/vector.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "imaging/vips_errors.h"

namespace korvel {

namespace {

std::once_flag started;

void IgnoreMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void ShutDown() {
    vips_shutdown();
}

// Runs once per process; a throw leaves the flag unset, so a later instance tries again.
void Start(const char* programName) {
    if (VIPS_INIT(programName) != 0) {
        throw std::runtime_error("libvips cannot start: " + VipsErrors::TakeAtStart());
    }
    vips_cache_set_max(0);
    // One thread for each operation, unless VIPS_CONCURRENCY says otherwise. Pictures are checked and
    // thumbnailed on threads of their own, eight at a time in a download, and they decode sequentially:
    // libvips's own workers for each operation only added threads (47 in the window), each with its own
    // malloc arena. Without them a download pass of 600 pictures took 23% less time, and the window grew
    // about half as much a cycle of use.
    if (std::getenv("VIPS_CONCURRENCY") == nullptr) {
        vips_concurrency_set(1);
    }
    // No run-time compiled vector code (liborc): with several threads making pipelines at once it crashed
    // and corrupted the heap, and since operations are not cached each pipeline compiled its code anew,
    // into memory that is never given back.
    vips_vector_set_enabled(FALSE);
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      &IgnoreMessage, nullptr);
    std::atexit(&ShutDown);
}

}  // namespace

void PrepareVipsEnvironment(const char* programName) {
    // Sets VIPSHOME unless it is set; libvips's start then finds it and leaves it.
    vips_guess_prefix(programName, "VIPSHOME");
}

VipsGlobal::VipsGlobal(const char* programName) {
    std::call_once(started, &Start, programName);
}

}  // namespace korvel
