#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "results/result_row.h"
#include "results/whole_number.h"

namespace korvel {

// What the width filter leaves: the rows to keep, in their order, and the error that stopped the walk.
struct WidthFilterResult {
    std::vector<ResultRow> kept;
    std::optional<ConversionError> error;
};

// The width filter in one pass. Walks the rows from the last to the first and drops each whose width is
// less than the threshold; a width equal to it stays. A width or a threshold that is not a whole number
// stops the walk at that row: the rows dropped behind it stay dropped, the rows before it are kept unread,
// and the error says which text it was. An empty list parses nothing.
WidthFilterResult FilterByWidth(std::span<const ResultRow> rows, std::string_view threshold);

}  // namespace korvel
