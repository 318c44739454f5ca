#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "webutil/fetch_failure.h"
#include "webutil/fetched.h"
#include "webutil/transfer_limits.h"

// The blocking page fetches. Only http and https addresses are fetched, for the first request and for
// every redirect, each through the proxy the process's choice gives it (proxy.h). Each call runs on its
// caller's thread; a stop request ends it at once.
namespace webutil {

// FetchText's failure, raised: no connection, a refused address, a final reply that is neither a success
// nor a followed redirect, a body over the size cap, or a stop request. The text is the failure's detail.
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

// The user agent of FetchText and of picture downloads.
inline constexpr char kBrowserAgent[] = "Mozilla/5.0";

// What a blocking GET sends, and what it takes for its page.
struct FetchRequest {
    enum class Reply {
        kSuccess,  // a 2xx reply, or the last redirect reply at the limit; any other final reply fails
        kAny,      // any final reply whatever its status, and one cut short as far as it came
    };
    const char* userAgent = kBrowserAgent;
    Reply reply = Reply::kSuccess;
    bool withHeaders = false;  // the raw response headers (at most 32768 bytes) start the body
    bool decode = false;       // invalid UTF-8 in the body becomes U+FFFD
};

// What a fetch may take beyond the address and the request.
struct FetchOptions {
    // The pass's engine, whose share keeps looked-up names, TLS sessions, connections and, when it keeps
    // them, cookies across calls. A call without one makes its own and keeps nothing.
    TransferEngine* engine = nullptr;
    // Asked with each redirect's target before it is followed; a target it declines ends the call with
    // reason kRedirectDeclined, without a request to that target. Every target is followed when empty.
    std::function<bool(const std::string& target)> mayFollow{};
    // Request header lines ("Name: value") sent with the request and with every redirect it follows.
    std::vector<std::string> headers{};
};

// The one blocking GET: asks the address as request says, following up to 15 redirects (at that limit the
// last redirect reply is the final one), and gives the body or why not. Never throws. A stop request ends
// it at once with kStopped. With Reply::kSuccess a final reply that is neither a 2xx nor a redirect at the
// limit (1xx, 304, a 3xx without a target, 4xx, 5xx) fails with kStatus. With Reply::kAny every final reply
// is a body, and so is what arrived of a reply that broke off (a time-out, a reset, the size cap); an
// address that cannot be opened, a refused redirect and a stop still fail.
Fetched Fetch(const std::string& address, const FetchRequest& request, std::stop_token stop = {},
              const TransferLimits& limits = {}, const FetchOptions& options = {});

// Fetch with user agent "Mozilla/5.0", taking a 2xx reply (or the last redirect reply at the limit), its
// failure raised as FetchError. With decode set, invalid UTF-8 becomes U+FFFD.
std::string FetchText(const std::string& address, bool decode, std::stop_token stop = {},
                      const TransferLimits& limits = {}, const FetchOptions& options = {});

// Fetch with user agent "Internet Explorer 6.0", taking any reply whatever its status. With withHeaders set
// the raw response headers start the result. Never throws: an address that cannot be opened gives an empty
// text, a failed read ends the body early.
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
