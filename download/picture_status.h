#pragma once

namespace korvel {

// Statuses of a row whose picture was not saved because the folder already has it: from the same address
// or with the same bytes ("已有"), or one that looks the same ("相似").
inline constexpr const char* kHeldStatus = "已有";
inline constexpr const char* kSimilarStatus = "相似";

}  // namespace korvel
