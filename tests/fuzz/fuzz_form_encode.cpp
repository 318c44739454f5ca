// FormEncode: the output holds only kept characters, "+" and "%XX" with uppercase hex, and decodes back
// to the input up to its first zero byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "collect/request_builder.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;  // lowercase or anything else is wrong
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string encoded = korvel::FormEncode(input);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            decoded.push_back(' ');
        } else if (c == '%') {
            if (i + 2 >= encoded.size()) {
                std::abort();  // a cut-off escape
            }
            const int high = HexValue(encoded[i + 1]);
            const int low = HexValue(encoded[i + 2]);
            if (high < 0 || low < 0) {
                std::abort();
            }
            const char byte = static_cast<char>(high * 16 + low);
            if (korvel::FormEncode(std::string(1, byte)) == std::string(1, byte) || byte == ' ') {
                std::abort();  // a kept character or a space must not be escaped
            }
            decoded.push_back(byte);
            i += 2;
        } else {
            if (korvel::FormEncode(std::string(1, c)) != std::string(1, c)) {
                std::abort();  // an unkept character passed through
            }
            decoded.push_back(c);
        }
    }
    if (decoded != input.substr(0, input.find('\0'))) {
        std::abort();
    }
    return 0;
}
