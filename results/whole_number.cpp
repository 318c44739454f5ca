/*
 * Turns text into an int with std::from_chars and reports each kind of failure as one exception
 * that quotes the whole text, leading blanks included.
 */
#include "results/whole_number.h"

#include <charconv>
#include <string>

namespace korvel {

namespace {

std::string ConversionMessage(std::string_view text) {
    std::string message = "'";
    message.append(text).append("' is not a valid integer value");
    return message;
}

}  // namespace

ConversionError::ConversionError(std::string_view text) : std::runtime_error(ConversionMessage(text)) {}

int ParseWholeNumber(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
        rest.remove_prefix(1);
    }
    // from_chars takes a minus sign but not a plus sign.
    if (rest.size() > 1 && rest.front() == '+' && rest[1] != '-') {
        // "+-5" keeps its plus sign and so fails below; without that test it would parse as -5.
        rest.remove_prefix(1);
    }
    int value = 0;
    const char* end = rest.data() + rest.size();
    const auto [stop, error] = std::from_chars(rest.data(), end, value);
    // "5x" converts to 5 without an error; only stop falling short of end rejects it.
    if (rest.empty() || error != std::errc() || stop != end) {
        throw ConversionError(text);
    }
    return value;
}

}  // namespace korvel
