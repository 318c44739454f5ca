/*
 * Counts the live VipsGlobal objects under a mutex, so the first starts libvips and the last shuts
 * it down.
 */
#include "download/vips_global.h"

#include <vips/vips.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace korvel {

namespace {

std::mutex instancesMutex;
int instances = 0;

void IgnoreMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

VipsGlobal::VipsGlobal(const char* programName) {
    const std::lock_guard lock(instancesMutex);
    if (instances == 0) {
        if (VIPS_INIT(programName) != 0) {
            // Copied first, because clearing empties the buffer it came from.
            const std::string why = vips_error_buffer();
            vips_error_clear();
            throw std::runtime_error("libvips cannot start: " + why);
        }
        vips_cache_set_max(0);
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                          &IgnoreMessage, nullptr);
    }
    // Reached only after a successful start: a constructor that throws gets no destructor call to
    // undo the count.
    ++instances;
}

VipsGlobal::~VipsGlobal() {
    const std::lock_guard lock(instancesMutex);
    if (--instances == 0) {
        vips_shutdown();
    }
}

}  // namespace korvel
