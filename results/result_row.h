#pragma once

#include <string>
#include <string_view>

#include "results/entry_source.h"

namespace korvel {

// The download statuses a row shows: not downloaded yet, downloaded, failed, and skipped.
inline constexpr std::string_view kStatusNone = "-";
inline constexpr std::string_view kStatusOk = "OK";
inline constexpr std::string_view kStatusFailed = "失败";
// A picture not saved because the folder already has it: from the same address or with the same bytes
// ("已有"), or one that looks the same ("相似").
inline constexpr std::string_view kStatusHeld = "已有";
inline constexpr std::string_view kStatusSimilar = "相似";

// One row of the result list: the ID caption and the four sub-items, and what the record said of the
// picture's source.
struct ResultRow {
    std::string id;
    std::string address;
    std::string width;
    std::string height;
    std::string status;
    EntrySource source{};
    std::string reason{};  // why the picture failed to download; empty otherwise

    bool operator==(const ResultRow&) const = default;
};

}  // namespace korvel
