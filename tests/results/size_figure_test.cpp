/*
 * Checks that SizeFigure gives the number passed less one, so 0 becomes -1, except that deleting a
 * row other than the first leaves 29.
 */
#include "results/size_figure.h"

#include <gtest/gtest.h>

TEST(SizeFigure, FollowsTheEventTable) {
    using korvel::SizeEvent;
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::kPageAdded, 30), 29);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::kPageAdded, 0), -1);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::kFilterRan, 0), -1);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::kDeletedFirstRow, 29), 28);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::kDeletedOtherRow, 29), 29);
}
