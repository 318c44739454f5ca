/*
 * Fixes what webutil's address helpers return for complete addresses and for strings that are
 * none. HostOf and OriginOf run through tables that print the failing address, and the percent
 * coding is checked in both directions.
 */
#include "webutil/address.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// User info, port, path, query and fragment fall away, but the host keeps its capitals and an IPv6
// host its brackets. Without a scheme the result is empty.
TEST(HostOf, ReadsTheHostAsLibcurlDoes) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://wappass.baidu.com/static", "wappass.baidu.com"},
        {"https://user:pw@Image.Baidu.com:8443/x?y#z", "Image.Baidu.com"},
        {"http://wappass.baidu.com#frag", "wappass.baidu.com"},
        {"http://[::1]:80/", "[::1]"},
        {"ftp://files.example/a", "files.example"},
        {"/static/captcha/", ""},
        {"not an address", ""},
    };
    for (const auto& [address, host] : cases) {
        EXPECT_EQ(webutil::HostOf(address), host) << address;
    }
}

// The port is spelled out even when the address leaves it to the scheme. The scheme is lowered and
// the host is not; unlike HostOf, a string that is no address comes back unchanged.
TEST(OriginOf, NamesSchemeHostAndPort) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://a.example/x.jpg", "http://a.example:80"},
        {"https://a.example/x.jpg", "https://a.example:443"},
        {"http://a.example:8080/x.jpg?y=1", "http://a.example:8080"},
        {"HTTP://A.example/x", "http://A.example:80"},
        {"not an address", "not an address"},
    };
    for (const auto& [address, origin] : cases) {
        EXPECT_EQ(webutil::OriginOf(address), origin) << address;
    }
}

TEST(PercentEncoded, KeepsOnlyUnreservedBytesAndDecodesBackWhole) {
    // The %41 must have its own percent sign encoded, or decoding would give A and not the
    // original text.
    const std::string address = "http://h.example:8/a b/\u56fe?x=1&y=%41#f,g";
    const std::string encoded = webutil::PercentEncoded(address);
    EXPECT_EQ(
        encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
        std::string::npos)
        << encoded;
    EXPECT_EQ(webutil::PercentEncoded("a/b:c?d"), "a%2Fb%3Ac%3Fd");
    EXPECT_EQ(webutil::PercentDecoded(encoded), address);
    EXPECT_EQ(webutil::PercentDecoded("%E5%9B%BE%2f"), "\xE5\x9B\xBE/");
}

}  // namespace
