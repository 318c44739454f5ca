#include "webutil/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using webutil::DecodeUtf8;
using webutil::ReplaceAllText;

TEST(ReplaceAllText, ReplacesLeftToRightWithoutOverlaps) {
    struct Case {
        std::string text, find, replacement, expected;
    };
    const Case cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"abcabc", "b", "", "acac"},
        {"Aa", "a", "x", "Ax"},  // case-sensitive
        {"xyz", "q", "r", "xyz"},
        {"", "a", "b", ""},
        {"abc", "", "z", "abc"},  // an empty find changes nothing
        {"a,b,,c", ",", "\r\n", "a\r\nb\r\n\r\nc"},
        {"@i@imgmg", "@img", "", "@img"},  // no second scan over the result
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceAllText(c.text, c.find, c.replacement), c.expected) << c.text << " / " << c.find;
    }
}

TEST(UnescapeSlashes, ReadsEveryEscapedSlashAsASlash) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(http:\/\/img.example\/a\/b.jpg)", "http://img.example/a/b.jpg"},
        {R"(https://mixed.example\/a.jpg?x=1,2)", "https://mixed.example/a.jpg?x=1,2"},
        {"http://plain.example/a.jpg", "http://plain.example/a.jpg"},
        {R"(http://a.example/b\c\)", R"(http://a.example/b\c\)"},  // other backslashes stay
    };
    for (const auto& [text, address] : cases) {
        EXPECT_EQ(webutil::UnescapeSlashes(text), address) << text;
    }
}

TEST(DecodeUtf8, KeepsValidTextAndReplacesEachBrokenSequence) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes, expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"美少女", "美少女"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xFF", fffd},
        {"a\x80z", "a" + fffd + "z"},
        {"\xE7\xBE", fffd},                               // truncated at the end: one replacement
        {"\xE7\xBEz", fffd + "z"},                        // truncated before an ASCII byte
        {"\xC0\xAF", fffd + fffd},                        // overlong form
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeUtf8(c.bytes), c.expected);
    }
}

TEST(IsWebAddress, AcceptsOnlyHttpAndHttps) {
    EXPECT_TRUE(webutil::IsWebAddress("http://a/b"));
    EXPECT_TRUE(webutil::IsWebAddress("HTTPS://a/b"));
    EXPECT_FALSE(webutil::IsWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(webutil::IsWebAddress("ftp://a/b"));
    EXPECT_FALSE(webutil::IsWebAddress("http:/a"));
    EXPECT_FALSE(webutil::IsWebAddress(""));
}
