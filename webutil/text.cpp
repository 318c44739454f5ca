#include "webutil/text.h"

#include <algorithm>

namespace webutil {

std::string ReplaceAllText(std::string_view text, std::string_view find, std::string_view replacement) {
    if (find.empty()) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, from)) {
        result.append(text, from, at - from);
        result.append(replacement);
        from = at + find.size();
    }
    result.append(text, from);
    return result;
}

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The range the second byte of a sequence may take, by lead byte; later bytes are always 80..BF.
struct SequenceShape {
    int length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

SequenceShape ShapeOf(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::string DecodeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        const SequenceShape shape = ShapeOf(lead);
        // Length of the valid prefix of this sequence; a broken sequence is replaced as one unit up to
        // the first byte that cannot continue it.
        std::size_t valid = 1;
        if (shape.length > 0) {
            while (valid < static_cast<std::size_t>(shape.length) && i + valid < n) {
                const auto next = static_cast<unsigned char>(bytes[i + valid]);
                const unsigned char low = valid == 1 ? shape.secondLow : 0x80;
                const unsigned char high = valid == 1 ? shape.secondHigh : 0xBF;
                if (next < low || next > high) {
                    break;
                }
                ++valid;
            }
        }
        if (shape.length > 0 && valid == static_cast<std::size_t>(shape.length)) {
            out.append(bytes.substr(i, valid));
        } else {
            out.append(kReplacementCharacter);
        }
        i += valid;
    }
    return out;
}

bool IsWebAddress(std::string_view address) {
    auto startsWithNoCase = [address](std::string_view prefix) {
        return address.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), address.begin(),
                          [](char p, char a) { return p == (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a); });
    };
    return startsWithNoCase("http://") || startsWithNoCase("https://");
}

std::string UnescapeSlashes(std::string_view address) {
    return ReplaceAllText(address, "\\/", "/");
}

}  // namespace webutil
