/*
 * Checks a RowStore through small lists built by Row and read back by Ids, which reduces a store
 * to its ids so that a case can compare order alone. The tests cover the status that appended rows
 * get, indices outside the list, and removal of several rows at once.
 */
#include "results/row_store.h"

#include <gtest/gtest.h>

namespace {

using korvel::ResultRow;

ResultRow Row(const std::string& id, korvel::RowStatus status = korvel::RowStatus::kOk) {
    return {id, "http://a/" + id, "1", "2", status};
}

std::vector<std::string> Ids(const korvel::RowStore& store) {
    std::vector<std::string> ids;
    for (const ResultRow& row : store.Rows()) {
        ids.push_back(row.id);
    }
    return ids;
}

TEST(RowStore, AppendedRowsStartNotDownloaded) {
    korvel::RowStore store;
    // The rows go in as kOk and kFailed, yet the second reads back as kNone: Append drops the
    // status it is given.
    store.Append({Row("1-1"), Row("1-2", korvel::RowStatus::kFailed)});
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.At(1), (ResultRow{"1-2", "http://a/1-2", "1", "2", korvel::RowStatus::kNone}));
    EXPECT_TRUE(store.SetStatus(1, korvel::RowStatus::kOk));
    EXPECT_EQ(store.At(1)->status, korvel::RowStatus::kOk);
}

// Every call that names a row answers "none" for an index outside the list, and changes nothing.
TEST(RowStore, AnIndexOutsideTheListNamesNoRow) {
    korvel::RowStore store;
    store.Assign({Row("a"), Row("b"), Row("c")});
    // With three rows, -1 lies just below the list and 3 just past its end, since the last valid
    // index is 2.
    for (const int index : {-1, 3, 100}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(store.Contains(index));
        EXPECT_EQ(store.At(index), std::nullopt);
        EXPECT_FALSE(store.SetStatus(index, korvel::RowStatus::kFailed));
        EXPECT_FALSE(store.Remove(index));
    }
    // Whole rows are compared, so a status changed by a refused SetStatus would show here as well
    // as a lost row.
    EXPECT_EQ(store.Rows(), (std::vector<ResultRow>{Row("a"), Row("b"), Row("c")}));
    EXPECT_TRUE(store.Remove(0));
    EXPECT_EQ(Ids(store), (std::vector<std::string>{"b", "c"}));
}

TEST(RowStore, RemoveAllKeepsTheOthersInTheirOrder) {
    const std::pair<std::vector<int>, std::vector<std::string>> cases[] = {
        {{}, {"a", "b", "c", "d", "e"}}, {{0}, {"b", "c", "d", "e"}}, {{1, 3}, {"a", "c", "e"}},
        {{4}, {"a", "b", "c", "d"}},     {{0, 1, 2, 3, 4}, {}},
    };
    for (const auto& [removed, kept] : cases) {
        korvel::RowStore store;
        store.Assign({Row("a"), Row("b"), Row("c"), Row("d"), Row("e")});
        // The indices refer to the list before removal. For {1, 3}, removing 1 and then 3 one by
        // one would take b and e, since d has moved to 2; the expected result loses b and d.
        store.RemoveAll(removed);
        EXPECT_EQ(Ids(store), kept) << testing::PrintToString(removed);
    }
}

}  // namespace
