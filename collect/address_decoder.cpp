#include "collect/address_decoder.h"

#include <array>

#include "webutil/text.h"

namespace korvel {

namespace {

constexpr std::string_view kEncodedHttp = "ippr_z2C$q";

// Each character of the first alphabet stands for the one at the same place in the second.
constexpr std::string_view kEncodedAlphabet = "0123456789abcdefghijklmnopqrstuvw";
constexpr std::string_view kPlainAlphabet = "7dgjmoru140852vsnkheb963wtqplifca";

constexpr std::array<char, 256> kSubstitutes = [] {
    std::array<char, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = static_cast<char>(c);
    }
    for (std::size_t i = 0; i < kEncodedAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kEncodedAlphabet[i])] = kPlainAlphabet[i];
    }
    return table;
}();

}  // namespace

bool IsEncodedAddress(std::string_view text) {
    return text.starts_with(kEncodedHttp);
}

std::string DecodeAddress(std::string_view text) {
    if (!IsEncodedAddress(text)) {
        return std::string(text);
    }
    std::string address = webutil::ReplaceAllText(text, "_z2C$q", ":");
    address = webutil::ReplaceAllText(address, "_z&e3B", ".");
    address = webutil::ReplaceAllText(address, "AzdH3F", "/");
    for (char& c : address) {
        c = kSubstitutes[static_cast<unsigned char>(c)];
    }
    return address;
}

}  // namespace korvel
