/*
 * Runs libvips calls with its error buffer frozen, and takes the buffer's text when the start
 * itself fails.
 */
#include "imaging/vips_errors.h"

#include <vips/vips.h>

#include <string>

#include "imaging/vips_global.h"

namespace korvel {

namespace {

std::string TakeText() {
    char* text = vips_error_buffer_copy();  // also clears the buffer, under libvips's own lock
    std::string copy = text == nullptr ? std::string() : std::string(text);
    g_free(text);
    return copy;
}

class Frozen {
  public:
    // libvips counts freezes, so with overlapping calls the buffer stays frozen until the last one
    // thaws it.
    Frozen() { vips_error_freeze(); }
    ~Frozen() { vips_error_thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
};

}  // namespace

void VipsErrors::SideBySide(const std::function<void()>& call) {
    // Started before the freeze, since a failed start reads its reason from the buffer.
    const VipsGlobal started;
    const Frozen frozen;
    call();
}

std::string VipsErrors::TakeAtStart() {
    return TakeText();
}

}  // namespace korvel
