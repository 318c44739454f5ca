#pragma once

#include <string>
#include <utility>
#include <vector>

#include "download/row_end.h"

namespace korvel {

// What a download pass came to, counted by row.
struct DownloadOutcome {
    bool finished = false;  // false when stopped before the end
    int saved = 0;          // originals and copies
    int copies = 0;         // of them, the service's copies saved because the original could not be had
    int failed = 0;
    int sameAddress = 0;
    int sameContent = 0;
    int similar = 0;
    int heldElsewhere = 0;  // bytes another folder holds, with oncePerCollection
    int tooSmall = 0;
    int wrongType = 0;
    int optedOut = 0;            // left out by their answer's X-Robots-Tag
    std::string failureReasons;  // the line that groups the failures by reason; empty without one
};

// Counts the ends of a pass's rows, each by its kind, and the failed ones by the reason they show. Used
// from the pass's thread.
class RowTally {
  public:
    void Add(const RowEnd& end);

    int Ended() const { return ended_; }
    int Failed() const { return outcome_.failed; }
    // Rows that count toward a quota: saved or held in this folder.
    int Counted() const { return outcome_.saved + outcome_.sameAddress + outcome_.sameContent; }
    // Rows that ended without counting toward a quota.
    int NotCounting() const {
        return outcome_.failed + outcome_.similar + outcome_.heldElsewhere + outcome_.tooSmall +
               outcome_.wrongType + outcome_.optedOut;
    }

    // The counts, with the failure line and whether the pass finished.
    DownloadOutcome Outcome(bool finished) const;

  private:
    // "失败原因：HTTP 404 ×3，不是图片（HTML）×2，图片不完整 ×1！": the most frequent first, then by text;
    // empty when nothing failed.
    std::string FailureLine() const;

    DownloadOutcome outcome_;
    int ended_ = 0;
    std::vector<std::pair<std::string, int>> failures_;  // by reason, in the order the reasons first came
};

}  // namespace korvel
