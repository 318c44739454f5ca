#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "results/row_list.h"

namespace korvel {

// One change made to the stored rows, as a copy of them replays it. Rows are named by key, so a change
// lands on the row it was made to, wherever that row stands in the copy by then.
struct RowsAppended {
    RowKey firstKey;
    std::vector<ResultRow> rows;  // statuses already reset
};
struct RowRemoved {
    RowKey key;
};
struct RowStatusSet {
    RowKey key;
    RowStatus status;
    std::string reason;
};
struct RowsReplaced {
    RowList rows;
};
using RowChange = std::variant<RowsAppended, RowRemoved, RowStatusSet, RowsReplaced>;

// Makes the change to a copy of the rows as the store made it.
void ApplyRowChange(RowList& rows, const RowChange& change);

// The rows of a result list as every thread sees them: the window's, the terminal's and the tests'. Each
// call is one step under one short lock, so a pass reads a row as it stands, and a change by any thread is
// seen at once by all. Each appended row gets a key that no other row ever gets.
//
// Passes name rows by where they stand, as the list's rules do: a download numbers the row by its place
// when it starts and marks the row standing at that place when it ends, and the sweep deletes by place.
// A command on a row the user chose names it by key, so it acts on that row even when rows before it went
// meanwhile.
//
// A copy on the UI thread (the window's list) follows through the changes it takes, in the order they were
// made.
class RowStore {
  public:
    int Count() const;
    // The row at index, or none when there is no such row.
    std::optional<ResultRow> At(int index) const;
    // Every row, as they stand now.
    std::vector<ResultRow> Rows() const;

    // Appends the rows, each with status "-" whatever it carries, and a new key.
    void Append(const std::vector<ResultRow>& rows);
    // False when there is no row at index, or with key.
    bool Remove(int index);
    bool RemoveKey(RowKey key);
    // The row as it stands with its new status, or none when there is no row at index.
    std::optional<ResultRow> SetStatus(int index, RowStatus status, std::string_view reason = {});
    void Clear();
    // Runs edit on the rows in one step; edit returns whether it changed them. It may remove rows and set
    // statuses, not append.
    bool Edit(const std::function<bool(RowList&)>& edit);

    // From now on every change is also kept for TakeChanges, until StopFollowing, which drops what waits.
    void Follow();
    void StopFollowing();
    // The changes made since the last call, in order.
    std::vector<RowChange> TakeChanges();

  private:
    // With the lock held: keeps the change when followed.
    template <typename Change>
    void Keep(Change&& change) {
        if (following_) {
            changes_.emplace_back(std::forward<Change>(change));
        }
    }

    mutable std::mutex mutex_;
    RowList rows_;
    RowKey nextKey_ = 1;
    bool following_ = false;
    std::vector<RowChange> changes_;
};

}  // namespace korvel
