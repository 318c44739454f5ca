#pragma once

#include <stdexcept>
#include <string_view>

namespace korvel {

// A text that should have been a whole number; the message names the text, e.g.
// "'abc' is not a valid integer value".
class ConversionError : public std::runtime_error {
  public:
    explicit ConversionError(std::string_view text);
};

// Parses a decimal whole number in the range of int: leading blanks, an optional sign, then digits and
// nothing else. Throws ConversionError otherwise.
int ParseWholeNumber(std::string_view text);

}  // namespace korvel
