#pragma once

#include <string>
#include <string_view>

// Plain text utilities.
namespace webutil {

// Replaces every occurrence of find, left to right and without overlaps, case-sensitively.
std::string ReplaceAllText(std::string_view text, std::string_view find, std::string_view replacement);

// Replaces every invalid UTF-8 sequence with U+FFFD (one per maximal invalid subpart).
std::string DecodeUtf8(std::string_view bytes);

// True for an address whose scheme is http or https.
bool IsWebAddress(std::string_view address);

// The address an extracted text denotes: result pages write some addresses with JSON-escaped slashes
// ("http:\/\/host\/a.jpg"), and every "\/" stands for "/".
std::string UnescapeSlashes(std::string_view address);

}  // namespace webutil
