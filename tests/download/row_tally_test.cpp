#include "download/row_tally.h"

#include <gtest/gtest.h>

namespace {

using korvel::RowEnd;
using Kind = korvel::RowEnd::Kind;

// Every end counts once by its kind; the failed ones are grouped by the reason their rows show.
TEST(RowTallyTest, CountsEachEndByItsKindAndEachFailureByItsReason) {
    korvel::RowTally tally;
    for (const RowEnd& end : std::vector<RowEnd>{
             {Kind::kSaved},
             {Kind::kSavedCopy},
             {Kind::kSameAddress},
             {Kind::kSameContent},
             {Kind::kSimilar},
             {Kind::kHeldElsewhere, "已在 猫/1.jpg"},
             {Kind::kTooSmall, "640×480，小于 800×600"},
             {Kind::kWrongType, "类型 gif"},
             {Kind::kFailed, "超时"},
             {Kind::kFailed, "图片过大（12000 万像素）"},
             {Kind::kFailed, "HTTP 404"},
             {Kind::kFailed, "超时"},
             {Kind::kFailed, "HTTP 404"},
         }) {
        tally.Add(end);
    }

    EXPECT_EQ(tally.Ended(), 13);
    EXPECT_EQ(tally.Failed(), 5);
    EXPECT_EQ(tally.Counted(), 4);      // saved, copy, same address, same content
    EXPECT_EQ(tally.NotCounting(), 9);  // similar, elsewhere, too small, wrong type, failed
    const korvel::DownloadOutcome outcome = tally.Outcome(true);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.saved, 2);
    EXPECT_EQ(outcome.copies, 1);
    EXPECT_EQ(outcome.sameAddress, 1);
    EXPECT_EQ(outcome.sameContent, 1);
    EXPECT_EQ(outcome.similar, 1);
    EXPECT_EQ(outcome.heldElsewhere, 1);
    EXPECT_EQ(outcome.tooSmall, 1);
    EXPECT_EQ(outcome.wrongType, 1);
    EXPECT_EQ(outcome.failed, 5);
    // The most frequent first, ties by their text; a full-width bracket needs no space before the count.
    EXPECT_EQ(outcome.failureReasons, "失败原因：HTTP 404 ×2，超时 ×2，图片过大（12000 万像素）×1！");
}

// A picture left out by its owners' wish is counted apart, toward neither a quota nor the failures.
TEST(RowTallyTest, CountsOptedOutPicturesApart) {
    korvel::RowTally tally;
    tally.Add({Kind::kSaved});
    tally.Add({Kind::kOptedOut, "X-Robots-Tag: noai"});
    tally.Add({Kind::kOptedOut, "X-Robots-Tag: noindex"});
    EXPECT_EQ(tally.Counted(), 1);
    EXPECT_EQ(tally.NotCounting(), 2);
    EXPECT_EQ(tally.Failed(), 0);
    const korvel::DownloadOutcome outcome = tally.Outcome(true);
    EXPECT_EQ(outcome.optedOut, 2);
    EXPECT_EQ(outcome.tooSmall + outcome.wrongType, 0);
    EXPECT_EQ(outcome.failureReasons, "");
}

TEST(RowTallyTest, NoFailureGivesNoLine) {
    korvel::RowTally tally;
    tally.Add({Kind::kSaved});
    EXPECT_FALSE(tally.Outcome(false).finished);
    EXPECT_EQ(tally.Outcome(false).failureReasons, "");
}

}  // namespace
