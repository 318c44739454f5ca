#include "webutil/transfer_engine.h"

#include <curl/curl.h>

#include <string>

namespace webutil {

void TransferEngine::ShareCleanup::operator()(void* share) const {
    curl_share_cleanup(share);
}

TransferEngine::TransferEngine(Cookies cookies)
    : keepsCookies_(cookies == Cookies::kKeep), share_(curl_share_init()), multi_(curl_multi_init()) {
    if (!share_ || !multi_) {
        setupFailure_ = FetchFailure{.detail = "cannot create a transfer engine"};
        return;
    }
    // No lock functions: the engine is used by one thread only.
    const auto share = [this](curl_lock_data data) {
        const CURLSHcode code = curl_share_setopt(share_.get(), CURLSHOPT_SHARE, data);
        if (code != CURLSHE_OK && !setupFailure_) {
            setupFailure_ = FetchFailure{.detail = std::string("cannot set up the transfer share: ") +
                                                   curl_share_strerror(code)};
        }
    };
    share(CURL_LOCK_DATA_DNS);
    share(CURL_LOCK_DATA_SSL_SESSION);
    share(CURL_LOCK_DATA_CONNECT);
    if (keepsCookies_) {
        share(CURL_LOCK_DATA_COOKIE);
    }
}

TransferEngine::~TransferEngine() = default;

std::optional<FetchFailure> TransferEngine::Share(void* easy) const {
    if (setupFailure_) {
        return setupFailure_;
    }
    if (const CURLcode code = curl_easy_setopt(easy, CURLOPT_SHARE, share_.get()); code != CURLE_OK) {
        return FetchFailure{.detail = std::string("cannot set up the transfer: ") + curl_easy_strerror(code)};
    }
    return std::nullopt;
}

// The transfer goes through the multi handle so that a stop request wakes the wait for the network at
// once; a plain easy transfer would see the stop only at its next progress call, up to a second later.
int TransferEngine::Run(void* easy, std::stop_token stop) {
    CURLM* multi = multi_.get();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OK;
    {
        const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        for (int running = 1; running > 0;) {
            if (stop.stop_requested()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (curl_multi_perform(multi, &running) != CURLM_OK ||
                (running > 0 && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)) {
                result = CURLE_RECV_ERROR;
                break;
            }
        }
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && result == CURLE_OK) {
            result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

}  // namespace webutil
