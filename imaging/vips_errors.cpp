#include "imaging/vips_errors.h"

#include <vips/vips.h>

#include <mutex>
#include <shared_mutex>

#include "imaging/vips_global.h"

namespace korvel {

namespace {

std::shared_mutex calls;

std::string TakeText() {
    char* text = vips_error_buffer_copy();  // also clears the buffer, under libvips's own lock
    std::string copy = text == nullptr ? std::string() : std::string(text);
    g_free(text);
    return copy;
}

// Puts text back into the buffer as it stood.
void PutBack(std::string text) {
    if (text.empty()) {
        return;
    }
    if (text.back() == '\n') {
        text.pop_back();  // libvips ends each text it is given with a line break
    }
    vips_error(nullptr, "%s", text.c_str());
}

class Frozen {
  public:
    Frozen() { vips_error_freeze(); }
    ~Frozen() { vips_error_thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
};

// Takes the text a call added and restores what was there before, also when the call throws.
class Taken {
  public:
    Taken() : before_(TakeText()) {}
    ~Taken() { PutBack(std::move(before_)); }
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;

    std::string Added() {
        std::string added = TakeText();
        while (!added.empty() && added.back() == '\n') {
            added.pop_back();
        }
        return added;
    }

  private:
    std::string before_;
};

}  // namespace

void VipsErrors::SideBySide(const std::function<void()>& call) {
    const VipsGlobal started;
    const std::shared_lock sideBySide(calls);
    const Frozen frozen;
    call();
}

std::string VipsErrors::Alone(const std::function<void()>& call) {
    const VipsGlobal started;
    const std::unique_lock alone(calls);
    Taken taken;
    try {
        call();
    } catch (...) {
        taken.Added();  // the call's text is dropped with it
        throw;
    }
    return taken.Added();
}

std::string VipsErrors::TakeAtStart() {
    return TakeText();
}

}  // namespace korvel
