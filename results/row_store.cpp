#include "results/row_store.h"

#include <utility>

namespace korvel {

void ApplyRowChange(RowList& rows, const RowChange& change) {
    if (const auto* appended = std::get_if<RowsAppended>(&change)) {
        rows.Append(appended->rows, appended->firstKey);
    } else if (const auto* removed = std::get_if<RowRemoved>(&change)) {
        if (const std::optional<int> index = rows.IndexOf(removed->key)) {
            rows.Remove(*index);
        }
    } else if (const auto* status = std::get_if<RowStatusSet>(&change)) {
        if (const std::optional<int> index = rows.IndexOf(status->key)) {
            rows.SetStatus(*index, status->status, status->reason);
        }
    } else {
        rows = std::get<RowsReplaced>(change).rows;
    }
}

int RowStore::Count() const {
    const std::lock_guard lock(mutex_);
    return rows_.Count();
}

std::optional<ResultRow> RowStore::At(int index) const {
    const std::lock_guard lock(mutex_);
    return rows_.At(index);
}

std::vector<ResultRow> RowStore::Rows() const {
    const std::lock_guard lock(mutex_);
    return rows_.Rows();
}

void RowStore::Append(const std::vector<ResultRow>& rows) {
    if (rows.empty()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    const RowKey first = nextKey_;
    const int firstIndex = rows_.Count();
    rows_.Append(rows, first);
    nextKey_ += rows.size();
    if (following_) {  // a copy only for a follower
        Keep(RowsAppended{first, {rows_.Rows().begin() + firstIndex, rows_.Rows().end()}});
    }
}

bool RowStore::Remove(int index) {
    const std::lock_guard lock(mutex_);
    const std::optional<RowKey> key = rows_.KeyAt(index);
    if (!key) {
        return false;
    }
    rows_.Remove(index);
    Keep(RowRemoved{*key});
    return true;
}

bool RowStore::RemoveKey(RowKey key) {
    const std::lock_guard lock(mutex_);
    const std::optional<int> index = rows_.IndexOf(key);
    if (!index) {
        return false;
    }
    rows_.Remove(*index);
    Keep(RowRemoved{key});
    return true;
}

std::optional<ResultRow> RowStore::SetStatus(int index, RowStatus status, std::string_view reason) {
    const std::lock_guard lock(mutex_);
    const std::optional<RowKey> key = rows_.KeyAt(index);
    if (!key) {
        return std::nullopt;
    }
    rows_.SetStatus(index, status, reason);
    Keep(RowStatusSet{*key, status, std::string(reason)});
    return rows_.At(index);
}

void RowStore::Clear() {
    Edit([](RowList& rows) {
        if (rows.Count() == 0) {
            return false;
        }
        rows.Clear();
        return true;
    });
}

bool RowStore::Edit(const std::function<bool(RowList&)>& edit) {
    const std::lock_guard lock(mutex_);
    if (!edit(rows_)) {
        return false;
    }
    if (following_) {  // a copy only for a follower
        Keep(RowsReplaced{rows_});
    }
    return true;
}

void RowStore::Follow() {
    const std::lock_guard lock(mutex_);
    following_ = true;
}

void RowStore::StopFollowing() {
    const std::lock_guard lock(mutex_);
    following_ = false;
    changes_.clear();
}

std::vector<RowChange> RowStore::TakeChanges() {
    const std::lock_guard lock(mutex_);
    return std::exchange(changes_, {});
}

}  // namespace korvel
