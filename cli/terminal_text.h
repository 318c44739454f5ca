#pragma once

#include <string>
#include <string_view>

namespace korvel {

// The columns a UTF-8 text takes on a terminal: two for a wide (CJK) character, one for any other; a byte
// that is not part of a valid sequence counts as one column.
int TerminalColumns(std::string_view text);

// The longest start of text that fits in columns, never cutting a character in two.
std::string CutToColumns(std::string_view text, int columns);

}  // namespace korvel
