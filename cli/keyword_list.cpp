#include "cli/keyword_list.h"

#include <unordered_set>

#include "webutil/files.h"
#include "webutil/utf8.h"

namespace korvel {

namespace {

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const webutil::Utf8Character c = webutil::ReadUtf8(text);
        if (!c.valid) {
            return false;
        }
        text.remove_prefix(c.length);
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\v\f";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::variant<std::vector<std::string>, KeywordLineProblem> ReadKeywordList(std::string_view text) {
    std::vector<std::string> keywords;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        const std::string_view keyword = Trimmed(line);
        if (keyword.empty() || keyword.front() == '#') {
            continue;
        }
        if (!IsUtf8(keyword)) {
            return KeywordLineProblem{number, "not UTF-8 text"};
        }
        // Cut to fit, two long keywords could end up in one folder.
        if (keyword.size() > webutil::kMaxFileNameBytes) {
            return KeywordLineProblem{number, "longer than a folder name may be (" +
                                                  std::to_string(webutil::kMaxFileNameBytes) + " bytes)"};
        }
        keywords.emplace_back(keyword);
    }
    return JoinKeywords({}, keywords);
}

std::vector<std::string> JoinKeywords(std::vector<std::string> first, const std::vector<std::string>& more) {
    std::unordered_set<std::string> given(first.begin(), first.end());
    for (const std::string& keyword : more) {
        if (given.insert(keyword).second) {
            first.push_back(keyword);
        }
    }
    return first;
}

}  // namespace korvel
