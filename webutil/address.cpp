#include "webutil/address.h"

#include <curl/curl.h>

#include <memory>
#include <tuple>

namespace webutil {

std::string HostOf(std::string_view address) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    // The flag accepts schemes libcurl cannot transfer; OriginOf passes none and so falls back for
    // them.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(),
                             CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return {};
    }
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return {};
    }
    const std::unique_ptr<char, decltype(&curl_free)> owned(host, &curl_free);
    return host;
}

std::string OriginOf(const std::string& address) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return address;
    }
    std::string origin;
    for (const auto& [part, flags, before] :
         {std::tuple{CURLUPART_SCHEME, 0u, ""}, std::tuple{CURLUPART_HOST, 0u, "://"},
          std::tuple{CURLUPART_PORT, unsigned{CURLU_DEFAULT_PORT}, ":"}}) {
        char* text = nullptr;
        if (curl_url_get(url.get(), part, &text, flags) != CURLUE_OK) {
            return address;
        }
        origin.append(before).append(text);
        curl_free(text);
    }
    return origin;
}

// curl_easy_escape and curl_easy_unescape ignore their handle argument since 7.82.
std::string PercentEncoded(std::string_view text) {
    const std::unique_ptr<char, decltype(&curl_free)> encoded(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
    return encoded ? std::string(encoded.get()) : std::string();
}

std::string PercentDecoded(std::string_view text) {
    int length = 0;
    const std::unique_ptr<char, decltype(&curl_free)> decoded(
        curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length), &curl_free);
    return decoded ? std::string(decoded.get(), static_cast<std::size_t>(length)) : std::string(text);
}

}  // namespace webutil
