/*
 * Keeps the rows in one vector whose positions are the list's indexes, so removing a row moves
 * each later one down by one.
 */
#include "results/row_store.h"

#include <algorithm>

namespace korvel {

std::optional<ResultRow> RowStore::At(int index) const {
    if (!Contains(index)) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(index)];
}

void RowStore::Append(const std::vector<ResultRow>& rows) {
    rows_.reserve(rows_.size() + rows.size());
    for (const ResultRow& row : rows) {
        // The reason is not passed on either: it starts empty, in step with the fresh status.
        rows_.push_back({row.id, row.address, row.width, row.height, RowStatus::kNone, row.source});
    }
}

bool RowStore::Remove(int index) {
    if (!Contains(index)) {
        return false;
    }
    rows_.erase(rows_.begin() + index);
    return true;
}

void RowStore::RemoveAll(const std::vector<int>& indexes) {
    std::vector<ResultRow> kept;
    kept.reserve(rows_.size() - std::min(rows_.size(), indexes.size()));
    // next moves on only at a match, so the indexes must ascend: {3, 1} removes row 3, then waits
    // for 1 and keeps all the rest.
    auto next = indexes.begin();
    for (int index = 0; index < Count(); ++index) {
        if (next != indexes.end() && *next == index) {
            ++next;
        } else {
            kept.push_back(std::move(rows_[static_cast<std::size_t>(index)]));
        }
    }
    rows_ = std::move(kept);
}

bool RowStore::SetStatus(int index, RowStatus status, std::string_view reason) {
    if (!Contains(index)) {
        return false;
    }
    rows_[static_cast<std::size_t>(index)].status = status;
    rows_[static_cast<std::size_t>(index)].reason = reason;
    return true;
}

}  // namespace korvel
