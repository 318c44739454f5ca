#include "results/size_figure.h"

#include <gtest/gtest.h>

TEST(SizeFigure, FollowsTheEventTable) {
    using korvel::SizeEvent;
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::PageAdded, 30), 29);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::PageAdded, 0), -1);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::FilterRan, 0), -1);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::DeletedFirstRow, 29), 28);
    EXPECT_EQ(korvel::SizeFigure(SizeEvent::DeletedOtherRow, 29), 29);
}
