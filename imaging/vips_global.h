#pragma once

namespace korvel {

// libvips's process-wide set-up. Every libvips call goes through VipsErrors, which makes one first, so
// libvips starts at its first use, from whichever thread (what its start would write into the environment
// is written as the program starts: see vips_global.cpp); a program may make one earlier to fail at start
// instead. The first instance starts libvips, once for the whole process; it is shut down when the process
// exits, never earlier, since libvips cannot be started again after vips_shutdown. So any number of instances
// may come and go, one after another or at once, and every one of them leaves libvips running. Operations are
// not cached, so checking a picture holds no more memory than its own pipeline; no vector code is compiled
// at run time (liborc); and libvips's warnings are not printed (a failed check says why in its own result).
// Throws std::runtime_error when libvips cannot start; the next instance tries again.
class VipsGlobal {
  public:
    explicit VipsGlobal(const char* programName = "korvel");
    VipsGlobal(const VipsGlobal&) = delete;
    VipsGlobal& operator=(const VipsGlobal&) = delete;
};

}  // namespace korvel
