#include "webutil/http.h"

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <optional>

#include "webutil/easy_transfer.h"
#include "webutil/proxy.h"
#include "webutil/text.h"
#include "webutil/transfer_engine.h"

namespace webutil {

namespace {

using detail::EasyHandle;
using detail::Reply;
using detail::Sink;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// One request for url, through the proxy the process's choice sends it.
Reply Request(CURL* curl, TransferEngine& engine, const std::string& url, Sink& sink) {
    if (const CURLcode code = detail::SetProxy(curl, sink, engine.ProxyFor(url), url); code != CURLE_OK) {
        return {0, std::string("cannot set up the proxy: ") + curl_easy_strerror(code)};
    }
    return detail::ReplyOf(curl, static_cast<CURLcode>(engine.Run(curl, sink.stop)), sink, url);
}

// Issues the GET and follows redirects itself, so that every hop's address is checked and the body of
// the last redirect reply is kept when the limit is reached. On return the sink holds the final reply.
Reply Perform(CURL* curl, TransferEngine& engine, const std::string& address, Sink& sink,
              const std::function<void()>& resetBody,
              const std::function<bool(const std::string&)>& mayFollow = {}) {
    std::string url = address;
    for (int hop = 0;; ++hop) {
        sink.StartHop();
        resetBody();
        if (!IsWebAddress(url)) {
            return detail::RefusedAddress(url);
        }
        if (const CURLcode code = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()); code != CURLE_OK) {
            return {0, std::string("cannot set up the transfer: ") + curl_easy_strerror(code)};
        }
        Reply reply = Request(curl, engine, url, sink);
        if (reply.tunnelRefused) {
            // Asked again, the proxy forwards the request instead.
            NoteTunnelRefused(sink.proxy, url);
            sink.StartHop();
            resetBody();
            reply = Request(curl, engine, url, sink);
        }
        if (!reply.error.empty() || reply.redirect.empty()) {
            return reply;
        }
        if (hop == detail::kMaxRedirects) {
            reply.atRedirectLimit = true;
            return reply;
        }
        if (mayFollow && !mayFollow(reply.redirect)) {
            return {reply.status, "redirect not followed: " + reply.redirect, FailureKind::kRedirectDeclined};
        }
        url = reply.redirect;
    }
}

}  // namespace

CurlGlobal::CurlGlobal() {
    if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl cannot start: ") + curl_easy_strerror(code));
    }
}
CurlGlobal::~CurlGlobal() {
    curl_global_cleanup();
}

namespace {

// The caller's engine, or one of its own for this call.
class EngineForCall {
  public:
    explicit EngineForCall(TransferEngine* given) : engine_(given) {
        if (engine_ == nullptr) {
            own_.emplace();
            engine_ = &*own_;
        }
    }
    TransferEngine& get() const { return *engine_; }

  private:
    std::optional<TransferEngine> own_;
    TransferEngine* engine_;
};

}  // namespace

Fetched Fetch(const std::string& address, const FetchRequest& request, std::stop_token stop,
              const TransferLimits& limits, const FetchOptions& options) {
    const EngineForCall engine(options.engine);
    Sink sink{.stop = stop, .maxBytes = limits.maxPageBytes, .keepHeaders = request.withHeaders};
    const EasyHandle handle = detail::NewHandle();
    HeaderList headers(nullptr, &curl_slist_free_all);
    for (const std::string& line : options.headers) {
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (longer == nullptr) {
            return FetchFailure{.detail = "cannot set up the request headers"};
        }
        static_cast<void>(headers.release());
        headers.reset(longer);
    }
    detail::Setup setup = detail::SetUp(handle.get(), request.userAgent, sink, limits, &engine.get());
    if (headers) {
        setup.Set(CURLOPT_HTTPHEADER, headers.get());
    }
    if (setup.failure()) {
        return *setup.failure();
    }
    const Reply reply = Perform(
        handle.get(), engine.get(), address, sink, [&sink] { sink.body.clear(); }, options.mayFollow);
    const bool anyReply = request.reply == FetchRequest::Reply::kAny;
    if (!reply.error.empty()) {
        // Taking any reply, one that broke off is what arrived of it, as a failed read ends a body early.
        const bool arrived = sink.received > 0 || !sink.headers.empty();
        const bool brokeOff =
            reply.kind != FailureKind::kStopped && reply.kind != FailureKind::kRedirectDeclined &&
            reply.kind != FailureKind::kRefusedAddress && reply.kind != FailureKind::kProxyUnreachable &&
            reply.kind != FailureKind::kProxyAuth;
        if (!anyReply || !arrived || !brokeOff) {
            return reply.Failure(address);
        }
    } else if (!anyReply) {
        // Besides a success, only a redirect left at the limit gives a page; a 1xx, a 304 or a redirect
        // without a target is as much a failure as a 4xx or 5xx.
        const bool success = reply.status >= 200 && reply.status < 300;
        if (!success && !reply.atRedirectLimit) {
            return reply.Failure(address);
        }
    }
    std::string body = request.withHeaders ? sink.headers + sink.body : std::move(sink.body);
    const char* type = nullptr;
    curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_TYPE, &type);
    return {request.decode ? DecodeUtf8(body) : std::move(body), type != nullptr ? type : ""};
}

std::string FetchText(const std::string& address, bool decode, std::stop_token stop,
                      const TransferLimits& limits, const FetchOptions& options) {
    Fetched page = Fetch(address, {.decode = decode}, stop, limits, options);
    if (!page.ok()) {
        throw FetchError(page.failure());
    }
    return std::move(page.body());
}

std::string FetchRaw(const std::string& address, bool withHeaders, std::stop_token stop,
                     const TransferLimits& limits, TransferEngine* engine) {
    Fetched reply = Fetch(address,
                          {.userAgent = "Internet Explorer 6.0",
                           .reply = FetchRequest::Reply::kAny,
                           .withHeaders = withHeaders},
                          stop, limits, {.engine = engine});
    return reply.ok() ? std::move(reply.body()) : std::string();
}

}  // namespace webutil
