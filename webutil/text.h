#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Plain text utilities.
namespace webutil {

// Replaces every occurrence of find, left to right and without overlaps, case-sensitively.
std::string ReplaceAllText(std::string_view text, std::string_view find, std::string_view replacement);

// Replaces every invalid UTF-8 sequence with U+FFFD (one per maximal invalid subpart).
std::string DecodeUtf8(std::string_view bytes);

// The text without the characters of code 32 or below (spaces, line breaks, controls) at either end.
std::string_view Trim(std::string_view text);

// The text with its ASCII capitals in lower case; every other byte as it stands, whatever the locale.
std::string AsciiLowercase(std::string_view text);

// Comparing and finding with the ASCII letters matched regardless of case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
// Where what first occurs in text at or after from; npos when it does not.
std::size_t FindIgnoringCase(std::string_view text, std::string_view what, std::size_t from = 0);

// True for an address whose scheme is http or https.
bool IsWebAddress(std::string_view address);

// The address an extracted text denotes: result pages write some addresses with JSON-escaped slashes
// ("http:\/\/host\/a.jpg"), and every "\/" stands for "/".
std::string UnescapeSlashes(std::string_view address);

}  // namespace webutil
