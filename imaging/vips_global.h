#pragma once

namespace korvel {

// libvips's process-wide set-up. Every libvips call goes through VipsErrors, which makes one first, so
// libvips starts at its first use, from whichever thread; a program may make one earlier to fail at start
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

// Writes into the environment what starting libvips would write there (VIPSHOME, the prefix libvips lies
// under), without starting it. The environment must not change while another thread may read it, as curl
// does for every transfer; libvips starts at its first use, on whichever thread checks a picture first. A
// program calls this on its main thread before it starts any other.
void PrepareVipsEnvironment(const char* programName);

}  // namespace korvel
