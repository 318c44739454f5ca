#pragma once

#include <chrono>
#include <optional>
#include <string>

// Why a transfer did not deliver its page or file, as a value, and the one place it becomes text.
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
    kStopped,           // a stop request ended the transfer, or the wait before it
    kRedirectDeclined,  // the caller did not let the fetch follow a redirect
    kReset,             // the connection broke before the reply was whole
    kWriteFailed,       // the body could not be written
    kProxyUnreachable,  // the proxy's name is unknown, or nothing there answers as a proxy
    kProxyAuth,         // the proxy refused the credentials, or asks for some none were given for
};

// A fetch that did not deliver its page or file.
struct FetchFailure {
    FailureKind kind = FailureKind::kOther;
    long status = 0;                                   // kStatus: the reply's code
    std::optional<std::chrono::seconds> retryAfter{};  // the wait the reply's Retry-After asked for
    std::string detail{};  // libcurl's or the system's own account, with the address
};

// Why a page or a picture did not arrive, in the words of the log and of a failed row: "HTTP 404",
// "超时", "连接被拒绝", ... The one place a failure's kind becomes text, for searches and downloads alike.
std::string FailureText(const FetchFailure& failure);

}  // namespace webutil
