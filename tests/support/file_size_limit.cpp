/*
 * Ignores SIGXFSZ before the cap is set and restores its handling after the cap is lifted, so an
 * oversized write does not end the process.
 */
#include "tests/support/file_size_limit.h"

namespace korvel::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previousAction_);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // Copying keeps the hard limit, so the destructor can raise the soft one again.
    rlimit capped = previous_;
    capped.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &capped);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::sigaction(SIGXFSZ, &previousAction_, nullptr);
}

}  // namespace korvel::test
