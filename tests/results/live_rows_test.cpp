/*
 * Checks that a copy of the rows, kept by replaying changes, stays equal to the live rows.
 * LiveRows calls the follower's callback when something is waiting, TakeChanges hands over the
 * waiting changes, and ApplyRowChange plays them onto the follower's own RowStore. Their order
 * matters, since rows are named by index and a removal shifts the ones after it.
 */
#include "results/live_rows.h"

#include <gtest/gtest.h>

namespace {

using korvel::LiveRows;
using korvel::ResultRow;
using korvel::RowStatus;
using korvel::RowStore;

ResultRow Row(const std::string& id) {
    return {id, "http://127.0.0.1:9/" + id, "640", "480", RowStatus::kNone};
}

// A copy that follows the live rows, as the window's list does.
class Follower {
  public:
    // The callback holds this object's address, so a Follower must stay in place while the live
    // rows can still change.
    explicit Follower(LiveRows& live) : live_(live) {
        live_.Follow([this] { ++notices_; });
    }
    void CatchUp() {
        for (const korvel::RowChange& change : live_.TakeChanges()) {
            korvel::ApplyRowChange(copy_, change);
        }
    }
    const std::vector<ResultRow>& Rows() const { return copy_.Rows(); }
    int Notices() const { return notices_; }

  private:
    LiveRows& live_;
    RowStore copy_;
    int notices_ = 0;
};

std::vector<ResultRow> Snapshot(const LiveRows& live) {
    std::vector<ResultRow> rows;
    for (int i = 0; i < live.Count(); ++i) {
        rows.push_back(*live.At(i));
    }
    return rows;
}

TEST(LiveRows, AFollowerThatCatchesUpHoldsTheSameRowsAfterEveryKindOfChange) {
    LiveRows live;
    Follower follower(live);
    // Each step changes the rows; the follower catches up after some of them only.
    const std::vector<std::pair<std::function<void()>, bool>> steps = {
        {[&] {
             live.Append({Row("a"), Row("b"), Row("c"), Row("d")});
         },
         false},
        {[&] { live.SetStatus(1, RowStatus::kFailed, "HTTP 404"); }, false},
        {[&] { live.Remove(0); }, true},  // the status set before lands on the row it was set on
        {[&] { live.SetStatus(0, RowStatus::kOk); }, false},
        {[&] {
             live.Edit([](RowStore& rows) {
                 rows.RemoveAll({1});
                 return true;
             });
         },
         false},
        {[&] { live.Append({Row("e")}); }, true},
        {[&] { live.Clear(); }, false},
        {[&] { live.Append({Row("f")}); }, true},
    };
    // The rows go from a b c d to b c d, then b d, b d e, none, and f. Row b is the one that fails
    // at index 1 and turns kOk at index 0.
    for (const auto& [step, catchUp] : steps) {
        step();
        if (catchUp) {
            follower.CatchUp();
            EXPECT_EQ(follower.Rows(), Snapshot(live));
        }
    }
    EXPECT_EQ(Snapshot(live), std::vector<ResultRow>{Row("f")});
}

TEST(LiveRows, OnlyAChangeMadeIsKeptAndOneNoticeStandsForTheChangesWaiting) {
    LiveRows live;
    live.Append({Row("before")});  // made before anyone follows: nothing to take
    Follower follower(live);
    // A late follower is not handed earlier rows, so its copy lacks them.
    EXPECT_TRUE(live.TakeChanges().empty());

    // None of these four calls alters a row, so no notice may come.
    EXPECT_FALSE(live.Remove(5));
    EXPECT_FALSE(live.SetStatus(-1, RowStatus::kOk));
    live.Append({});
    EXPECT_FALSE(live.Edit([](RowStore&) { return false; }));
    EXPECT_EQ(follower.Notices(), 0);

    live.SetStatus(0, RowStatus::kOk);
    live.Append({Row("x")});
    // The second change finds one still waiting and adds no notice; once both are taken, the next
    // change gives notice again.
    EXPECT_EQ(follower.Notices(), 1);
    EXPECT_EQ(live.TakeChanges().size(), 2u);
    live.Remove(0);
    EXPECT_EQ(follower.Notices(), 2);
}

TEST(LiveRows, AppendedRowsStartWithoutAStatusAndStoppingFollowingDropsWhatWaits) {
    LiveRows live;
    Follower follower(live);
    ResultRow done = Row("a");
    done.status = RowStatus::kOk;
    done.reason = "old";
    live.Append({done});
    EXPECT_EQ(live.At(0)->status, RowStatus::kNone);
    EXPECT_EQ(live.At(0)->reason, "");

    // An empty function ends the following, and the append of a, not yet taken, is dropped along
    // with that of b.
    live.Follow({});
    live.Append({Row("b")});
    EXPECT_TRUE(live.TakeChanges().empty());
    EXPECT_EQ(live.Count(), 2);
}

}  // namespace
