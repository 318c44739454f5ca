#include "results/row_list.h"

#include <algorithm>

namespace korvel {

std::optional<ResultRow> RowList::At(int index) const {
    if (!Contains(index)) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(index)];
}

std::optional<RowKey> RowList::KeyAt(int index) const {
    if (!Contains(index)) {
        return std::nullopt;
    }
    return keys_[static_cast<std::size_t>(index)];
}

std::optional<int> RowList::IndexOf(RowKey key) const {
    const auto found = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (found == keys_.end() || *found != key) {
        return std::nullopt;
    }
    return static_cast<int>(found - keys_.begin());
}

void RowList::Append(const std::vector<ResultRow>& rows, RowKey firstKey) {
    rows_.reserve(rows_.size() + rows.size());
    keys_.reserve(keys_.size() + rows.size());
    RowKey key = firstKey;
    for (const ResultRow& row : rows) {
        rows_.push_back({row.id, row.address, row.width, row.height, RowStatus::kNone, row.source});
        keys_.push_back(key++);
    }
}

bool RowList::Remove(int index) {
    if (!Contains(index)) {
        return false;
    }
    rows_.erase(rows_.begin() + index);
    keys_.erase(keys_.begin() + index);
    return true;
}

void RowList::RemoveAll(const std::vector<int>& indexes) {
    std::size_t kept = 0;
    auto next = indexes.begin();
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        if (next != indexes.end() && static_cast<std::size_t>(*next) == index) {
            ++next;
            continue;
        }
        if (kept != index) {
            rows_[kept] = std::move(rows_[index]);
            keys_[kept] = keys_[index];
        }
        ++kept;
    }
    rows_.resize(kept);
    keys_.resize(kept);
}

bool RowList::SetStatus(int index, RowStatus status, std::string_view reason) {
    if (!Contains(index)) {
        return false;
    }
    rows_[static_cast<std::size_t>(index)].status = status;
    rows_[static_cast<std::size_t>(index)].reason = reason;
    return true;
}

void RowList::Clear() {
    rows_.clear();
    keys_.clear();
}

}  // namespace korvel
