/*
 * Checks how positions and keys behave in a row list. Append gives its rows consecutive keys from
 * its second argument, and a key stays with its row while positions close up after a removal. The
 * tests therefore go from position to key and back, through KeyAt and IndexOf, once rows have
 * gone.
 */
#include "results/row_list.h"

#include <gtest/gtest.h>

namespace {

using korvel::ResultRow;

ResultRow Row(const std::string& id, korvel::RowStatus status = korvel::RowStatus::kOk) {
    return {id, "http://a/" + id, "1", "2", status};
}

std::vector<std::string> Ids(const korvel::RowList& store) {
    std::vector<std::string> ids;
    for (const ResultRow& row : store.Rows()) {
        ids.push_back(row.id);
    }
    return ids;
}

TEST(RowList, AppendedRowsStartNotDownloaded) {
    korvel::RowList store;
    // Neither row comes in with kNone, so the comparison of row 1 below shows that Append resets
    // the status.
    store.Append({Row("1-1"), Row("1-2", korvel::RowStatus::kFailed)}, 1);
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.At(1), (ResultRow{"1-2", "http://a/1-2", "1", "2", korvel::RowStatus::kNone}));
    EXPECT_TRUE(store.SetStatus(1, korvel::RowStatus::kOk));
    EXPECT_EQ(store.At(1)->status, korvel::RowStatus::kOk);
}

// Every call that names a row answers "none" for an index outside the list, and changes nothing.
TEST(RowList, AnIndexOutsideTheListNamesNoRow) {
    korvel::RowList store;
    store.Append({Row("a"), Row("b"), Row("c")}, 1);
    // With three rows, -1 lies just below the list, 3 is one past its end and 100 is far outside.
    for (const int index : {-1, 3, 100}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(store.Contains(index));
        EXPECT_EQ(store.At(index), std::nullopt);
        EXPECT_FALSE(store.SetStatus(index, korvel::RowStatus::kFailed));
        EXPECT_FALSE(store.Remove(index));
        EXPECT_EQ(store.KeyAt(index), std::nullopt);
    }
    const korvel::RowStatus none = korvel::RowStatus::kNone;
    EXPECT_EQ(store.Rows(), (std::vector<ResultRow>{Row("a", none), Row("b", none), Row("c", none)}));
    EXPECT_EQ(store.IndexOf(0), std::nullopt);
    EXPECT_EQ(store.IndexOf(4), std::nullopt);
    EXPECT_TRUE(store.Remove(0));
    EXPECT_EQ(Ids(store), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(store.IndexOf(1), std::nullopt);  // a's key names nothing once a is gone
    // c had key 3 at place 2 and moved to place 1 when a went.
    EXPECT_EQ(store.IndexOf(3), 1);
}

TEST(RowList, RemoveAllKeepsTheOthersInTheirOrder) {
    // Places count in the list before any removal: {1, 3} takes b and d. Removed one by one with
    // shifting places, 3 would hit e.
    const std::pair<std::vector<int>, std::vector<std::string>> cases[] = {
        {{}, {"a", "b", "c", "d", "e"}}, {{0}, {"b", "c", "d", "e"}}, {{1, 3}, {"a", "c", "e"}},
        {{4}, {"a", "b", "c", "d"}},     {{0, 1, 2, 3, 4}, {}},
    };
    for (const auto& [removed, kept] : cases) {
        korvel::RowList store;
        store.Append({Row("a"), Row("b"), Row("c"), Row("d"), Row("e")}, 10);
        store.RemoveAll(removed);
        EXPECT_EQ(Ids(store), kept) << testing::PrintToString(removed);
        // Each row that stays keeps its key: a, b, c, d, e had 10 to 14.
        for (int index = 0; index < store.Count(); ++index) {
            EXPECT_EQ(store.IndexOf(*store.KeyAt(index)), index);
            // The id's letter gives the first key: after {1, 3}, e stands at 2 and still has 10 +
            // 4 = 14.
            EXPECT_EQ(*store.KeyAt(index),
                      static_cast<korvel::RowKey>(10 + (store.Rows()[index].id[0] - 'a')));
        }
    }
}

}  // namespace
