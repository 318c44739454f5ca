#include "webutil/easy_transfer.h"

#include <cerrno>

#include "webutil/atomic_file.h"
#include "webutil/proxy.h"
#include "webutil/transfer_engine.h"

namespace webutil::detail {

namespace {

// Limits the header text kept for a transfer; what goes beyond it is dropped without ending the
// transfer.
constexpr std::size_t kMaxHeaderBytes = 32768;

// Returning fewer bytes than were delivered makes libcurl abort with a general write error, so the
// actual reason is left in the sink for ReplyOf.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& sink = *static_cast<Sink*>(userData);
    const std::size_t bytes = size * count;
    sink.received += bytes;
    // Counted before anything is stored: with a cap of 100, chunks of 60 and 50 bytes reach 110
    // and the second is not kept. Exactly 100 bytes still pass.
    if (sink.received > sink.maxBytes) {
        sink.overLimit = true;
        return 0;
    }
    if (!sink.writeBody) {
        sink.body.append(data, bytes);
        return bytes;
    }
    if (const int error = sink.writeBody(std::string_view(data, bytes)); error != 0) {
        sink.writeError = SystemErrorText(error);
        return 0;
    }
    return bytes;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& sink = *static_cast<Sink*>(userData);
    const std::size_t bytes = size * count;
    if (sink.keepHeaders && sink.headers.size() < kMaxHeaderBytes) {
        // With 32760 bytes already kept, a 100-byte line adds only its first 8.
        sink.headers.append(data, std::min(bytes, kMaxHeaderBytes - sink.headers.size()));
    }
    // The full count is returned even when the text was cut, since a smaller one would abort the
    // transfer.
    return bytes;
}

// What a SOCKS proxy's refusal stands for.
FailureKind SocksKindOf(CURL* curl) {
    long error = CURLPX_OK;
    curl_easy_getinfo(curl, CURLINFO_PROXY_ERROR, &error);
    switch (error) {
        case CURLPX_NO_AUTH:
        case CURLPX_USER_REJECTED:
        case CURLPX_RECV_AUTH:
            return FailureKind::kProxyAuth;
        case CURLPX_REPLY_CONNECTION_REFUSED:
            return FailureKind::kConnectionRefused;  // the proxy reached the server, which refused it
        case CURLPX_CLOSED:
        case CURLPX_BAD_VERSION:
        case CURLPX_RECV_CONNECT:
        case CURLPX_RECV_REQACK:
            return FailureKind::kProxyUnreachable;  // what answers there speaks no SOCKS 5
        default:
            return FailureKind::kOther;
    }
}

FailureKind KindOf(CURL* curl, CURLcode code, bool proxied) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return FailureKind::kTimeout;
        case CURLE_COULDNT_RESOLVE_HOST:
            return FailureKind::kUnresolved;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FailureKind::kProxyUnreachable;
        case CURLE_PROXY:
            return SocksKindOf(curl);
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return FailureKind::kReset;
        case CURLE_COULDNT_CONNECT: {
            // Through a proxy, the one connection libcurl makes itself is the one to the proxy.
            if (proxied) {
                return FailureKind::kProxyUnreachable;
            }
            long osError = 0;
            curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
            return osError == ECONNREFUSED ? FailureKind::kConnectionRefused : FailureKind::kOther;
        }
        default:
            return FailureKind::kOther;
    }
}

}  // namespace

// Other 3xx codes, such as 304, do not send the client to another address.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Setup::Setup(CURL* curl) : curl_(curl) {
    if (curl_ == nullptr) {
        failure_ = FetchFailure{.detail = "cannot create a transfer"};
    }
}

Setup& Setup::Take(CURLcode code) {
    if (!failure_ && code != CURLE_OK) {
        failure_ =
            FetchFailure{.detail = std::string("cannot set up the transfer: ") + curl_easy_strerror(code)};
    }
    return *this;
}

Setup& Setup::Take(std::optional<FetchFailure> failure) {
    if (!failure_) {
        failure_ = std::move(failure);
    }
    return *this;
}

EasyHandle NewHandle() {
    return EasyHandle(curl_easy_init(), &curl_easy_cleanup);
}

