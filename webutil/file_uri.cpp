/*
 * Copies the bytes KeptAsIs allows and escapes the rest one at a time, so a multi-byte character
 * becomes several escapes.
 */
#include "webutil/file_uri.h"

#include <string_view>

namespace webutil {

namespace {

bool KeptAsIs(unsigned char c) {
    constexpr std::string_view kMarks = "/!$&'()*+,-.:=@_~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string FileUri(const std::filesystem::path& absolute) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : absolute.native()) {
        // Unsigned, so that bytes from 0x80 up still give a kHex index of 0 to 15: 0xC3 becomes
        // %C3.
        const auto byte = static_cast<unsigned char>(c);
        if (KeptAsIs(byte)) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        }
    }
    return uri;
}

}  // namespace webutil
