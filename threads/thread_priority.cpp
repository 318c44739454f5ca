#include "threads/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace korvel {

void LowerThisThreadPriority() {
    constexpr int kBackgroundNice = 10;
    // With PRIO_PROCESS and a thread id, Linux sets the nice value of that one thread.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
}

}  // namespace korvel
