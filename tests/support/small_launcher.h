#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvel::test {

// A child forked while this process is still small, which later runs one program on request and reports
// its peak memory. A program started from this process once it holds the pictures would carry this
// process's peak as its own: the kernel keeps the larger figure across exec.
class SmallLauncher {
  public:
    SmallLauncher();
    SmallLauncher(const SmallLauncher&) = delete;
    SmallLauncher& operator=(const SmallLauncher&) = delete;

    // Runs the program with the arguments (environment as at the fork) and waits; its exit status.
    int Run(const std::vector<std::string>& arguments, long* peakKilobytes);

  private:
    pid_t pid_ = -1;
    int request_ = -1;
};

}  // namespace korvel::test
