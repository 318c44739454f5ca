/*
 * Checks which rows count as repeats and the exact bytes of the exported CSV, byte order mark
 * included.
 */
#include "results/list_rules.h"

#include <gtest/gtest.h>

TEST(DuplicateRows, NamesEveryRowWhoseAddressAnEarlierRowHas) {
    const auto row = [](const char* address) {
        return korvel::ResultRow{"1-1", address, "1", "1", korvel::RowStatus::kNone};
    };
    const std::vector<korvel::ResultRow> rows = {
        row("http://a/1.jpg"),
        row("http://a/2.jpg"),
        row("http://a/1.jpg"),
        row("http:\\/\\/a\\/2.jpg"),  // the same address, JSON-escaped
        row("http://a/1.JPG"),        // case matters
        row("http://a/1.jpg"),
        row(""),
        row(""),
    };
    // Rows 2 and 5 repeat row 0, row 3 repeats row 1 once its \/ is read as /, and row 7 repeats
    // the empty address of row 6. The first of each stays out of the list.
    EXPECT_EQ(korvel::DuplicateRows(rows), (std::vector<int>{2, 3, 5, 7}));
    EXPECT_TRUE(korvel::DuplicateRows({}).empty());
    EXPECT_EQ(korvel::DuplicatesRemovedLine(4, 4), "删除重复 4 条，剩余 4 条！");
}

TEST(ListCsv, HasTheMarkTheHeaderAndQuotesAsRfc4180Asks) {
    const std::vector<korvel::ResultRow> rows = {
        {"1-1",
         "http://a/b.jpg",
         "500",
         "375",
         korvel::RowStatus::kOk,
         {.sourcePage = "http://s/p.html", .title = "猫, \"狗\""}},
        {"1-2",
         "http://r/u?size=f9999,10000&sec=1",
         "6\"4",
         "1\r\n2",
         korvel::RowStatus::kFailed,
         {},
         "无法写入：No space, \"left\""},
    };
    // Only fields with a comma, a quote or a line break are quoted, and quotes inside are doubled,
    // so 6"4 becomes "6""4". A row without a reason still ends in a comma, which keeps eight
    // columns.
    EXPECT_EQ(korvel::BuildListCsv(rows),
              "\xEF\xBB\xBF"
              "ID,图片,宽度,高度,下载,来源页,标题,原因\r\n"
              "1-1,http://a/b.jpg,500,375,OK,http://s/p.html,\"猫, \"\"狗\"\"\",\r\n"
              "1-2,\"http://r/u?size=f9999,10000&sec=1\",\"6\"\"4\",\"1\r\n2\",失败,,,\"无法写入：No space, "
              "\"\"left\"\"\"\r\n");
    EXPECT_EQ(korvel::BuildListCsv({}), "\xEF\xBB\xBFID,图片,宽度,高度,下载,来源页,标题,原因\r\n");
}
