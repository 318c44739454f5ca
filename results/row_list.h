#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/result_row.h"

namespace korvel {

// What tells a listed row from every other: given to the row when it is appended and never to another,
// whatever happens to the list later. Keys grow in list order, since rows are only ever appended.
using RowKey = std::uint64_t;

// The rows of a result list in their order, each with its key, and the range checks every holder of rows
// needs. Not thread-safe: RowStore holds one under its lock, and the window's list keeps a copy.
class RowList {
  public:
    int Count() const { return static_cast<int>(rows_.size()); }
    bool Contains(int index) const { return index >= 0 && index < Count(); }
    const std::vector<ResultRow>& Rows() const { return rows_; }
    // The row or its key at index, or none when there is no such row.
    std::optional<ResultRow> At(int index) const;
    std::optional<RowKey> KeyAt(int index) const;
    // Where the row with this key stands, or none when it is not listed (any more).
    std::optional<int> IndexOf(RowKey key) const;

    // Appends the rows with the keys firstKey, firstKey + 1, ..., each with status "-" whatever it
    // carries; firstKey must be above every key listed.
    void Append(const std::vector<ResultRow>& rows, RowKey firstKey);
    // False when there is no row at index.
    bool Remove(int index);
    // Removes the rows at the given indexes (ascending, each existing) in one pass.
    void RemoveAll(const std::vector<int>& indexes);
    // False when there is no row at index.
    bool SetStatus(int index, RowStatus status, std::string_view reason = {});
    void Clear();

  private:
    std::vector<ResultRow> rows_;
    std::vector<RowKey> keys_;  // beside rows_, ascending
};

}  // namespace korvel
