#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "webutil/transfer_limits.h"

// Everything that leaves the process over HTTP. Only http and https addresses are fetched, for the first
// request and for every redirect.
namespace webutil {

// What kept a page or a file from arriving, for a caller that explains it in its own words.
enum class FailureKind {
    kOther,
    kStatus,             // a reply came that is neither a success nor a followed redirect
    kTimeout,            // no connection, or no progress, within the limits
    kConnectionRefused,  // nothing listens at the address
    kUnresolved,         // the host name is unknown
    kRefusedAddress,     // not an http or https address
    kTooLarge,
    kStopped,
    kRedirectDeclined,  // the caller did not let the fetch follow a redirect
    kReset,             // the connection broke before the reply was whole
    kWriteFailed,       // the body could not be written
};

// A fetch that did not deliver its page or file, as a value.
struct FetchFailure {
    FailureKind kind = FailureKind::kOther;
    long status = 0;                                   // kStatus: the reply's code
    std::optional<std::chrono::seconds> retryAfter{};  // the wait the reply's Retry-After asked for
    std::string detail{};  // libcurl's or the system's own account, with the address
};

// A blocking fetch's failure, raised: no connection, a refused address, a final reply that is neither a
// success nor a followed redirect, a body over the size cap, or a stop request. The text is the
// failure's detail.
class FetchError : public std::runtime_error {
  public:
    explicit FetchError(FetchFailure failure)
        : std::runtime_error(failure.detail), failure_(std::move(failure)) {}
    explicit FetchError(const std::string& detail, FailureKind kind = FailureKind::kOther)
        : FetchError(FetchFailure{.kind = kind, .detail = detail}) {}

    const FetchFailure& failure() const { return failure_; }
    FailureKind kind() const { return failure_.kind; }
    long status() const { return failure_.status; }
    std::optional<std::chrono::seconds> retryAfter() const { return failure_.retryAfter; }

  private:
    FetchFailure failure_;
};

class TransferEngine;

// What a FetchText call may take beyond the address.
struct FetchOptions {
    // The pass's engine, whose share keeps looked-up names, TLS sessions, connections and, when it keeps
    // them, cookies across calls. A call without one makes its own and keeps nothing.
    TransferEngine* engine = nullptr;
    // Asked with each redirect's target before it is followed; a target it declines ends the call with
    // reason kRedirectDeclined, without a request to that target. Every target is followed when empty.
    std::function<bool(const std::string& target)> mayFollow{};
};

// GETs the address with user agent "Mozilla/5.0", following up to 15 redirects; at that limit the body of
// the last redirect reply is the result. With decode set, invalid UTF-8 becomes U+FFFD. Throws FetchError,
// also for a final reply that is neither a 2xx nor a redirect it followed (1xx, 304, a 3xx without a
// target, 4xx, 5xx).
std::string FetchText(const std::string& address, bool decode, std::stop_token stop = {},
                      const TransferLimits& limits = {}, const FetchOptions& options = {});

// GETs the address with user agent "Internet Explorer 6.0" and the proxy from the environment, whatever
// the status. With withHeaders set the raw response headers (at most 32768 bytes) start the result.
// Never throws: an address that cannot be opened gives an empty text, a failed read ends the body early.
std::string FetchRaw(const std::string& address, bool withHeaders, std::stop_token stop = {},
                     const TransferLimits& limits = {}, TransferEngine* engine = nullptr);

// libcurl's process-wide set-up; create one in main before any thread starts. Throws std::runtime_error
// with libcurl's text when the set-up fails.
class CurlGlobal {
  public:
    CurlGlobal();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

}  // namespace webutil
