#pragma once

#include <string>
#include <string_view>

namespace korvel {

// The longest start of a UTF-8 text that fits in columns on a terminal, never cutting a character in two.
// Each character takes the columns the C library's wcwidth gives it (two for a wide character, none for a
// combining mark); a byte that is not part of a valid sequence, or an unprintable character, takes one.
std::string CutToColumns(std::string_view text, int columns);

// The columns a UTF-8 text takes on a terminal, by the same widths.
int ColumnsOf(std::string_view text);

}  // namespace korvel
