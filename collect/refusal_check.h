#pragma once

#include <string_view>

namespace korvel {

// The image service answers a client it suspects with a verification step instead of results: a page
// titled "百度安全验证", a move to its captcha host, or, for its JSON answers, "antiFlag":1. These tell
// such answers from real result pages, which may hold no entries at all.

// True for an address on the captcha host wappass.baidu.com.
bool IsCaptchaAddress(std::string_view address);

// True for a page that is the verification step rather than a result page.
bool IsRefusalPage(std::string_view page);

}  // namespace korvel
