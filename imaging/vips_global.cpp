#include "imaging/vips_global.h"

#include <vips/vips.h>
// vector.h needs the types vips.h declares.
#include <vips/vector.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "imaging/vips_errors.h"

namespace korvel {

namespace {

// The running program's file, from which libvips guesses its prefix as it would from argv[0].
std::string ProgramFile() {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("korvel") : file.string();
}

// libvips writes VIPSHOME, the prefix it lies under, into the environment as it starts, and it starts at
// its first use, on whichever thread checks or thumbnails a picture first, while other threads may read the
// environment (curl does for every transfer, and a read beside a write can crash). So it is written here,
// as the program starts and before main can start a thread; libvips's start then finds it and writes
// nothing. Every program that uses libvips through Korvel has this file (VipsErrors makes a VipsGlobal),
// so no main has to remember it.
[[maybe_unused]] const bool environmentWritten = [] {
    vips_guess_prefix(ProgramFile().c_str(), "VIPSHOME");  // leaves a VIPSHOME that is already set
    return true;
}();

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

VipsGlobal::VipsGlobal(const char* programName) {
    std::call_once(started, &Start, programName);
}

}  // namespace korvel
