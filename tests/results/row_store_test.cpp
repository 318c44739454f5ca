#include "results/row_store.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using korvel::ResultRow;
using korvel::RowList;
using korvel::RowStatus;
using korvel::RowStore;

ResultRow Row(const std::string& id) {
    return {id, "http://127.0.0.1:9/" + id, "640", "480", RowStatus::kNone};
}

// A copy that follows the store, as the window's list does.
class Follower {
  public:
    explicit Follower(RowStore& store) : store_(store) { store_.Follow(); }
    void CatchUp() {
        for (const korvel::RowChange& change : store_.TakeChanges()) {
            korvel::ApplyRowChange(copy_, change);
        }
    }
    const RowList& Copy() const { return copy_; }

  private:
    RowStore& store_;
    RowList copy_;
};

std::vector<std::string> Ids(const std::vector<ResultRow>& rows) {
    std::vector<std::string> ids;
    for (const ResultRow& row : rows) {
        ids.push_back(row.id);
    }
    return ids;
}

TEST(RowStore, AFollowerThatCatchesUpHoldsTheSameRowsAfterEveryKindOfChange) {
    RowStore store;
    Follower follower(store);
    // Each step changes the rows; the follower catches up after some of them only.
    const std::vector<std::pair<std::function<void()>, bool>> steps = {
        {[&] {
             store.Append({Row("a"), Row("b"), Row("c"), Row("d")});
         },
         false},
        {[&] { store.SetStatus(1, RowStatus::kFailed, "HTTP 404"); }, false},
        {[&] { store.Remove(0); }, true},  // the status set before lands on the row it was set on
        {[&] { store.SetStatus(0, RowStatus::kOk); }, false},
        {[&] {
             store.Edit([](RowList& rows) {
                 rows.RemoveAll({1});
                 return true;
             });
         },
         false},
        {[&] { store.Append({Row("e")}); }, true},
        {[&] { store.RemoveKey(2); }, true},  // b, wherever it stands
        {[&] { store.Clear(); }, false},
        {[&] { store.Append({Row("f")}); }, true},
    };
    for (const auto& [step, catchUp] : steps) {
        step();
        if (catchUp) {
            follower.CatchUp();
            EXPECT_EQ(follower.Copy().Rows(), store.Rows());
        }
    }
    EXPECT_EQ(store.Rows(), std::vector<ResultRow>{Row("f")});
    EXPECT_EQ(follower.Copy().KeyAt(0), 6u);
}

// A copy that has not caught up yet finds each change's row by its key: a status set after rows before it
// went lands on that row, and a removal of a row it already lost removes nothing else.
TEST(RowStore, ChangesLandOnTheirRowInACopyThatHasNotCaughtUp) {
    RowStore store;
    Follower follower(store);
    store.Append({Row("a"), Row("b"), Row("c")});
    follower.CatchUp();

    store.Remove(0);                     // a
    store.SetStatus(1, RowStatus::kOk);  // c, now at 1
    store.RemoveKey(2);                  // b
    EXPECT_FALSE(store.RemoveKey(2));    // gone already: nothing else goes
    EXPECT_FALSE(store.RemoveKey(99));   // never given
    follower.CatchUp();

    ASSERT_EQ(Ids(follower.Copy().Rows()), std::vector<std::string>{"c"});
    EXPECT_EQ(follower.Copy().Rows()[0].status, RowStatus::kOk);
    EXPECT_EQ(follower.Copy().Rows(), store.Rows());
}

TEST(RowStore, KeysAreNeverGivenAgain) {
    RowStore store;
    Follower follower(store);
    store.Append({Row("a"), Row("b")});
    store.Clear();
    store.Append({Row("c")});
    store.Remove(0);
    store.Append({Row("d")});
    follower.CatchUp();
    // a and b had 1 and 2, c had 3: d gets 4, though the list was empty each time.
    EXPECT_EQ(follower.Copy().KeyAt(0), 4u);
    EXPECT_EQ(follower.Copy().IndexOf(1), std::nullopt);
}

TEST(RowStore, OnlyAChangeMadeIsKeptAndStoppingFollowingDropsWhatWaits) {
    RowStore store;
    store.Append({Row("before")});  // made before anyone follows: nothing to take
    store.Follow();
    EXPECT_TRUE(store.TakeChanges().empty());

    EXPECT_FALSE(store.Remove(5));
    EXPECT_FALSE(store.SetStatus(-1, RowStatus::kOk));
    store.Append({});
    EXPECT_FALSE(store.Edit([](RowList&) { return false; }));
    EXPECT_TRUE(store.TakeChanges().empty());

    store.SetStatus(0, RowStatus::kOk);
    store.Append({Row("x")});
    EXPECT_EQ(store.TakeChanges().size(), 2u);

    store.Append({Row("y")});
    store.StopFollowing();
    store.Append({Row("z")});
    EXPECT_TRUE(store.TakeChanges().empty());
    EXPECT_EQ(store.Count(), 4);
}

TEST(RowStore, AppendedRowsStartWithoutAStatus) {
    RowStore store;
    ResultRow done = Row("a");
    done.status = RowStatus::kOk;
    done.reason = "old";
    store.Append({done});
    EXPECT_EQ(store.At(0)->status, RowStatus::kNone);
    EXPECT_EQ(store.At(0)->reason, "");
}

// Threads that append and remove at once leave a copy that holds what the store holds, with every key
// once and ascending.
TEST(RowStore, ACopyFollowsChangesMadeOnManyThreadsAtOnce) {
    RowStore store;
    Follower follower(store);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&store, t] {
                for (int i = 0; i < 200; ++i) {
                    store.Append({Row(std::to_string(t) + "-" + std::to_string(i))});
                    if (i % 3 == 0) {
                        store.Remove(0);
                    }
                    store.SetStatus(store.Count() - 1, RowStatus::kOk);
                }
            });
        }
        for (int i = 0; i < 50; ++i) {
            follower.CatchUp();
        }
    }
    follower.CatchUp();
    EXPECT_EQ(follower.Copy().Rows(), store.Rows());
    for (int index = 1; index < follower.Copy().Count(); ++index) {
        EXPECT_LT(*follower.Copy().KeyAt(index - 1), *follower.Copy().KeyAt(index));
    }
}

}  // namespace
