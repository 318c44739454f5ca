#include "collect/refusal_check.h"

#include <algorithm>
#include <cctype>

namespace korvel {

namespace {

constexpr std::string_view kCaptchaHost = "wappass.baidu.com";
constexpr std::string_view kVerificationTitle = "百度安全验证";
constexpr std::string_view kAntiFlagKey = "\"antiFlag\"";

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0) {
    for (std::size_t at = from; at + what.size() <= text.size(); ++at) {
        if (EqualsNoCase(text.substr(at, what.size()), what)) {
            return at;
        }
    }
    return std::string_view::npos;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The text of the first <title> element, without surrounding white space; empty when there is none.
std::string_view Title(std::string_view page) {
    const std::size_t open = FindNoCase(page, "<title");
    if (open == std::string_view::npos) {
        return {};
    }
    const std::size_t start = page.find('>', open);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = FindNoCase(page, "</title", start);
    if (end == std::string_view::npos) {
        return {};
    }
    return Trimmed(page.substr(start + 1, end - start - 1));
}

// True when some "antiFlag" key has the number 1 as its value.
bool HasAntiFlag(std::string_view page) {
    for (std::size_t at = page.find(kAntiFlagKey); at != std::string_view::npos;
         at = page.find(kAntiFlagKey, at + 1)) {
        std::string_view rest = page.substr(at + kAntiFlagKey.size());
        rest = Trimmed(rest.substr(0, std::min<std::size_t>(rest.size(), 64)));
        if (rest.empty() || rest.front() != ':') {
            continue;
        }
        rest = Trimmed(rest.substr(1));
        if (rest.starts_with('1') &&
            (rest.size() == 1 || !std::isdigit(static_cast<unsigned char>(rest[1])))) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsCaptchaAddress(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) {
        return false;
    }
    std::string_view authority = address.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority.substr(0, authority.find(':'));
    if (host.ends_with('.')) {
        host.remove_suffix(1);  // the fully qualified form names the same host
    }
    return EqualsNoCase(host, kCaptchaHost);
}

bool IsRefusalPage(std::string_view page) {
    return Title(page) == kVerificationTitle || HasAntiFlag(page);
}

}  // namespace korvel
