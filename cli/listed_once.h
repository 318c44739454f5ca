#pragma once

#include <mutex>
#include <set>
#include <string>

#include "download/picture_filter.h"
#include "download/picture_quota.h"
#include "passes/pass_sinks.h"

namespace korvel {

// The list as a search for a number of pictures fills it: a row whose address an earlier row has is not
// listed, nor, when a filter is given, a row it refuses by the service's figures; once a page's rows are
// in, the quota (when given) learns how many rows the list holds. Everything else goes to list as it is.
// Neither the filter nor the quota is owned. Any thread.
class ListedOnce : public ResultRows {
  public:
    ListedOnce(ResultRows& list, const PictureFilter* filter, PictureQuota* quota)
        : list_(list), filter_(filter), quota_(quota) {}

    void ClearRows() override;
    void AddRows(const std::vector<ResultRow>& rows) override;
    int RowCount() override { return list_.RowCount(); }
    std::optional<ResultRow> RowAt(int index) override { return list_.RowAt(index); }
    void DeleteRow(int index) override { list_.DeleteRow(index); }
    void SetStatus(int index, RowStatus status, const std::string& reason) override {
        list_.SetStatus(index, status, reason);
    }

  private:
    ResultRows& list_;
    const PictureFilter* filter_;
    PictureQuota* quota_;
    std::mutex mutex_;
    std::set<std::string> addresses_;
};

}  // namespace korvel
