/*
 * Checks the text and UTF-8 helpers, mostly through tables of input and expected result. The tests
 * share no state and can run in any order. The tables for DecodeUtf8 and ReadUtf8 rest on the same
 * rule for broken bytes: the length ReadUtf8 gives for a broken start is the stretch that
 * DecodeUtf8 turns into one replacement character.
 */
#include "webutil/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "webutil/utf8.h"

using webutil::DecodeUtf8;
using webutil::ReplaceAllText;

TEST(ReplaceAllText, ReplacesLeftToRightWithoutOverlaps) {
    struct Case {
        std::string text, find, replacement, expected;
    };
    // In "aaa" the match at 0 uses up two letters and the last has no partner, giving "ba"; a scan
    // from the right would give "ab". In "@i@imgmg" the match at 2 is removed, and the remaining
    // "@i" and "mg" join into a new "@img" that must stay.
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
    // Raw literals keep the backslashes as written. The last row ends in a lone backslash, so
    // looking for the slash after it must not run past the end.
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
    // The UTF-8 bytes of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes, expected;
    };
    // The row with a zero byte passes its length, as a string built from the bare literal would
    // end at the zero. E7 BE is a proper start of a three-byte character and counts once, while C0
    // can start none, so C0 and AF are replaced separately. A0 may not follow ED, so those three
    // bytes give three replacements.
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

// The scheme is matched whatever its case, and both slashes are required.
TEST(IsWebAddress, AcceptsOnlyHttpAndHttps) {
    EXPECT_TRUE(webutil::IsWebAddress("http://a/b"));
    EXPECT_TRUE(webutil::IsWebAddress("HTTPS://a/b"));
    EXPECT_FALSE(webutil::IsWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(webutil::IsWebAddress("ftp://a/b"));
    EXPECT_FALSE(webutil::IsWebAddress("http:/a"));
    EXPECT_FALSE(webutil::IsWebAddress(""));
}

namespace {

TEST(Utf8, ReadsOneCharacterOrTheBrokenStartOfOne) {
    struct Case {
        std::string text;
        char32_t code;
        std::size_t length;
        bool valid;
    };
    // Only the first character is read, and length says how far to step to reach the next. For
    // example, E7 8C AB gives 0x7000 + 0x300 + 0x2B = 0x732B with length 3. The valid flag is
    // needed because a text that really contains U+FFFD yields the same code as a broken one.
    const Case cases[] = {
        {"a猫", U'a', 1, true},
        {"é", 0xE9, 2, true},
        {"猫a", 0x732B, 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"\xC2\x85", 0x85, 2, true},
        {"\xC0\x80", 0xFFFD, 1, false},          // an overlong form
        {"\xED\xA0\x80", 0xFFFD, 1, false},      // a surrogate
        {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // past U+10FFFF
        {"\xE7\x8C", 0xFFFD, 2, false},          // cut short: the broken start counts once
        {"\xE7\x8Cz", 0xFFFD, 2, false},
        {"\x80", 0xFFFD, 1, false},
    };
    for (const Case& c : cases) {
        const webutil::Utf8Character read = webutil::ReadUtf8(c.text);
        EXPECT_EQ(read.code, c.code) << c.text;
        EXPECT_EQ(read.length, c.length) << c.text;
        EXPECT_EQ(read.valid, c.valid) << c.text;
    }
}

TEST(Utf8, WritesScalarValuesAndReplacesTheRest) {
    // 0xD800 is a surrogate and 0x110000 lies one past the last code point, so neither has a UTF-8
    // form; 0x10FFFF is the highest that does.
    const std::pair<char32_t, std::string> cases[] = {
        {U'a', "a"},
        {0xE9, "é"},
        {0x732B, "猫"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\uFFFD"},
        {0x110000, "\uFFFD"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [code, text] : cases) {
        // The string starts non-empty to show that AppendUtf8 adds to the text and does not
        // replace it.
        std::string written = "x";
        webutil::AppendUtf8(written, code);
        // The cast is needed because C++20 deletes stream output of char32_t to a narrow stream.
        EXPECT_EQ(written, "x" + text) << static_cast<unsigned>(code);
    }
}

TEST(Utf8, CutsOnlyBetweenCharacters) {
    const std::string text = "a猫b";  // 1 + 3 + 1 bytes
    // The middle character fills bytes 1 to 3, so limits of 2 and 3 fall inside it and move back
    // to 1, while 4 lies just behind it. A limit beyond the text gives its size, 5.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1},
                                                         {4, 4}, {5, 5}, {9, 5}};
    for (const auto& [maxBytes, cut] : cases) {
        EXPECT_EQ(webutil::Utf8CutAt(text, maxBytes), cut) << maxBytes;
    }
}

TEST(TextHelpers, TrimAndFindIgnoringCase) {
    // Control characters are trimmed along with spaces, but only at the ends; the space between a
    // and b stays.
    EXPECT_EQ(webutil::Trim(" \t\r\n\x01 a b \x1F "), "a b");
    // 0x7F is not trimmed, although it is a control character too.
    EXPECT_EQ(webutil::Trim(" \x7F"), "\x7F");
    EXPECT_EQ(webutil::FindIgnoringCase("<HTML><Title>x</TITLE>", "<title"), 6u);
    // The search starts behind the only match, and the closing tag does not count because of its
    // slash.
    EXPECT_EQ(webutil::FindIgnoringCase("<title>x</title>", "<title", 1), std::string_view::npos);
    EXPECT_EQ(webutil::FindIgnoringCase("ab", "abc"), std::string_view::npos);
    EXPECT_TRUE(webutil::EqualsIgnoringCase("WapPass.Baidu.COM", "wappass.baidu.com"));
    EXPECT_FALSE(webutil::EqualsIgnoringCase("wappass", "wappas"));
    EXPECT_TRUE(webutil::StartsWithIgnoringCase("HTTPS://x", "https://"));
    EXPECT_FALSE(webutil::StartsWithIgnoringCase("http", "https://"));
}

}  // namespace
