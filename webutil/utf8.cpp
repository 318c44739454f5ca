/*
 * Decodes, encodes and cuts UTF-8 one character at a time, keeping no state between calls. Reading
 * looks up what the lead byte allows, then takes continuation bytes until the sequence is whole or
 * broken; writing and cutting work on the bits directly and do not use that table.
 */
#include "webutil/utf8.h"

namespace webutil {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A sequence's length and the range its second byte may take, by lead byte; later bytes are always
// 80..BF. A length of 0 marks a byte that cannot start a sequence.
struct SequenceShape {
    std::size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

// ED must be tested before the E1..EF range that contains it, or encoded surrogates would pass.
// C0, C1 and F5..FF fall through to length 0.
SequenceShape ShapeOf(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (lead == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (lead == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

}  // namespace

Utf8Character ReadUtf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    const SequenceShape shape = ShapeOf(lead);
    if (shape.length == 0) {
        return {kReplacement, 1, false};
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC
    // gives 0x2, then 0x82, then 0x20AC.
    char32_t code = lead & (0x7F >> shape.length);
    std::size_t length = 1;
    while (length < shape.length && length < text.size()) {
        const auto next = static_cast<unsigned char>(text[length]);
        const unsigned char low = length == 1 ? shape.secondLow : 0x80;
        const unsigned char high = length == 1 ? shape.secondHigh : 0xBF;
        // The offending byte is not counted, so a caller advancing by length reads it next: E2 41
        // yields a length of 1, then 'A'.
        if (next < low || next > high) {
            break;
        }
        code = (code << 6) | (next & 0x3F);
        ++length;
    }
    if (length < shape.length) {
        return {kReplacement, length, false};
    }
    return {code, length, true};
}

void AppendUtf8(std::string& text, char32_t code) {
    // Replacing first sends bad codes through the three-byte branch, as EF BF BD.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = kReplacement;
    }
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (code >> 18)));
        text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::size_t Utf8CutAt(std::string_view text, std::size_t maxBytes) {
    if (maxBytes >= text.size()) {
        return text.size();
    }
    std::size_t cut = maxBytes;
    // text[cut] is the first byte left out; while it is a continuation byte, the cut would split a
    // character. For 61 E2 82 AC and maxBytes 3, cut goes from 3 to 1.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

}  // namespace webutil
