/*
 * Keeps a pass's running counts and turns them into its result. Add files each ended row under its
 * kind, and a failed one also under its reason. Outcome works on a copy of the counts and has
 * FailureLine build the text, so taking a result midway leaves later adds undisturbed.
 */
#include "download/row_tally.h"

#include <algorithm>

namespace korvel {

void RowTally::Add(const RowEnd& end) {
    ++ended_;
    switch (end.kind) {
        case RowEnd::Kind::kSaved:
            ++outcome_.saved;
            break;
        case RowEnd::Kind::kSavedCopy:
            ++outcome_.saved;
            // A copy is in saved as well, so adding copies to saved would count it twice.
            ++outcome_.copies;
            break;
        case RowEnd::Kind::kFailed: {
            ++outcome_.failed;
            // Reasons are grouped only when their whole texts are equal: three rows with "HTTP
            // 404" make one entry with 3.
            const auto found = std::find_if(failures_.begin(), failures_.end(),
                                            [&](const auto& count) { return count.first == end.reason; });
            if (found == failures_.end()) {
                failures_.emplace_back(end.reason, 1);
            } else {
                ++found->second;
            }
            break;
        }
        case RowEnd::Kind::kSameAddress:
            ++outcome_.sameAddress;
            break;
        case RowEnd::Kind::kSameContent:
            ++outcome_.sameContent;
            break;
        case RowEnd::Kind::kSimilar:
            ++outcome_.similar;
            break;
        case RowEnd::Kind::kHeldElsewhere:
            ++outcome_.heldElsewhere;
            break;
        case RowEnd::Kind::kTooSmall:
            ++outcome_.tooSmall;
            break;
        case RowEnd::Kind::kWrongType:
            ++outcome_.wrongType;
            break;
        case RowEnd::Kind::kOptedOut:
            ++outcome_.optedOut;
            break;
    }
}

DownloadOutcome RowTally::Outcome(bool finished) const {
    DownloadOutcome outcome = outcome_;
    outcome.finished = finished;
    outcome.failureReasons = FailureLine();
    return outcome;
}

std::string RowTally::FailureLine() const {
    if (failures_.empty()) {
        return {};
    }
    // A copy is sorted, as failures_ keeps the order in which the reasons first came.
    std::vector<std::pair<std::string, int>> sorted = failures_;
    // Pictures end in no fixed order, so reasons as frequent as each other stand in the order of their text.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        // Reasons b, c and a with counts 2, 3 and 2 come out as c, a, b.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string line = "失败原因：";
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const auto& [reason, count] = sorted[i];
        if (i > 0) {
            line += "，";
        }
        // A full-width bracket already stands apart from the count.
        line += reason + (reason.ends_with("）") ? "×" : " ×") + std::to_string(count);
    }
    return line + "！";
}

}  // namespace korvel
