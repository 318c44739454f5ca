#pragma once

#include <functional>
#include <set>

#include "download/picture_quota.h"
#include "passes/pass_sinks.h"
#include "results/result_row.h"

namespace korvel {

// How far past the first row not yet started a download pass looks for a row that may start.
inline constexpr int kRowsLookedAhead = 64;

// Which rows a download pass starts, and when it has started them all. Rows are offered in list order,
// from the first not yet started to kRowsLookedAhead past it, so that a row whose host is busy does not
// hold back later rows of other hosts; each is read from the list as it is offered, so that a row deleted
// meanwhile is never fetched for another. With a quota, rows start only while those that count and those
// under way fall short of it (QuotaTaken), and the pass is done once it is met. Used from the pass's
// thread; the quota is shared with the search.
class RowPicker {
  public:
    // How the pass took a row offered to it.
    enum class Taken {
        kYes,        // started it, or ended it at once
        kLater,      // left it for later: its host is busy, or another row fetches its address
        kNoPassing,  // left it for later, and no later row may go before it (rows go one after another)
    };
    using Offer = std::function<Taken(int index, ResultRow row)>;

    // rows is read live; quota may be null.
    RowPicker(ResultRows& rows, PictureQuota* quota);

    // Offers the rows not yet started for as long as room says another may start.
    void OfferRows(const std::function<bool()>& room, const Offer& offer);

    // True with a quota that the rows counted (saved or held) and those under way make up: no row starts.
    bool QuotaTaken(int counted, int underWay) const {
        return quota_ != nullptr && counted + underWay >= quota_->Wanted();
    }
    // True when every row has started and no more will come. The search's end is read before the count,
    // so that rows it added before it ended are counted.
    bool AllStarted();
    // True with a quota that counted rows meet.
    bool QuotaMet(int counted) const { return quota_ != nullptr && counted >= quota_->Wanted(); }
    // True once the list's first row has started.
    bool FirstRowStarted() const { return firstUnstarted_ > 0; }
    // True when rows not yet started stand in the list as it was last read.
    bool RowsLeft() const { return firstUnstarted_ < rowCount_; }
    // The rows in the list as it was last read.
    int RowCount() const { return rowCount_; }
    PictureQuota* quota() const { return quota_; }

  private:
    bool Started(int index) const { return index < firstUnstarted_ || startedAhead_.contains(index); }
    void MarkStarted(int index);

    ResultRows& rows_;
    PictureQuota* const quota_;
    int rowCount_ = 0;
    int firstUnstarted_ = 0;
    std::set<int> startedAhead_;  // rows past firstUnstarted_ that have started
};

}  // namespace korvel
