#pragma once

namespace korvel {

// libvips's process-wide set-up: create one in main before any thread starts. libvips starts with the
// first instance and shuts down when the last one goes, so test programs may hold one per file.
// Operations are not cached, so checking a picture holds no more memory than its own pipeline, and
// libvips's warnings are not printed (a failed check says why in its own result). Throws
// std::runtime_error when libvips cannot start.
class VipsGlobal {
  public:
    explicit VipsGlobal(const char* programName = "korvel");
    ~VipsGlobal();
    VipsGlobal(const VipsGlobal&) = delete;
    VipsGlobal& operator=(const VipsGlobal&) = delete;
};

}  // namespace korvel
