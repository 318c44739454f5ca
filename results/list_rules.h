#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "results/result_row.h"

namespace korvel {

// The indexes of the rows whose address an earlier row already has, first to last. Addresses are compared
// as the addresses they denote: a JSON-escaped slash "\/" counts as "/".
std::vector<int> DuplicateRows(std::span<const ResultRow> rows);

// The log line after duplicates were removed.
std::string DuplicatesRemovedLine(int removed, int remaining);

// The rows as a CSV file: UTF-8 with a byte order mark (so spreadsheet programs read the Chinese), a header
// "ID,图片,宽度,高度,下载,来源页,标题" (the last two: the page the picture stands on and its title), CRLF
// line ends, and fields quoted as RFC 4180 asks.
std::string BuildListCsv(std::span<const ResultRow> rows);

}  // namespace korvel
