#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "results/result_row.h"

namespace korvel {

// What the width filter comes to: the indexes of the rows it drops (ascending), and why it stopped early,
// in the words of the error box ("'abc' is not a valid integer value"), when it did.
struct WidthFilterResult {
    std::vector<int> dropped;
    std::optional<std::string> error;
};

// The width filter in one pass. Walks the rows from the last to the first and drops each whose width is
// less than the threshold; a width equal to it stays. A width or a threshold that is not a whole number
// stops the walk at that row: the rows dropped behind it stay dropped, the rows before it are kept unread,
// and the error says which text it was. An empty list parses nothing.
WidthFilterResult FilterByWidth(std::span<const ResultRow> rows, std::string_view threshold);

}  // namespace korvel
