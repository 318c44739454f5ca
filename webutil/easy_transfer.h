#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "webutil/fetch_failure.h"
#include "webutil/transfer_limits.h"

// The pieces of one libcurl easy transfer that the blocking calls and the parallel file transfers share:
// where the bytes of a reply go, how a handle is set up, and what a finished transfer came to.
namespace webutil {
class TransferEngine;
}

namespace webutil::detail {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Redirects a fetch follows at most.
inline constexpr int kMaxRedirects = 15;

// Where the bytes of one reply go, and the bounds they must keep.
struct Sink {
    std::stop_token stop;
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
    bool overLimit = false;
    std::string headers{};
    bool keepHeaders = false;
    // Body bytes go to writeBody when it is set (it gives the system's error when it cannot write, else
    // 0), else into body.
    std::string body{};
    std::function<int(std::string_view bytes)> writeBody{};
    std::string writeError{};  // what writeBody said when it failed
    // libcurl's own words on a failed transfer, often more telling than its code's text.
    char errorText[CURL_ERROR_SIZE] = {};
    // The proxy the transfer goes through, "" for none: it tells the proxy's failures from the server's,
    // and its password is kept out of every failure's text.
    std::string proxy{};
    // The proxy was asked to tunnel a plain-http request (TunnelsTo).
    bool plainTunnel = false;

    // Forgets the reply so far, for the next hop of a redirect.
    void StartHop() {
        headers.clear();
        received = 0;
        errorText[0] = '\0';
    }
};

bool IsRedirect(long status);

// Sets the options of one easy handle. The first step libcurl refuses is kept as the set-up's failure and
// the steps after it are skipped: a transfer whose set-up failed is not run, its failure is its outcome.
class Setup {
  public:
    // curl as curl_easy_init gave it: null when libcurl could not make a handle.
    explicit Setup(CURL* curl);

    template <typename Value>
    Setup& Set(CURLoption option, Value value) {
        if (!failure_) {
            Take(curl_easy_setopt(curl_, option, value));
        }
        return *this;
    }
    // Takes libcurl's answer to a step made elsewhere.
    Setup& Take(CURLcode code);
    Setup& Take(std::optional<FetchFailure> failure);

    const std::optional<FetchFailure>& failure() const { return failure_; }

  private:
    CURL* curl_;
    std::optional<FetchFailure> failure_;
};

// A new easy handle, null when libcurl cannot make one (Setup then says so).
EasyHandle NewHandle();

// Sets up curl to write into sink within limits, tied to the engine's share when there is one; further
// options go through the Setup it returns. The proxy is set apart, with SetProxy.
Setup SetUp(CURL* curl, const char* userAgent, Sink& sink, const TransferLimits& limits,
            const TransferEngine* engine);

// Sends curl's next request, to address, through proxy ("" for none, whatever the environment says),
// loopback addresses too, tunnelled where TunnelsTo says so, and keeps it in sink.
CURLcode SetProxy(CURL* curl, Sink& sink, std::string proxy, const std::string& address);

// What one request came to.
struct Reply {
    long status = 0;
    std::string error{};  // empty when a reply arrived whole
    FailureKind kind = FailureKind::kOther;
    bool atRedirectLimit = false;  // the final reply is a redirect that was not followed any more
    std::optional<std::chrono::seconds> retryAfter{};
    std::string redirect{};  // the target of a redirect reply, when it names one
    // The proxy would not tunnel a plain-http request (and said so before any of the server's reply came):
    // asked to forward it instead, it may pass it on.
    bool tunnelRefused = false;

    // The failure a reply that is no success stands for.
    FetchFailure Failure(const std::string& address) const;
};

// Reads the outcome of a transfer that libcurl ended with code.
Reply ReplyOf(CURL* curl, CURLcode code, const Sink& sink, const std::string& url);

// The reply for an address that is not http or https.
Reply RefusedAddress(const std::string& url);

}  // namespace webutil::detail
