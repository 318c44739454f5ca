#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>

#include "passes/pass_settings.h"
#include "webutil/http.h"

namespace korvel {

// True for a failure that may pass when tried again: a 429, 502, 503 or 504 reply, a time-out, or a
// connection that broke.
bool IsWorthRetrying(const webutil::FetchFailure& failure);

// The wait before retry number retry (from 0) after this failure.
std::chrono::milliseconds RetryWait(const webutil::FetchFailure& failure, std::size_t retry,
                                    const RetryWaits& waits);

// Why a page or a picture did not arrive, in the words of the log and of a failed row: "HTTP 404",
// "超时", "连接被拒绝", ... The one place a failure's kind becomes text, for searches and downloads alike.
std::string FailureText(const webutil::FetchFailure& failure);

// Told of each retry before its wait: the failure that asks for it, the retry's number (from 1) and the
// wait.
using RetryNote = std::function<void(const webutil::FetchFailure& failure, std::size_t retry,
                                     std::chrono::milliseconds wait)>;

// Calls attempt and returns what it returns. A FetchError worth retrying gets as many more calls as the
// waits have steps, each after its wait (told to onRetry first, when given); a stop request ends a wait at
// once, and the error goes on then, as every other error does at once.
template <typename Attempt>
auto WithRetries(const RetryWaits& waits, std::stop_token stop, Attempt attempt,
                 const RetryNote& onRetry = {}) -> decltype(attempt()) {
    for (std::size_t retry = 0;; ++retry) {
        try {
            return attempt();
        } catch (const webutil::FetchError& error) {
            if (retry == waits.backoff.size() || !IsWorthRetrying(error.failure())) {
                throw;
            }
            const std::chrono::milliseconds wait = RetryWait(error.failure(), retry, waits);
            if (onRetry) {
                onRetry(error.failure(), retry + 1, wait);
            }
            if (!SleepUnlessStopped(wait, stop)) {
                throw;
            }
        }
    }
}

}  // namespace korvel
