#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Walking and writing UTF-8 text.
namespace webutil {

// The character at the start of a text.
struct Utf8Character {
    char32_t code = 0;  // U+FFFD when not valid
    // The bytes it takes: a whole valid sequence, or else the longest start of one that could still have
    // been valid (at least one byte), so that each broken sequence counts once.
    std::size_t length = 0;
    bool valid = false;
};

// Reads the character at the start of text, which must not be empty. Overlong forms, surrogates and codes
// past U+10FFFF are not valid.
Utf8Character ReadUtf8(std::string_view text);

// Appends code in UTF-8; a code that is no Unicode scalar value (a surrogate, past U+10FFFF) appends
// U+FFFD instead.
void AppendUtf8(std::string& text, char32_t code);

// The largest length of at most maxBytes at which text can be cut without cutting a character in two.
std::size_t Utf8CutAt(std::string_view text, std::size_t maxBytes);

}  // namespace webutil
