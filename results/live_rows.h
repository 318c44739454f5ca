#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "results/row_store.h"

namespace korvel {

// One change made to live rows, as a copy of them on another thread replays it.
struct RowsAppended {
    std::vector<ResultRow> rows;  // statuses already reset
};
struct RowRemoved {
    int index;
};
struct RowStatusSet {
    int index;
    RowStatus status;
    std::string reason;
};
struct RowsReplaced {
    std::vector<ResultRow> rows;
};
using RowChange = std::variant<RowsAppended, RowRemoved, RowStatusSet, RowsReplaced>;

// Makes the change to rows as the live rows made it.
void ApplyRowChange(RowStore& rows, const RowChange& change);

// The rows of the result list as every thread sees them: each call is one step under one short lock, so
// a pass reads a row as it stands, and a change by any thread is seen at once by all. A copy on the UI
// thread (the list model) follows through the changes it takes, in the order they were made.
class LiveRows {
  public:
    int Count() const;
    // The row at index, or none when there is no such row.
    std::optional<ResultRow> At(int index) const;

    // Appends the rows, each with status "-" whatever it carries.
    void Append(const std::vector<ResultRow>& rows);
    // False when there is no row at index.
    bool Remove(int index);
    // False when there is no row at index.
    bool SetStatus(int index, RowStatus status, std::string_view reason = {});
    void Clear();
    // Runs edit on the rows in one step; edit returns whether it changed them.
    bool Edit(const std::function<bool(RowStore&)>& edit);

    // From now on every change is also kept for TakeChanges, and onChange is called when a change is
    // kept while none was waiting. onChange runs under the lock, on the changing thread: it may only
    // post a notice. An empty onChange stops following and drops the waiting changes.
    void Follow(std::function<void()> onChange);
    // The changes made since the last call, in order.
    std::vector<RowChange> TakeChanges();

  private:
    void Keep(RowChange change);

    mutable std::mutex mutex_;
    RowStore rows_;
    std::function<void()> onChange_;
    std::vector<RowChange> changes_;
};

}  // namespace korvel
