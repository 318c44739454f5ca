#include "passes/retries.h"

#include <algorithm>

namespace korvel {

bool IsWorthRetrying(const webutil::FetchError& error) {
    using Reason = webutil::FetchError::Reason;
    switch (error.reason()) {
        case Reason::kStatus: {
            const long status = error.status();
            return status == 429 || status == 502 || status == 503 || status == 504;
        }
        case Reason::kTimeout:
        case Reason::kReset:
            return true;
        default:
            return false;
    }
}

std::chrono::milliseconds RetryWait(const webutil::FetchError& error, std::size_t retry,
                                    const RetryWaits& waits) {
    if (const auto asked = error.retryAfter()) {
        return std::min<std::chrono::milliseconds>(*asked, waits.longest);
    }
    return waits.backoff.at(std::min(retry, waits.backoff.size() - 1));
}

}  // namespace korvel
