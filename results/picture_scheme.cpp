#include "results/picture_scheme.h"

#include "webutil/address.h"
#include "webutil/text.h"

namespace korvel {

namespace {

constexpr std::string_view kFrom = "?from=";

std::string Prefix() {
    return std::string(kPictureScheme) + ":";
}

// An http or https address without a control character: a line break in the Referer would start a
// request header of the page's choosing.
bool IsPlainWebAddress(std::string_view address) {
    for (const char c : address) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return webutil::IsWebAddress(address);
}

}  // namespace

std::string PictureSchemeAddress(std::string_view address, std::string_view sourcePage) {
    std::string url = Prefix() + webutil::PercentEncoded(webutil::UnescapeSlashes(address));
    const std::string referer = webutil::UnescapeSlashes(sourcePage);
    if (IsPlainWebAddress(referer)) {
        url += kFrom;
        url += webutil::PercentEncoded(referer);
    }
    return url;
}

std::optional<PictureRequest> ReadPictureSchemeAddress(std::string_view url) {
    const std::string prefix = Prefix();
    if (!webutil::StartsWithIgnoringCase(url, prefix)) {
        return std::nullopt;
    }
    url.remove_prefix(prefix.size());
    // Neither part holds a "?" of its own: both are percent-encoded.
    const std::size_t from = url.find(kFrom);
    PictureRequest request{.address = webutil::PercentDecoded(url.substr(0, from)), .referer = {}};
    if (from != std::string_view::npos) {
        request.referer = webutil::PercentDecoded(url.substr(from + kFrom.size()));
    }
    if (!IsPlainWebAddress(request.address) ||
        (!request.referer.empty() && !IsPlainWebAddress(request.referer))) {
        return std::nullopt;
    }
    return request;
}

}  // namespace korvel
