#include "results/width_filter.h"

#include <algorithm>

namespace korvel {

WidthFilterResult FilterByWidth(std::span<const ResultRow> rows, std::string_view threshold) {
    WidthFilterResult result;
    std::optional<int> minimum;  // parsed at the first row, after that row's width, as the walk reads them
    std::size_t unread = rows.size();
    try {
        for (; unread > 0; --unread) {
            const ResultRow& row = rows[unread - 1];
            const int width = ParseWholeNumber(row.width);
            if (!minimum) {
                minimum = ParseWholeNumber(threshold);
            }
            if (width >= *minimum) {
                result.kept.push_back(row);
            }
        }
    } catch (const ConversionError& error) {
        result.error = error;
    }
    // Kept rows were gathered last first; the rows the walk never reached come before them.
    std::reverse(result.kept.begin(), result.kept.end());
    result.kept.insert(result.kept.begin(), rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(unread));
    return result;
}

}  // namespace korvel
