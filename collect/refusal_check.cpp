/*
 * Tells a verification step from real results by two independent tests. IsCaptchaAddress compares
 * the host of an address, while IsRefusalPage looks at the content, where either the exact page
 * title or a set flag is enough.
 */
#include "collect/refusal_check.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "webutil/address.h"
#include "webutil/text.h"

namespace korvel {

namespace {

constexpr std::string_view kCaptchaHost = "wappass.baidu.com";
constexpr std::string_view kVerificationTitle = "百度安全验证";
constexpr std::string_view kAntiFlagKey = "\"antiFlag\"";

// The text of the first <title> element, without surrounding white space; empty when there is none.
std::string_view Title(std::string_view page) {
    const std::size_t open = webutil::FindIgnoringCase(page, "<title");
    if (open == std::string_view::npos) {
        return {};
    }
    // Going on to the '>' passes over attributes inside the opening tag.
    const std::size_t start = page.find('>', open);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = webutil::FindIgnoringCase(page, "</title", start);
    if (end == std::string_view::npos) {
        return {};
    }
    return webutil::Trim(page.substr(start + 1, end - start - 1));
}

// True when some "antiFlag" key has the number 1 as its value.
bool HasAntiFlag(std::string_view page) {
    for (std::size_t at = page.find(kAntiFlagKey); at != std::string_view::npos;
         at = page.find(kAntiFlagKey, at + 1)) {
        std::string_view rest = page.substr(at + kAntiFlagKey.size());
        // Only the 64 bytes after the key are examined, so the colon and the value must stand
        // within them.
        rest = webutil::Trim(rest.substr(0, std::min<std::size_t>(rest.size(), 64)));
        if (rest.empty() || rest.front() != ':') {
            continue;
        }
        rest = webutil::Trim(rest.substr(1));
        // The next character must not be a digit: ":1," matches, ":10" does not, and neither does
        // a quoted "1". The loop then tries the next occurrence of the key.
        if (rest.starts_with('1') &&
            (rest.size() == 1 || !std::isdigit(static_cast<unsigned char>(rest[1])))) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsCaptchaAddress(std::string_view address) {
    const std::string named = webutil::HostOf(address);
    // A view into named, which must therefore live until the comparison is done.
    std::string_view host = named;
    if (host.ends_with('.')) {
        host.remove_suffix(1);  // the fully qualified form names the same host
    }
    return webutil::EqualsIgnoringCase(host, kCaptchaHost);
}

bool IsRefusalPage(std::string_view page) {
    return Title(page) == kVerificationTitle || HasAntiFlag(page);
}

}  // namespace korvel
