/*
 * Checks which rows FilterByWidth drops and what it reports when a width or the threshold cannot
 * be read as an integer. The result names rows by place and leaves the list alone, so the tests
 * rebuild the kept widths from the dropped places. An error does not undo the drops found before
 * it.
 */
#include "results/width_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvel {
namespace {

std::vector<ResultRow> RowsOfWidths(const std::vector<std::string>& widths) {
    std::vector<ResultRow> rows;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        rows.push_back({"1-" + std::to_string(i + 1), "http://a/" + std::to_string(i), widths[i], "1",
                        korvel::RowStatus::kOk});
    }
    return rows;
}

// The widths of the rows the filter does not drop, in their order.
std::vector<std::string> KeptWidths(const std::vector<ResultRow>& rows, const std::vector<int>& dropped) {
    std::vector<std::string> widths;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Dropped places are ints, so the index is cast to match.
        if (std::find(dropped.begin(), dropped.end(), static_cast<int>(i)) == dropped.end()) {
            widths.push_back(rows[i].width);
        }
    }
    return widths;
}

TEST(WidthFilter, KeepsRowsAtLeastAsWideAndStopsWhereATextIsNoNumber) {
    struct Case {
        const char* name;
        std::vector<std::string> widths;
        const char* threshold;
        std::vector<std::string> kept;
        const char* error;  // nullptr: none
    };
    // The order of reading decides the outcome. In the third case 30 is below 500 and goes, then
    // 'abc' stops the walk, so 10 and 20 stay though they are narrower too.
    const Case cases[] = {
        {"equal stays, less goes", {"499", "500", "1024", "12"}, "500", {"500", "1024"}, nullptr},
        {"empty list parses nothing", {}, "abc", {}, nullptr},
        {"the walk starts at the last row",
         {"10", "20", "abc", "30"},
         "500",
         {"10", "20", "abc"},
         "'abc' is not a valid integer value"},
        {"a bad threshold stops at the last row",
         {"10", "20"},
         "5x",
         {"10", "20"},
         "'5x' is not a valid integer value"},
        {"the last row's width is read before the threshold",
         {"10", "x"},
         "y",
         {"10", "x"},
         "'x' is not a valid integer value"},
        {"a negative threshold keeps all", {"0", "20"}, "-1", {"0", "20"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ResultRow> rows = RowsOfWidths(c.widths);
        const WidthFilterResult result = FilterByWidth(rows, c.threshold);
        EXPECT_EQ(KeptWidths(rows, result.dropped), c.kept);
        // An ASSERT, since the text is dereferenced below; a mismatch ends the whole test, with
        // the remaining cases not run.
        ASSERT_EQ(result.error.has_value(), c.error != nullptr);
        if (c.error != nullptr) {
            EXPECT_EQ(*result.error, c.error);
        }
    }
}

TEST(WidthFilter, NamesTheDroppedRowsByPlaceInAscendingOrder) {
    // The walk starts at the last row and meets 4 before 2 and 0, yet the places must come out
    // ascending.
    const WidthFilterResult result = FilterByWidth(RowsOfWidths({"100", "600", "1", "700", "2"}), "500");
    EXPECT_EQ(result.dropped, (std::vector<int>{0, 2, 4}));
}

}  // namespace
}  // namespace korvel
