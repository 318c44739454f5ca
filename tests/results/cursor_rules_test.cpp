/*
 * Sets cursor text and row count against the move or delete plan that must come back. The cursor
 * is a zero-based row number held as text, or "*", which yields no move but makes
 * PlanDeleteCurrent throw.
 */
#include "results/cursor_rules.h"

#include <gtest/gtest.h>

#include "results/whole_number.h"

using korvel::ConversionError;
using korvel::CursorMove;
using korvel::DeleteCurrentPlan;
using Kind = korvel::CursorMove::Kind;

TEST(CursorRules, NextAndPrevious) {
    struct Case {
        const char* cursor;
        int rows;
        CursorMove next;
        CursorMove previous;
    };
    // At either end the move is a notice that keeps the row: 4 of 5 rows stays at 4.
    const Case cases[] = {
        {"*", 5, {}, {}},
        {"3", 5, {Kind::kGoTo, 4}, {Kind::kGoTo, 2}},
        {"4", 5, {Kind::kNoticeLast, 4}, {Kind::kGoTo, 3}},
        {"0", 5, {Kind::kGoTo, 1}, {Kind::kNoticeFirst, 0}},
        {"0", 1, {Kind::kNoticeLast, 0}, {Kind::kNoticeFirst, 0}},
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
    // With row 0 there is no row before it, so the second value is empty and the third is the row
    // count minus 2: 28 for 30 rows, -1 for one. Elsewhere it is the count minus 1.
    EXPECT_EQ(korvel::PlanDeleteCurrent("0", 30), (DeleteCurrentPlan{0, std::nullopt, 28}));
    EXPECT_EQ(korvel::PlanDeleteCurrent("0", 1), (DeleteCurrentPlan{0, std::nullopt, -1}));
    EXPECT_EQ(korvel::PlanDeleteCurrent("29", 30), (DeleteCurrentPlan{29, 28, 29}));
    EXPECT_EQ(korvel::PlanDeleteCurrent("30", 30), std::nullopt);
    EXPECT_EQ(korvel::PlanDeleteCurrent("0", 0), std::nullopt);
    EXPECT_THROW(korvel::PlanDeleteCurrent("*", 30), ConversionError);
}
