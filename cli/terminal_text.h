#pragma once

#include <string>
#include <string_view>

namespace korvel {

// The columns a UTF-8 text takes on a terminal, character by character as the C library's wcwidth gives
// them (two for a wide character, none for a combining mark); a byte that is not part of a valid
// sequence, or an unprintable character, counts as one column.
int TerminalColumns(std::string_view text);

// The longest start of text that fits in columns, never cutting a character in two.
std::string CutToColumns(std::string_view text, int columns);

}  // namespace korvel
