#pragma once

#include <string>
#include <string_view>

#include "results/entry_source.h"

namespace korvel {

// The download status of a row: not downloaded yet, downloaded, failed, skipped because the folder
// already has the picture, from the same address or with the same bytes (held) or one that looks the same
// (similar), or not wanted because its size or type falls outside what was asked for (filtered).
enum class RowStatus { kNone, kOk, kFailed, kHeld, kSimilar, kFiltered };

// The text the list, the CSV and the terminal show for a status.
constexpr std::string_view StatusText(RowStatus status) {
    switch (status) {
        case RowStatus::kNone:
            return "-";
        case RowStatus::kOk:
            return "OK";
        case RowStatus::kFailed:
            return "失败";
        case RowStatus::kHeld:
            return "已有";
        case RowStatus::kSimilar:
            return "相似";
        case RowStatus::kFiltered:
            return "不合条件";
    }
    return "-";
}

// One row of the result list: the ID caption and the four sub-items, and what the record said of the
// picture's source.
struct ResultRow {
    std::string id;
    std::string address;
    std::string width;
    std::string height;
    RowStatus status = RowStatus::kNone;
    EntrySource source{};
    std::string reason{};  // why the picture failed, was filtered or is held elsewhere; else empty

    bool operator==(const ResultRow&) const = default;
};

}  // namespace korvel
