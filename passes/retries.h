#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>

#include "passes/pass_settings.h"
#include "webutil/fetch_failure.h"
#include "webutil/fetched.h"

namespace korvel {

// True for a failure that may pass when tried again: a 429, 502, 503 or 504 reply, a time-out, or a
// connection that broke.
bool IsWorthRetrying(const webutil::FetchFailure& failure);

// The wait before retry number retry (from 0) after this failure.
std::chrono::milliseconds RetryWait(const webutil::FetchFailure& failure, std::size_t retry,
                                    const RetryWaits& waits);

// The wait before retry number retry (from 0) after this failure when it is worth another try and the
// waits have a step left for it; nothing when the failure stands.
std::optional<std::chrono::milliseconds> NextRetryWait(const webutil::FetchFailure& failure,
                                                       std::size_t retry, const RetryWaits& waits);

// Told of each retry before its wait: the failure that asks for it, the retry's number (from 1) and the
// wait.
using RetryNote = std::function<void(const webutil::FetchFailure& failure, std::size_t retry,
                                     std::chrono::milliseconds wait)>;

// Calls attempt and returns what it gives. A failure worth retrying gets as many more calls as the waits
// have steps, each after its wait (told to onRetry first, when given); a stop request ends a wait at once,
// and the failure is the result then, as every other failure is at once.
webutil::Fetched WithRetries(const RetryWaits& waits, std::stop_token stop,
                             const std::function<webutil::Fetched()>& attempt, const RetryNote& onRetry = {});

}  // namespace korvel
