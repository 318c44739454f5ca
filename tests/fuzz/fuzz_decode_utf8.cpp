// DecodeUtf8 must always give well-formed UTF-8, and give back a well-formed input unchanged. Validity is
// judged here by decoding each code point and checking its value, not by the lead-byte table the
// decoder uses.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webutil/text.h"

namespace {

bool IsWellFormed(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < static_cast<std::size_t>(length)) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3Fu);
        }
        // The shortest form only, no surrogate halves, nothing beyond U+10FFFF.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
            return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string output = webutil::DecodeUtf8(input);
    if (!IsWellFormed(output)) {
        std::abort();
    }
    if (IsWellFormed(input) && output != input) {
        std::abort();
    }
    // Each input byte yields at most one replacement character (three bytes).
    if (output.size() > 3 * input.size()) {
        std::abort();
    }
    return 0;
}
