#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvel {

// A line of a keyword list that cannot be a keyword: its number (from 1) and why.
struct KeywordLineProblem {
    int line = 0;
    std::string problem;
};

// The keywords of a list, one a line (LF or CRLF): blank lines and lines that start with "#" are skipped,
// white space around a keyword is trimmed, and a keyword the list already gave is not given again. A line
// that is not UTF-8, or too long for a folder name, stops the reading with its problem.
std::variant<std::vector<std::string>, KeywordLineProblem> ReadKeywordList(std::string_view text);

// first, then every keyword of more that first does not hold, each once, in order.
std::vector<std::string> JoinKeywords(std::vector<std::string> first, const std::vector<std::string>& more);

}  // namespace korvel
