/*
 * Checks how a text of keywords becomes a list and how two lists are merged. ReadKeywordList
 * returns either the keywords or a KeywordLineProblem, so the tests ask which alternative is held
 * before they take it out.
 */
#include "cli/keyword_list.h"

#include <gtest/gtest.h>

namespace {

using Keywords = std::vector<std::string>;

TEST(KeywordList, ReadsOneKeywordALineSkippingCommentsBlanksAndRepeats) {
    const std::pair<std::string, Keywords> cases[] = {
        {"猫\n狗\n", {"猫", "狗"}},
        {"猫\r\n狗", {"猫", "狗"}},  // CRLF, and no line break at the end
        {"# animals\n\n  猫 \n\t\n#狗\n风景", {"猫", "风景"}},
        {"猫\n狗\n猫\n  狗\n", {"猫", "狗"}},
        {"a b\n", {"a b"}},  // white space inside a keyword stays
        {"", {}},
        {"\n# nothing\n", {}},
    };
    for (const auto& [text, keywords] : cases) {
        SCOPED_TRACE(text);
        const auto read = korvel::ReadKeywordList(text);
        ASSERT_TRUE(std::holds_alternative<Keywords>(read));
        EXPECT_EQ(std::get<Keywords>(read), keywords);
    }
}

TEST(KeywordList, ALineThatCannotBeAKeywordIsNamedByItsNumber) {
    const std::pair<std::string, int> cases[] = {
        {"猫\n\xE7\x8C\n狗\n", 2},                   // cut inside a character
        {"# ok\n\n\xFF\xFE cat\n", 3},               // not UTF-8 at all
        {"猫\n" + std::string(256, 'a') + "\n", 2},  // too long for a folder name
    };
    for (const auto& [text, line] : cases) {
        const auto read = korvel::ReadKeywordList(text);
        ASSERT_TRUE(std::holds_alternative<korvel::KeywordLineProblem>(read)) << line;
        // Skipped lines count as well: in the second case a comment and an empty line come before
        // the bad one, so its number is 3, counted from 1.
        EXPECT_EQ(std::get<korvel::KeywordLineProblem>(read).line, line);
    }
    // 255 letters are still accepted and the 256 above are not, which pins the limit from both
    // sides.
    EXPECT_TRUE(std::holds_alternative<Keywords>(korvel::ReadKeywordList(std::string(255, 'a'))));
}

TEST(KeywordList, TheCommandLinesKeywordsComeFirstEachOnce) {
    EXPECT_EQ(korvel::JoinKeywords({"猫", "狗"}, {"风景", "猫", "海"}), (Keywords{"猫", "狗", "风景", "海"}));
    EXPECT_EQ(korvel::JoinKeywords({}, {"猫"}), Keywords{"猫"});
}

}  // namespace
