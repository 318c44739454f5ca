/*
 * Covers the making of search addresses: FormEncode turns a keyword into query text, and
 * BuildPageAddresses puts it into one address per page of the chosen depth. The encoder is tried
 * on single bytes first and on whole keywords after that.
 */
#include "collect/request_builder.h"

#include <gtest/gtest.h>

using korvel::BuildPageAddresses;
using korvel::FormEncode;

TEST(FormEncode, KeepsTheSeventyTwoCharactersAndEncodesEverythingElse) {
    std::string kept;
    std::string encoded;
    // Starts at 1 because a zero byte ends the input, and leaves the space to the next test, as it
    // becomes a plus sign.
    for (int byte = 1; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const std::string result = FormEncode(one);
        if (result == one) {
            kept += one;
        } else if (byte != ' ') {
            // Room for the percent sign, two hexadecimal digits and the terminator: byte 47, the
            // slash, becomes %2F.
            char expected[4];
            std::snprintf(expected, sizeof expected, "%%%02X", byte);
            EXPECT_EQ(result, expected) << byte;
        }
    }
    // Bytes are tried in rising order, so the expected text is in ASCII order.
    EXPECT_EQ(kept, "!$'()*-.0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(kept.size(), 72u);
}

TEST(FormEncode, EncodesKeywords) {
    // Encoding works on UTF-8 bytes, so one Chinese character becomes three escapes: 美 is
    // %E7%BE%8E.
    const std::pair<std::string, std::string> cases[] = {
        {"a b", "a+b"},
        {"a+b", "a%2Bb"},
        {"x/y", "x%2Fy"},
        {"o'k!", "o'k!"},
        {"~,:;=?&#%", "%7E%2C%3A%3B%3D%3F%26%23%25"},
        {"美少女", "%E7%BE%8E%E5%B0%91%E5%A5%B3"},
        {"猫 cat кот\x01../", "%E7%8C%AB+cat+%D0%BA%D0%BE%D1%82%01..%2F"},
        {"a/b&c", "a%2Fb%26c"},
        {std::string(1000, 'k'), std::string(1000, 'k')},
        {"   ", "+++"},
        {"\n", "%0A"},
        {std::string("ab\0cd", 5), "ab"},  // a zero byte ends the input
        {"", ""},
    };
    for (const auto& [keyword, expected] : cases) {
        EXPECT_EQ(FormEncode(keyword), expected) << keyword;
    }
}

TEST(BuildPageAddresses, GivesOnePageAddressPerPageOfTheDepth) {
    const std::string prefix = "http://img.test:81/search/flip?tn=baiduimage&ie=utf-8&word=a+b";
    EXPECT_EQ(BuildPageAddresses("img.test:81", "a b", 0), std::vector<std::string>{prefix + "&pn=0"});

    const std::pair<int, std::size_t> depths[] = {{1, 3}, {2, 5}, {3, 10}, {4, 20}};
    for (const auto& [index, pages] : depths) {
        const auto addresses = BuildPageAddresses("img.test:81", "a b", index);
        ASSERT_EQ(addresses.size(), pages);
        for (std::size_t i = 0; i < pages; ++i) {
            // The offset is the page index with a 0 written behind it: index 19 gives 190, and
            // index 0 gives 00. Depth 0 differs, with a single 0.
            EXPECT_EQ(addresses[i], prefix + "&pn=" + std::to_string(i) + "0");
        }
    }
    EXPECT_EQ(BuildPageAddresses("h", "k", 4).back(),
              "http://h/search/flip?tn=baiduimage&ie=utf-8&word=k&pn=190");
    EXPECT_EQ(BuildPageAddresses("h", "k", 2)[0], "http://h/search/flip?tn=baiduimage&ie=utf-8&word=k&pn=00");
}

TEST(BuildPageAddresses, GivesNoneForAnUnknownDepth) {
    // Depths 0 to 4 are known, so -1 and 5 are the nearest values outside.
    for (int index : {-1, 5, 100}) {
        EXPECT_TRUE(BuildPageAddresses("h", "k", index).empty()) << index;
    }
}