Setup SetUp(CURL* curl, const char* userAgent, Sink& sink, const TransferLimits& limits,
            const TransferEngine* engine) {
    Setup setup(curl);
    setup
        .Set(CURLOPT_NOSIGNAL, 1L)
        // A handle removed while its name is still being looked up does not wait for the resolver thread,
        // so a stop never waits on a dead name server.
        .Set(CURLOPT_QUICK_EXIT, 1L)
        .Set(CURLOPT_USERAGENT, userAgent)
        .Set(CURLOPT_PROTOCOLS_STR, "http,https")
        .Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
        .Set(CURLOPT_FOLLOWLOCATION, 0L)  // a caller that lets libcurl follow redirects says so
        .Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()))
        .Set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()))
        .Set(CURLOPT_LOW_SPEED_LIMIT, limits.stallBytesPerSecond)
        .Set(CURLOPT_LOW_SPEED_TIME, limits.stallSeconds)
        .Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.maxBytes))
        .Set(CURLOPT_WRITEFUNCTION, &OnBody)
        .Set(CURLOPT_WRITEDATA, &sink)
        .Set(CURLOPT_HEADERFUNCTION, &OnHeader)
        .Set(CURLOPT_HEADERDATA, &sink)
        .Set(CURLOPT_ERRORBUFFER, sink.errorText)
        // gzip is what pages are usually served with and cheap to unpack; brotli costs the server far more.
        .Set(CURLOPT_ACCEPT_ENCODING, "gzip");
    if (engine != nullptr) {
        setup.Take(engine->Share(curl));
        if (engine->keepsCookies()) {
            setup.Set(CURLOPT_COOKIEFILE, "");  // the cookie engine on, reading no file
        }
    }
    return setup;
}

CURLcode SetProxy(CURL* curl, Sink& sink, std::string proxy, const std::string& address) {
    sink.proxy = std::move(proxy);
    sink.plainTunnel = TunnelsTo(sink.proxy, address);
    if (const CURLcode code = curl_easy_setopt(curl, CURLOPT_PROXY, sink.proxy.c_str()); code != CURLE_OK) {
        return code;
    }
    if (const CURLcode code = curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, sink.plainTunnel ? 1L : 0L);
        code != CURLE_OK) {
        return code;
    }
    // No host is left out: libcurl would skip those in no_proxy, and the choice is made already.
    if (const CURLcode code = curl_easy_setopt(curl, CURLOPT_NOPROXY, ""); code != CURLE_OK) {
        return code;
    }
    // The headers a caller keeps are the server's, not the proxy's answer to CONNECT.
    return curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

FetchFailure Reply::Failure(const std::string& address) const {
    // An error text means the transfer itself failed. Without one the status is the reason, so a
    // 404 becomes kStatus with "HTTP 404 for" and the address.
    if (!error.empty()) {
        return {.kind = kind, .status = status, .detail = error};
    }
    return {.kind = FailureKind::kStatus,
            .status = status,
            .retryAfter = retryAfter,
            .detail = "HTTP " + std::to_string(status) + " for " + address};
}

Reply RefusedAddress(const std::string& url) {
    return {0, "refused address (only http and https are fetched): " + url, FailureKind::kRefusedAddress};
}

Reply ReplyOf(CURL* curl, CURLcode code, const Sink& sink, const std::string& url) {
    if (code != CURLE_OK) {
        if (sink.overLimit) {
            return {0, "body larger than the size cap: " + url, FailureKind::kTooLarge};
        }
        if (!sink.writeError.empty()) {
            return {0, sink.writeError, FailureKind::kWriteFailed};
        }
        if (sink.stop.stop_requested()) {
            return {0, "stopped: " + url, FailureKind::kStopped};
        }
        std::string why = curl_easy_strerror(code);
        if (sink.errorText[0] != '\0') {
            why.append(" (").append(sink.errorText).append(")");
        }
        // libcurl's words may name the proxy, with its password.
        why = WithoutProxyPassword(why + ": " + url, sink.proxy);
        // A tunnel the HTTP proxy would not open, whatever code libcurl ends it with: the proxy's answer to
        // CONNECT is its own. Some proxies (tinyproxy) refuse wrong credentials with 401 rather than 407;
        // any other refusal is the proxy's reply, as its answer to a plain request would be.
        long connectCode = 0;
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (!sink.proxy.empty() && (connectCode == 401 || connectCode == 407)) {
            return {connectCode, why, FailureKind::kProxyAuth};
        }
        if (!sink.proxy.empty() && connectCode >= 300) {
            Reply refused{connectCode, why, FailureKind::kStatus};
            // A proxy that will not tunnel there (403 from one that tunnels to port 443 only, 405 or 501
            // from one that does not tunnel at all) may still forward the request; one that could not
            // reach the server (5xx) would fail it either way.
            refused.tunnelRefused = sink.plainTunnel && sink.received == 0 &&
                                    ((connectCode >= 400 && connectCode < 500) || connectCode == 501);
            return refused;
        }
        return {0, why, KindOf(curl, code, !sink.proxy.empty())};
    }
    Reply reply;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // A plain request through an HTTP proxy gets the proxy's own 407 when it wants credentials. (A 401
    // may be the server's, so it stays the reply it is.)
    if (reply.status == 407 && !sink.proxy.empty()) {
        return {reply.status, "the proxy asks for credentials: " + url, FailureKind::kProxyAuth};
    }
    char* next = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
    if (IsRedirect(reply.status) && next != nullptr) {
        reply.redirect = next;
        return reply;
    }
    curl_off_t retryAfter = 0;
    curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retryAfter);
    if (retryAfter > 0) {
        reply.retryAfter = std::chrono::seconds(retryAfter);
    }
    return reply;
}

}  // namespace webutil::detail
