#include "results/list_rules.h"

#include <gtest/gtest.h>

#include "results/cursor_rules.h"
#include "results/size_figure.h"
#include "results/whole_number.h"
#include "results/worker_guard.h"

using korvel::ConversionError;
using korvel::CursorMove;
using korvel::DeleteCurrentPlan;
using Kind = korvel::CursorMove::Kind;

TEST(WholeNumber, ParsesDecimalWholeNumbers) {
    const std::pair<const char*, int> cases[] = {
        {"500", 500}, {"0", 0}, {"-1", -1}, {"+7", 7}, {"  42", 42}, {"2147483647", 2147483647},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(korvel::ParseWholeNumber(text), value) << text;
    }
}

TEST(WholeNumber, RejectsEverythingElseNamingTheText) {
    for (const char* text : {"abc", "", "*", "12px", "1.5", "42 ", "+-3", "--3", "2147483648", "0x10"}) {
        try {
            korvel::ParseWholeNumber(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(SizeFigure, FollowsTheEventTable) {
    using korvel::SizeEvent;
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::PageAdded, 30), 29);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::PageAdded, 0), -1);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::FilterRan, 0), -1);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::DeletedFirstRow, 29), 28);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::DeletedOtherRow, 29), 29);
}

TEST(CursorRules, NextAndPrevious) {
    struct Case {
        const char* cursor;
        int rows;
        CursorMove next;
        CursorMove previous;
    };
    const Case cases[] = {
        {"*", 5, {}, {}},
        {"3", 5, {Kind::GoTo, 4}, {Kind::GoTo, 2}},
        {"4", 5, {Kind::NoticeLast, 4}, {Kind::GoTo, 3}},
        {"0", 5, {Kind::GoTo, 1}, {Kind::NoticeFirst, 0}},
        {"0", 1, {Kind::NoticeLast, 0}, {Kind::NoticeFirst, 0}},
        // The cursor names a row that is gone: nothing happens.
        {"5", 5, {}, {}},
        {"0", 0, {}, {}},
        {"7", 3, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korvel::NextMove(c.cursor, c.rows), c.next) << c.cursor << " of " << c.rows;
        EXPECT_EQ(korvel::PreviousMove(c.cursor, c.rows), c.previous) << c.cursor << " of " << c.rows;
    }
}

TEST(CursorRules, DeleteCurrent) {
    EXPECT_EQ(korvel::PlanDeleteCurrent("5", 30), (DeleteCurrentPlan{5, 4, 29}));
    EXPECT_EQ(korvel::PlanDeleteCurrent("0", 30), (DeleteCurrentPlan{0, std::nullopt, 28}));
    EXPECT_EQ(korvel::PlanDeleteCurrent("0", 1), (DeleteCurrentPlan{0, std::nullopt, -1}));
    EXPECT_EQ(korvel::PlanDeleteCurrent("29", 30), (DeleteCurrentPlan{29, 28, 29}));
    EXPECT_EQ(korvel::PlanDeleteCurrent("30", 30), std::nullopt);
    EXPECT_EQ(korvel::PlanDeleteCurrent("0", 0), std::nullopt);
    EXPECT_THROW(korvel::PlanDeleteCurrent("*", 30), ConversionError);
}

TEST(DuplicateRows, NamesEveryRowWhoseAddressAnEarlierRowHas) {
    const auto row = [](const char* address) { return korvel::ResultRow{"1-1", address, "1", "1", "-"}; };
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
         "OK",
         {.sourcePage = "http://s/p.html", .title = "猫, \"狗\""}},
        {"1-2", "http://r/u?size=f9999,10000&sec=1", "6\"4", "1\r\n2", "失败"},
    };
    EXPECT_EQ(korvel::BuildListCsv(rows),
              "\xEF\xBB\xBF"
              "ID,图片,宽度,高度,下载,来源页,标题\r\n"
              "1-1,http://a/b.jpg,500,375,OK,http://s/p.html,\"猫, \"\"狗\"\"\"\r\n"
              "1-2,\"http://r/u?size=f9999,10000&sec=1\",\"6\"\"4\",\"1\r\n2\",失败,,\r\n");
    EXPECT_EQ(korvel::BuildListCsv({}), "\xEF\xBB\xBFID,图片,宽度,高度,下载,来源页,标题\r\n");
}

TEST(RunGuarded, AnEscapedErrorEndsTheWorkerAndIsToldWithItsName) {
    testing::internal::CaptureStderr();
    korvel::RunGuarded("zhidao", [] { throw std::runtime_error("window call failed"); });
    korvel::RunGuarded("xiazai", [] { throw 42; });
    bool ran = false;
    korvel::RunGuarded("qingli", [&] { ran = true; });
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ran);
    EXPECT_EQ(told,
              "korvel: worker zhidao ended by an error: window call failed\n"
              "korvel: worker xiazai ended by an unknown error\n");
}
