/*
 * Implements a pause that a stop request can cut short.
 */
#include "passes/pass_settings.h"

#include <condition_variable>
#include <mutex>

namespace korvel {

bool SleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop) {
    if (duration.count() > 0) {
        std::mutex mutex;
        std::condition_variable_any wakeUp;
        std::unique_lock lock(mutex);
        // The predicate stays false, so a spurious wake-up resumes waiting; only stop or the
        // timeout ends it.
        wakeUp.wait_for(lock, stop, duration, [] { return false; });
    }
    return !stop.stop_requested();
}

}  // namespace korvel
