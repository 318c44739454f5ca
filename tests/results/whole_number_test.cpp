/*
 * Pins what ParseWholeNumber accepts: leading spaces and a single sign pass, while trailing
 * spaces, fractions, hex digits and 2147483648, one above the largest 32-bit int, throw
 * ConversionError.
 */
#include "results/whole_number.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using korvel::ConversionError;

TEST(WholeNumber, ParsesDecimalWholeNumbers) {
    const std::pair<const char*, int> cases[] = {
        {"500", 500}, {"0", 0}, {"-1", -1}, {"+7", 7}, {"  42", 42}, {"2147483647", 2147483647},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(korvel::ParseWholeNumber(text), value) << text;
    }
}

TEST(WholeNumber, RejectsEverythingElseNamingTheText) {
    for (const char* text : {"abc", "", "*", "12px", "1.5", "42 ", "+-3", "--3", "2147483648", "0x10"}) {
        try {
            korvel::ParseWholeNumber(text);
            // Reached when the parse returned instead of throwing; the failure is recorded and the
            // loop goes on to the next text.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}
