#include "collect/request_builder.h"

#include <array>
#include <cstdlib>

namespace korvel {

std::string SearchHost() {
    const char* host = std::getenv("KORVEL_SEARCH_HOST");
    return host != nullptr && *host != '\0' ? std::string(host) : std::string("image.baidu.com");
}

namespace {

bool IsKept(unsigned char byte) {
    static constexpr std::string_view kKeptPunctuation = "!$'()*-.@_";
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           kKeptPunctuation.find(static_cast<char>(byte)) != std::string_view::npos;
}

constexpr std::array<int, 5> kPageCounts = {1, 3, 5, 10, 20};

}  // namespace

std::string FormEncode(std::string_view bytes) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative, and the shift below would
        // index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            break;
        }
        if (IsKept(byte)) {
            encoded.push_back(c);
        } else if (byte == ' ') {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            // High half first: "/" is 0x2F and gives "%2F"; the UTF-8 pair C3 A9 gives "%C3%A9".
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

namespace {

std::string PagePrefix(std::string_view host, std::string_view keyword) {
    return "http://" + std::string(host) + "/search/flip?tn=baiduimage&ie=utf-8&word=" + FormEncode(keyword);
}

}  // namespace

std::string BuildPageAddress(std::string_view host, std::string_view keyword, int pageIndex) {
    // The offset is the page index followed by a literal "0": "00", "10", ... "190".
    return PagePrefix(host, keyword) + "&pn=" + std::to_string(pageIndex) + "0";
}

int DepthPageCount(int depthIndex) {
    return depthIndex < 0 || depthIndex >= static_cast<int>(kPageCounts.size())
               ? 0
               : kPageCounts[static_cast<std::size_t>(depthIndex)];
}

std::vector<std::string> BuildPageAddresses(std::string_view host, std::string_view keyword, int depthIndex) {
    if (depthIndex < 0 || depthIndex >= static_cast<int>(kPageCounts.size())) {
        return {};
    }
    if (depthIndex == 0) {
        return {PagePrefix(host, keyword) + "&pn=0"};
    }
    std::vector<std::string> addresses;
    for (int page = 0; page < kPageCounts[static_cast<std::size_t>(depthIndex)]; ++page) {
        addresses.push_back(BuildPageAddress(host, keyword, page));
    }
    return addresses;
}

// pageIndex 2 gives "pn=60", so consecutive pages neither overlap nor leave gaps.
std::string BuildJsonAddress(std::string_view host, std::string_view keyword, int pageIndex) {
    const std::string word = FormEncode(keyword);
    return "http://" + std::string(host) +
           "/search/acjson?tn=resultjson_com&ipn=rj&ct=201326592&fp=result&queryWord=" + word +
           "&cl=2&lm=-1&ie=utf-8&oe=utf-8&st=-1&face=0&istype=2&nc=1&word=" + word +
           "&pn=" + std::to_string(pageIndex * 30) + "&rn=30";
}

}  // namespace korvel
