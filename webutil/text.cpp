#include "webutil/text.h"

#include <algorithm>

#include "webutil/utf8.h"

namespace webutil {

std::string ReplaceAllText(std::string_view text, std::string_view find, std::string_view replacement) {
    // An empty find would match at from without ever moving it on, and the loop would not end.
    if (find.empty()) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, from)) {
        result.append(text, from, at - from);
        result.append(replacement);
        // Resumes behind the match in the source, so inserted text is not searched again: "aaa"
        // with "aa" replaced by "b" gives "ba".
        from = at + find.size();
    }
    result.append(text, from);
    return result;
}

std::string DecodeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Utf8Character c = ReadUtf8(bytes);
        if (c.valid) {
            out.append(bytes.substr(0, c.length));
        } else {
            AppendUtf8(out, c.code);
        }
        // The loop advances by this length alone, for valid and invalid sequences alike, so it
        // must be at least 1.
        bytes.remove_prefix(c.length);
    }
    return out;
}

std::string_view Trim(std::string_view text) {
    // Where char is signed, bytes from 0x80 up would be negative without the cast and be trimmed
    // as blanks.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string AsciiLowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // substr stops at the end of text, so a text shorter than prefix fails on the size comparison.
    return EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view what, std::size_t from) {
    // The sum, unlike text.size() - what.size(), does not wrap when what is longer than text.
    for (std::size_t at = from; at + what.size() <= text.size(); ++at) {
        if (EqualsIgnoringCase(text.substr(at, what.size()), what)) {
            return at;
        }
    }
    return std::string_view::npos;
}

bool IsWebAddress(std::string_view address) {
    return StartsWithIgnoringCase(address, "http://") || StartsWithIgnoringCase(address, "https://");
}

std::string UnescapeSlashes(std::string_view address) {
    return ReplaceAllText(address, "\\/", "/");
}

}  // namespace webutil
