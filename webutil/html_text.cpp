/*
 * Turns HTML fragments into plain UTF-8 text. Decoding is a single pass whose output is not read
 * again, so "&amp;lt;" gives "&lt;" and not "<". Tags are cut from the source before the text
 * between them is decoded, so "&lt;b&gt;" survives as a literal "<b>".
 */
#include "webutil/html_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "webutil/utf8.h"

namespace webutil {

namespace {

struct NamedReference {
    std::string_view name;
    char32_t code;
};
constexpr std::array<NamedReference, 6> kNamed = {{
    {"amp", U'&'},
    {"lt", U'<'},
    {"gt", U'>'},
    {"quot", U'"'},
    {"apos", U'\''},
    {"nbsp", U'\u00A0'},
}};

// Reads the reference after the "&" at text[at]: its character and length, or length 0 when it is none.
std::pair<char32_t, std::size_t> ReadReference(std::string_view text, std::size_t at) {
    const std::size_t start = at + 1;
    if (start < text.size() && text[start] == '#') {
        std::size_t digitsAt = start + 1;
        const bool hex = digitsAt < text.size() && (text[digitsAt] == 'x' || text[digitsAt] == 'X');
        if (hex) {
            ++digitsAt;
        }
        std::size_t end = digitsAt;
        unsigned long value = 0;
        // The casts matter: bytes above 0x7F may be negative as char, which the cctype functions
        // do not accept.
        while (end < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[end]))
                                         : std::isdigit(static_cast<unsigned char>(text[end])))) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[end])));
            // Capping at 0x110000, one past the last code point, keeps a long run of digits from
            // wrapping round to a valid character.
            value = std::min(
                value * (hex ? 16 : 10) + static_cast<unsigned long>(c <= '9' ? c - '0' : c - 'a' + 10),
                0x110000ul);
            ++end;
        }
        if (end == digitsAt) {
            return {0, 0};
        }
        if (end < text.size() && text[end] == ';') {
            ++end;
        }
        const bool valid = value != 0 && value < 0x110000 && (value < 0xD800 || value > 0xDFFF);
        // Zero, surrogates and capped values become U+FFFD. The length counts from the "&":
        // "&#215;" gives 6.
        return {valid ? static_cast<char32_t>(value) : U'\uFFFD', end - at};
    }
    for (const NamedReference& named : kNamed) {
        const std::string_view rest = text.substr(start);
        // The strict size comparison guarantees a byte after the name, so reading the ";" stays in
        // range. Names match case-sensitively.
        if (rest.size() > named.name.size() && rest.substr(0, named.name.size()) == named.name &&
            rest[named.name.size()] == ';') {
            return {named.code, named.name.size() + 2};
        }
    }
    return {0, 0};
}

// Appends text[from, to) with its references decoded.
void AppendDecoded(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '&') {
            if (const auto [code, length] = ReadReference(text, at); length > 0) {
                AppendUtf8(out, code);
                at += length;
                continue;
            }
        }
        // Length 0 lands here too: the "&" is copied alone and scanning resumes at the next byte.
        out.push_back(text[at]);
        ++at;
    }
}

bool IsWhiteSpace(char32_t code) {
    return code == U' ' || (code >= U'\t' && code <= U'\r') || code == U'\u0085' || code == U'\u00A0' ||
           code == U'\u1680' || (code >= U'\u2000' && code <= U'\u200A') || code == U'\u2028' ||
           code == U'\u2029' || code == U'\u202F' || code == U'\u205F' || code == U'\u3000';
}

}  // namespace

std::string DecodeCharacterReferences(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    AppendDecoded(decoded, text);
    return decoded;
}

std::string PlainTextOfHtml(std::string_view html) {
    std::string plain;
    plain.reserve(html.size());
    for (std::size_t at = 0; at < html.size();) {
        const std::size_t open = std::min(html.find('<', at), html.size());
        // Each stretch between tags is decoded by itself, so a reference split by a tag is not
        // joined. A removed tag leaves no space: "a<br>b" gives "ab".
        AppendDecoded(plain, html.substr(at, open - at));
        if (open == html.size()) {
            break;
        }
        const std::size_t close = html.find('>', open);
        if (close == std::string_view::npos) {
            break;  // an unclosed tag to the end
        }
        at = close + 1;
    }
    return plain;
}

std::string SingleLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    bool spaceDue = false;
    while (!text.empty()) {
        const Utf8Character character = ReadUtf8(text);
        if (IsWhiteSpace(character.code)) {
            // White space is only noted here and written before the next visible character, so
            // none leads or trails: " a \n b " gives "a b".
            spaceDue = !line.empty();
        } else {
            if (spaceDue) {
                line.push_back(' ');
                spaceDue = false;
            }
            if (character.valid) {
                line.append(text.substr(0, character.length));
            } else {
                AppendUtf8(line, character.code);
            }
        }
        // The loop ends only if ReadUtf8 reports a length of at least one, for invalid bytes too.
        text.remove_prefix(character.length);
    }
    return line;
}

}  // namespace webutil
