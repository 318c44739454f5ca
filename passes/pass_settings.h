#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <stop_token>

#include "webutil/transfer_limits.h"

namespace korvel {

// The waits before a transfer is tried again: the reply's Retry-After when it gives one, at most
// longest, else one step of the backoff per retry; as many retries as steps.
struct RetryWaits {
    std::array<std::chrono::milliseconds, 3> backoff{std::chrono::seconds(1), std::chrono::seconds(2),
                                                     std::chrono::seconds(4)};
    std::chrono::milliseconds longest{std::chrono::seconds(60)};
};

// Sleeps for the duration unless stop is requested first; returns false when stopped.
bool SleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop);

// How a worker pass paces itself and bounds its transfers; tests pass zero waits and short limits.
struct PassSettings {
    std::chrono::milliseconds pageWait{500};      // before each request to the search service
    std::chrono::milliseconds downloadWait{100};  // between two requests for pictures to one host
    int downloadJobs = 8;                         // pictures in flight at once; 1 fetches row after row
    webutil::TransferLimits limits{};
    RetryWaits retries{};
    // How the search pass takes its page waits; a test may put its own here to see where they fall.
    std::function<bool(std::chrono::milliseconds, std::stop_token)> pageSleep = &SleepUnlessStopped;
};

}  // namespace korvel
