#pragma once

#include <string>
#include <string_view>

namespace korvel {

// The service writes some addresses in an encoded form that no client can fetch: "ippr_z2C$qAzdH3FAzdH3F"
// for "http://". Three tokens stand for ':', '.' and '/', and letters and digits are substituted.

// True for a text in the encoded form: one that starts with the encoded "http:".
bool IsEncodedAddress(std::string_view text);

// The address an encoded text stands for; any other text comes back unchanged.
std::string DecodeAddress(std::string_view text);

}  // namespace korvel
