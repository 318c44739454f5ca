/*
 * Keeps the shared rows and, while a follower is set, a queue of the changes made to them. A
 * change is applied and queued under one lock, so the queue has the order of the edits; the
 * follower takes it and replays it with ApplyRowChange on its own RowStore.
 */
#include "results/live_rows.h"

#include <utility>

namespace korvel {

void ApplyRowChange(RowStore& rows, const RowChange& change) {
    if (const auto* appended = std::get_if<RowsAppended>(&change)) {
        rows.Append(appended->rows);
    } else if (const auto* removed = std::get_if<RowRemoved>(&change)) {
        rows.Remove(removed->index);
    } else if (const auto* status = std::get_if<RowStatusSet>(&change)) {
        rows.SetStatus(status->index, status->status, status->reason);
    } else {
        rows.Assign(std::get<RowsReplaced>(change).rows);
    }
}

int LiveRows::Count() const {
    const std::lock_guard lock(mutex_);
    return rows_.Count();
}

std::optional<ResultRow> LiveRows::At(int index) const {
    const std::lock_guard lock(mutex_);
    return rows_.At(index);
}

void LiveRows::Append(const std::vector<ResultRow>& rows) {
    if (rows.empty()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    const int first = rows_.Count();
    rows_.Append(rows);
    if (onChange_) {
        // Copied from the store, not the argument, so the follower gets the rows as stored. With 3
        // rows held and 2 added, first is 3 and rows 3 and 4 are copied.
        Keep(RowsAppended{{rows_.Rows().begin() + first, rows_.Rows().end()}});
    }
}

bool LiveRows::Remove(int index) {
    const std::lock_guard lock(mutex_);
    if (!rows_.Remove(index)) {
        return false;
    }
    if (onChange_) {
        Keep(RowRemoved{index});
    }
    return true;
}

bool LiveRows::SetStatus(int index, RowStatus status, std::string_view reason) {
    const std::lock_guard lock(mutex_);
    if (!rows_.SetStatus(index, status, reason)) {
        return false;
    }
    if (onChange_) {
        Keep(RowStatusSet{index, status, std::string(reason)});
    }
    return true;
}

void LiveRows::Clear() {
    Edit([](RowStore& rows) {
        if (rows.Count() == 0) {
            return false;
        }
        rows.Clear();
        return true;
    });
}

// The lock is not recursive, so edit must not call back into this object.
bool LiveRows::Edit(const std::function<bool(RowStore&)>& edit) {
    const std::lock_guard lock(mutex_);
    if (!edit(rows_)) {
        return false;
    }
    if (onChange_) {
        Keep(RowsReplaced{rows_.Rows()});
    }
    return true;
}

void LiveRows::Follow(std::function<void()> onChange) {
    const std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
    changes_.clear();
}

std::vector<RowChange> LiveRows::TakeChanges() {
    const std::lock_guard lock(mutex_);
    return std::exchange(changes_, {});
}

// Needs the lock held and onChange_ set. Only the step from an empty queue to one change calls
// onChange_: three edits before a TakeChanges give one notice, and taking the queue lets the next
// edit give another.
void LiveRows::Keep(RowChange change) {
    changes_.push_back(std::move(change));
    if (changes_.size() == 1) {
        onChange_();
    }
}

}  // namespace korvel
