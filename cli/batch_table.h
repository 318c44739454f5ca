#pragma once

#include <string>
#include <vector>

namespace korvel {

// What one keyword of a batch came to, counted by row.
struct KeywordTally {
    std::string keyword;
    int listed = 0;
    int saved = 0;
    int held = 0;
    int similar = 0;
    int filtered = 0;
    int failed = 0;
};

// The table that closes a batch: a heading, a line per keyword and the total, the columns lined up on
// a terminal (a wide character takes two columns).
std::string BatchTable(const std::vector<KeywordTally>& keywords);

}  // namespace korvel
