#include "cli/listed_once.h"

namespace korvel {

void ListedOnce::ClearRows() {
    const std::lock_guard lock(mutex_);
    addresses_.clear();
    list_.ClearRows();
}

void ListedOnce::AddRows(const std::vector<ResultRow>& rows) {
    const std::lock_guard lock(mutex_);
    std::vector<ResultRow> kept;
    for (const ResultRow& row : rows) {
        if ((filter_ == nullptr || !filter_->RefuseReported(row.width, row.height)) &&
            addresses_.insert(row.address).second) {
            kept.push_back(row);
        }
    }
    list_.AddRows(kept);
    if (quota_ != nullptr) {
        quota_->Listed(list_.RowCount());
    }
}

}  // namespace korvel
