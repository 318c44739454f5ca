/*
 * Checks that a JSON answer is read into the same parallel lists of addresses, widths, heights and
 * sources as a result page. A loosely laid out answer is first checked against the fixture's
 * entries, then serves as the measure for the compact one, read both by ReadJsonAnswer and by
 * ExtractEntries. The second test feeds in faulty or incomplete answers and expects whatever their
 * records still hold.
 */
#include "collect/json_answer.h"

#include <gtest/gtest.h>

#include "collect/page_extractor.h"
#include "tests/support/result_page.h"

namespace {

using korvel::PageEntries;
using korvel::ReadJsonAnswer;

// Widths run from 601 to 630 and heights from 401 to 430, so no two records share a size and no
// width equals a height. A value taken from the wrong record or the wrong list would show.
std::vector<korvel::test::FixtureEntry> ThirtyEntries() {
    std::vector<korvel::test::FixtureEntry> entries;
    for (int i = 1; i <= 30; ++i) {
        entries.push_back({"http://pictures/" + std::to_string(i) + ".jpg", std::to_string(600 + i),
                           std::to_string(400 + i)});
    }
    return entries;
}

TEST(JsonAnswerTest, LayoutKeyOrderAndNestedRecordsDoNotChangeTheRows) {
    const auto entries = ThirtyEntries();
    const std::string compact = korvel::test::MakeJsonAnswer(entries);
    const PageEntries loose = ReadJsonAnswer(korvel::test::MakeLooseJsonAnswer(entries));
    // The loop below indexes the lists up to 29, so the test has to stop here when the count is
    // wrong.
    ASSERT_EQ(loose.EntryCount(), 30u);
    for (std::size_t i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loose.addresses[i], entries[i].address);
        EXPECT_EQ(loose.widths[i], entries[i].width);
        EXPECT_EQ(loose.heights[i], entries[i].height);
        EXPECT_EQ(loose.sources[i].sourcePage,
                  "http://www.example.com/pages/" + std::to_string(i + 1) + ".html");
        EXPECT_EQ(loose.sources[i].title, "猫的 '日常' 图片 " + std::to_string(i + 1));
        EXPECT_EQ(loose.sources[i].thumbAddress,
                  "http://copies/copy/" + std::to_string(i + 1) + "-thumb.jpg");
    }
    // The compact answer the service writes today reads the same, and as the line cutter reads it.
    const PageEntries tight = ReadJsonAnswer(compact);
    const PageEntries cut = korvel::ExtractEntries(compact);
    for (const PageEntries* other : {&tight, &cut}) {
        EXPECT_EQ(other->addresses, loose.addresses);
        EXPECT_EQ(other->widths, loose.widths);
        EXPECT_EQ(other->heights, loose.heights);
        EXPECT_EQ(other->sources, loose.sources);
    }
}

TEST(JsonAnswerTest, OddAnswersGiveWhatTheirRecordsHold) {
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> addresses;
        std::vector<std::string> widths;
        std::vector<std::string> heights;
    };
    const Case cases[] = {
        {"not JSON", "<html>busy</html>", {}, {}, {}},
        {"no data", R"({"antiFlag":1})", {}, {}, {}},
        {"data not a list", R"({"data":{"objURL":"http://a/1.jpg","width":1,"height":2}})", {}, {}, {}},
        {"a record without objURL is passed over",
         R"({"data":[{"width":5,"height":6},{"objURL":"http://a/1.jpg","width":1,"height":2},{}]})",
         {"http://a/1.jpg"},
         {"1"},
         {"2"}},
        // As on a result page, the list without the value stops there, and the pass ends at that entry.
        {"a record without a height",
         R"({"data":[{"objURL":"http://a/1.jpg","width":1,"height":2},{"objURL":"http://a/2.jpg","width":3},)"
         R"({"objURL":"http://a/3.jpg","width":5,"height":6}]})",
         {"http://a/1.jpg", "http://a/2.jpg", "http://a/3.jpg"},
         {"1", "3", "5"},
         {"2"}},
        {"widths as text and as fractions",
         R"({"data":[{"objURL":"http://a/1.jpg","width":"640","height":480.5}]})",
         {"http://a/1.jpg"},
         {"640"},
         {"480.5"}},
        {"cut short: the records read before the fault",
         R"({"data":[{"objURL":"http://a/1.jpg","width":1,"height":2},{"objURL":"http://a/2.jp)",
         {"http://a/1.jpg"},
         {"1"},
         {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are not reported: text that is not JSON gives empty lists, the same as an answer
        // without records.
        const PageEntries entries = ReadJsonAnswer(c.answer);
        EXPECT_EQ(entries.addresses, c.addresses);
        EXPECT_EQ(entries.widths, c.widths);
        // Once a height is missing, later ones are left out as well. The third record's 6 would
        // otherwise land at index 1 and pass for the height of the second.
        EXPECT_EQ(entries.heights, c.heights);
        // Sources keep step with the addresses even where the heights fall short, so an index into
        // one fits the other.
        EXPECT_EQ(entries.sources.size(), c.addresses.size());
    }
}

}  // namespace
