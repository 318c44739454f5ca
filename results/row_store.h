#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/result_row.h"

namespace korvel {

// The rows of a result list, with the range checks every holder of rows needs: the window's list model,
// the terminal's window and the tests' in-memory window keep their rows here. Not thread-safe.
class RowStore {
  public:
    int Count() const { return static_cast<int>(rows_.size()); }
    bool Contains(int index) const { return index >= 0 && index < Count(); }
    const std::vector<ResultRow>& Rows() const { return rows_; }
    // The row at index, or none when there is no such row.
    std::optional<ResultRow> At(int index) const;

    // Appends the rows, each with status "-" whatever it carries.
    void Append(const std::vector<ResultRow>& rows);
    // False when there is no row at index.
    bool Remove(int index);
    // Removes the rows at the given indexes (ascending, each existing) in one pass.
    void RemoveAll(const std::vector<int>& indexes);
    // False when there is no row at index.
    bool SetStatus(int index, RowStatus status, std::string_view reason = {});
    void Clear() { rows_.clear(); }
    // Replaces every row, statuses as they are.
    void Assign(std::vector<ResultRow> rows) { rows_ = std::move(rows); }

  private:
    std::vector<ResultRow> rows_;
};

}  // namespace korvel
