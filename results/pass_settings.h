#pragma once

#include <chrono>
#include <stop_token>

#include "webutil/http.h"

namespace korvel {

// How a worker pass paces itself and bounds its transfers; tests pass zero waits and short limits.
struct PassSettings {
    std::chrono::milliseconds pageWait{500};      // before each result page
    std::chrono::milliseconds downloadWait{100};  // before each picture
    webutil::TransferLimits limits{};
};

// Sleeps for the duration unless stop is requested first; returns false when stopped.
bool SleepUnlessStopped(std::chrono::milliseconds duration, std::stop_token stop);

}  // namespace korvel
