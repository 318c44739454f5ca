#include "webutil/http.h"

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <optional>

#include "webutil/easy_transfer.h"
#include "webutil/text.h"
#include "webutil/transfer_engine.h"

namespace webutil {

namespace {

using detail::EasyHandle;
using detail::MakeHandle;
using detail::Reply;
using detail::Sink;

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
        detail::SetOption(curl, CURLOPT_URL, url.c_str());
        Reply reply = detail::ReplyOf(curl, static_cast<CURLcode>(engine.Run(curl, sink.stop)), sink, url);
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

std::string FetchText(const std::string& address, bool decode, std::stop_token stop,
                      const TransferLimits& limits, const FetchOptions& options) {
    const EngineForCall engine(options.engine);
    Sink sink{.stop = stop, .maxBytes = limits.maxPageBytes};
    const EasyHandle handle = MakeHandle(detail::kBrowserAgent, sink, limits, &engine.get());
    const Reply reply = Perform(
        handle.get(), engine.get(), address, sink, [&sink] { sink.body.clear(); }, options.mayFollow);
    // Besides a success, only a redirect left at the limit gives a page; a 1xx, a 304 or a redirect
    // without a target is as much a failure as a 4xx or 5xx.
    const bool success = reply.status >= 200 && reply.status < 300;
    if (!reply.error.empty() || (!success && !reply.atRedirectLimit)) {
        throw FetchError(reply.Failure(address));
    }
    return decode ? DecodeUtf8(sink.body) : std::move(sink.body);
}

std::string FetchRaw(const std::string& address, bool withHeaders, std::stop_token stop,
                     const TransferLimits& limits, TransferEngine* engine) {
    Sink sink{.stop = stop, .maxBytes = limits.maxPageBytes, .keepHeaders = withHeaders};
    try {
        const EngineForCall use(engine);
        const EasyHandle handle = MakeHandle("Internet Explorer 6.0", sink, limits, &use.get());
        // A reply cut short keeps what arrived, as a failed read would; a refused address leaves nothing.
        Perform(handle.get(), use.get(), address, sink, [&sink] { sink.body.clear(); });
    } catch (const FetchError&) {
        return {};  // the transfer could not be set up: nothing was opened
    }
    return withHeaders ? sink.headers + sink.body : std::move(sink.body);
}

}  // namespace webutil
