#include "results/width_filter.h"

#include <algorithm>

#include "results/whole_number.h"

namespace korvel {

WidthFilterResult FilterByWidth(std::span<const ResultRow> rows, std::string_view threshold) {
    WidthFilterResult result;
    std::optional<int> minimum;  // parsed at the first row, after that row's width, as the walk reads them
    try {
        for (std::size_t index = rows.size(); index > 0; --index) {
            const int width = ParseWholeNumber(rows[index - 1].width);
            if (!minimum) {
                minimum = ParseWholeNumber(threshold);
            }
            if (width < *minimum) {
                result.dropped.push_back(static_cast<int>(index - 1));
            }
        }
    } catch (const ConversionError& error) {
        result.error = error.what();
    }
    // Gathered last first.
    std::reverse(result.dropped.begin(), result.dropped.end());
    return result;
}

}  // namespace korvel
