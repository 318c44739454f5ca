#include "download/row_picker.h"

#include <optional>
#include <utility>

namespace korvel {

RowPicker::RowPicker(ResultRows& rows, PictureQuota* quota) : rows_(rows), quota_(quota) {}

void RowPicker::OfferRows(const std::function<bool()>& room, const Offer& offer) {
    if (!room()) {
        return;
    }
    // The count is read anew: a Search or a deletion meanwhile moves the end of the list.
    rowCount_ = rows_.RowCount();
    int looked = 0;
    for (int index = firstUnstarted_; index < rowCount_ && room() && looked < kRowsLookedAhead; ++index) {
        if (Started(index)) {
            continue;
        }
        ++looked;
        std::optional<ResultRow> row = rows_.RowAt(index);
        if (!row) {
            rowCount_ = index;  // rows were deleted after the count was read
            break;
        }
        const Taken taken = offer(index, std::move(*row));
        if (taken == Taken::kNoPassing) {
            break;
        }
        if (taken == Taken::kYes) {
            MarkStarted(index);
        }
    }
}

void RowPicker::MarkStarted(int index) {
    if (index != firstUnstarted_) {
        startedAhead_.insert(index);
        return;
    }
    ++firstUnstarted_;
    while (startedAhead_.erase(firstUnstarted_) > 0) {
        ++firstUnstarted_;
    }
}

bool RowPicker::AllStarted() {
    if (quota_ != nullptr && !quota_->SearchHasEnded()) {
        return false;
    }
    rowCount_ = rows_.RowCount();
    return firstUnstarted_ >= rowCount_;
}

}  // namespace korvel
