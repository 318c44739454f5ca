/*
 * Decides whether a failed transfer is tried again and after what wait, and runs the loop that
 * does so. WithRetries asks NextRetryWait after each failure, which checks the retry count and the
 * kind of failure before RetryWait picks the length.
 */
#include "passes/retries.h"

#include <algorithm>

namespace korvel {

bool IsWorthRetrying(const webutil::FetchFailure& failure) {
    switch (failure.kind) {
        case webutil::FailureKind::kStatus:
            return failure.status == 429 || failure.status == 502 || failure.status == 503 ||
                   failure.status == 504;
        case webutil::FailureKind::kTimeout:
        case webutil::FailureKind::kReset:
            return true;
        default:
            return false;
    }
}

std::chrono::milliseconds RetryWait(const webutil::FetchFailure& failure, std::size_t retry,
                                    const RetryWaits& waits) {
    // The server's wait replaces the backoff step but is capped: with the default settings, 120
    // seconds becomes 60.
    if (failure.retryAfter) {
        return std::min<std::chrono::milliseconds>(*failure.retryAfter, waits.longest);
    }
    // NextRetryWait never passes a retry beyond the last step; the clamp makes a direct caller's
    // larger number repeat the last wait.
    return waits.backoff.at(std::min(retry, waits.backoff.size() - 1));
}

std::optional<std::chrono::milliseconds> NextRetryWait(const webutil::FetchFailure& failure,
                                                       std::size_t retry, const RetryWaits& waits) {
    if (retry >= waits.backoff.size() || !IsWorthRetrying(failure)) {
        return std::nullopt;
    }
    return RetryWait(failure, retry, waits);
}

webutil::Fetched WithRetries(const RetryWaits& waits, std::stop_token stop,
                             const std::function<webutil::Fetched()>& attempt, const RetryNote& onRetry) {
    // With three backoff steps attempt runs at most four times, and once even if stop was already
    // requested.
    for (std::size_t retry = 0;; ++retry) {
        webutil::Fetched result = attempt();
        if (result.ok()) {
            return result;
        }
        const std::optional<std::chrono::milliseconds> wait = NextRetryWait(result.failure(), retry, waits);
        if (!wait) {
            return result;
        }
        if (onRetry) {
            onRetry(result.failure(), retry + 1, *wait);
        }
        if (!SleepUnlessStopped(*wait, stop)) {
            return result;
        }
    }
}

}  // namespace korvel
