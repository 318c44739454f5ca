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

// A fetch that did not deliver a page: no connection, a refused address, a final reply that is neither a
// success nor a followed redirect, a body over the size cap, or a stop request. The text holds libcurl's
// own account of a failed transfer when it gave one.
class FetchError : public std::runtime_error {
  public:
    // What kept the page from arriving, for a caller that explains it in its own words.
    enum class Reason {
        kOther,
        kStatus,             // a reply came; status() holds its code
        kTimeout,            // no connection, or no progress, within the limits
        kConnectionRefused,  // nothing listens at the address
        kUnresolved,         // the host name is unknown
        kRefusedAddress,     // not an http or https address
        kTooLarge,
        kStopped,
        kRedirectDeclined,  // the caller did not let the fetch follow a redirect
        kReset,             // the connection broke before the reply was whole
        kWriteFailed,       // the body could not be written; the text holds the system's reason
    };

    explicit FetchError(const std::string& message, Reason reason = Reason::kOther, long status = 0,
                        std::optional<std::chrono::seconds> retryAfter = std::nullopt)
        : std::runtime_error(message), reason_(reason), status_(status), retryAfter_(retryAfter) {}

    Reason reason() const { return reason_; }
    long status() const { return status_; }
    // The wait the reply's Retry-After asked for (given in seconds or as a date), if it gave one.
    std::optional<std::chrono::seconds> retryAfter() const { return retryAfter_; }

  private:
    Reason reason_;
    long status_;
    std::optional<std::chrono::seconds> retryAfter_;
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
