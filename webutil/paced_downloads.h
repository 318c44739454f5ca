#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "webutil/fetch_failure.h"
#include "webutil/parallel_downloads.h"

namespace webutil {

// How PacedDownloads spaces the requests to one origin (scheme, host and port).
struct Pacing {
    int maxPerOrigin = 4;              // transfers to one origin at once
    std::chrono::milliseconds wait{};  // from one request to an origin to the next
    // Every address counts as one origin, so that the wait stands between any two requests.
    bool asOneOrigin = false;
};

// Whether a failed try is tried again: the wait before retry number retry (from 0), or nothing to let the
// failure stand.
using RetryRule =
    std::function<std::optional<std::chrono::milliseconds>(const FetchFailure& failure, std::size_t retry)>;

// Downloads through one ParallelDownloads with every origin paced, as a polite client paces its hosts: at
// most maxPerOrigin transfers to one origin at once, and the wait between two requests to it. A download
// that meets a failure the retry rule takes up is tried again after the rule's wait; one whose reply asked
// for Retry-After holds back its whole origin until then, and no other.
//
// Threading: as ParallelDownloads, one thread calls everything but Wake, and done runs on it.
class PacedDownloads {
  public:
    using Clock = std::chrono::steady_clock;
    using Request = ParallelDownloads::Request;
    using Done = ParallelDownloads::Done;

    // Throws FetchError when libcurl cannot be set up.
    PacedDownloads(const TransferLimits& limits, const Pacing& pacing, RetryRule retry);

    // True when a download of address would start at once: its origin has a transfer free and its wait
    // has passed.
    bool MayStart(const std::string& address, Clock::time_point now) const;

    // Starts the download at once when its origin allows, else as soon as it does; downloads that wait
    // start in the order they were first started. done is called once, from a later Perform, with how its
    // last try ended; never for a download still waiting or under way when the PacedDownloads goes.
    void Start(Request request, Done done);

    // Starts the waiting downloads whose time has come, moves every transfer on, waits for the network at
    // most until the next waiting download may start (and at most longest), and calls done for each
    // download that ended.
    void Perform(std::chrono::milliseconds longest);

    // The soonest that an origin now in its wait, with a transfer free, may be asked again; nothing when
    // no origin waits.
    std::optional<Clock::time_point> NextOriginFree(Clock::time_point now) const;

    // Any thread: ends a wait of Perform at once.
    void Wake() { downloads_.Wake(); }

  private:
    struct Download {
        Request request;
        Done done;
        std::uint64_t order = 0;  // when it was first started
        std::size_t retries = 0;
        Clock::time_point notBefore{};
    };
    struct Origin {
        int active = 0;
        Clock::time_point nextRequest{};
    };

    std::string OriginKey(const std::string& address) const;
    bool Allows(const Origin& origin, Clock::time_point now) const;
    void Launch(Download download, Clock::time_point now);
    void Ended(Download download, Fetched result);
    void StartWaiting(Clock::time_point now);

    const Pacing pacing_;
    const RetryRule retry_;
    std::uint64_t nextOrder_ = 0;
    std::map<std::uint64_t, Download> waiting_;  // by order
    std::map<std::string, Origin> origins_;
    ParallelDownloads downloads_;  // last: no transfer outlives what its done refers to
};

}  // namespace webutil
