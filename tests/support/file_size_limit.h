#pragma once

#include <sys/resource.h>

#include <csignal>

namespace korvel::test {

// Caps the size of any file this process writes, as a full disk would: a write past the cap fails with
// EFBIG (its signal is ignored meanwhile). The cap holds while the object lives; unlike file rights it
// binds root too.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    struct sigaction previousAction_ {};
};

}  // namespace korvel::test
