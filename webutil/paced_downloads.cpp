#include "webutil/paced_downloads.h"

#include <algorithm>

#include "webutil/address.h"

namespace webutil {

// Origins are counted here, so libcurl's own bound per host is left off: through a proxy it would count
// the proxy as the host of every transfer and hold the whole pass to maxPerOrigin.
PacedDownloads::PacedDownloads(const TransferLimits& limits, const Pacing& pacing, RetryRule retry)
    : pacing_(pacing), retry_(std::move(retry)), downloads_(limits, 0) {}

std::string PacedDownloads::OriginKey(const std::string& address) const {
    return pacing_.asOneOrigin ? std::string() : OriginOf(address);
}

bool PacedDownloads::Allows(const Origin& origin, Clock::time_point now) const {
    return origin.active < pacing_.maxPerOrigin && now >= origin.nextRequest;
}

bool PacedDownloads::MayStart(const std::string& address, Clock::time_point now) const {
    const auto found = origins_.find(OriginKey(address));
    return found == origins_.end() || Allows(found->second, now);
}

void PacedDownloads::Start(Request request, Done done) {
    Download download{.request = std::move(request), .done = std::move(done), .order = nextOrder_++};
    const Clock::time_point now = Clock::now();
    if (MayStart(download.request.address, now)) {
        Launch(std::move(download), now);
    } else {
        waiting_.emplace(download.order, std::move(download));
    }
}

void PacedDownloads::Launch(Download download, Clock::time_point now) {
    Origin& origin = origins_[OriginKey(download.request.address)];
    ++origin.active;
    origin.nextRequest = now + pacing_.wait;
    Request request = download.request;  // kept with the download for a retry
    downloads_.Start(std::move(request), [this, download = std::move(download)](Fetched result) mutable {
        Ended(std::move(download), std::move(result));
    });
}

void PacedDownloads::Ended(Download download, Fetched result) {
    Origin& origin = origins_[OriginKey(download.request.address)];
    --origin.active;
    if (!result.ok()) {
        if (const std::optional<std::chrono::milliseconds> wait =
                retry_(result.failure(), download.retries)) {
            ++download.retries;
            download.notBefore = Clock::now() + *wait;
            // A Retry-After speaks for the origin: nothing goes to it before the retry.
            if (result.failure().retryAfter) {
                origin.nextRequest = std::max(origin.nextRequest, download.notBefore);
            }
            waiting_.emplace(download.order, std::move(download));
            return;
        }
    }
    download.done(std::move(result));
}

void PacedDownloads::StartWaiting(Clock::time_point now) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        Download& download = it->second;
        if (now >= download.notBefore && Allows(origins_[OriginKey(download.request.address)], now)) {
            Download starting = std::move(download);
            it = waiting_.erase(it);
            Launch(std::move(starting), now);
        } else {
            ++it;
        }
    }
}

void PacedDownloads::Perform(std::chrono::milliseconds longest) {
    const Clock::time_point now = Clock::now();
    StartWaiting(now);
    Clock::time_point due = now + longest;
    for (const auto& [order, download] : waiting_) {
        const Origin& origin = origins_[OriginKey(download.request.address)];
        if (origin.active < pacing_.maxPerOrigin) {
            due = std::min(due, std::max(download.notBefore, origin.nextRequest));
        }
    }
    downloads_.Perform(
        std::chrono::ceil<std::chrono::milliseconds>(std::max(due - now, Clock::duration::zero())));
}

std::optional<PacedDownloads::Clock::time_point> PacedDownloads::NextOriginFree(Clock::time_point now) const {
    std::optional<Clock::time_point> soonest;
    for (const auto& [key, origin] : origins_) {
        if (origin.active < pacing_.maxPerOrigin && origin.nextRequest > now) {
            soonest = std::min(soonest.value_or(origin.nextRequest), origin.nextRequest);
        }
    }
    return soonest;
}

}  // namespace webutil
