#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "download/row_end.h"

namespace korvel {

struct PictureCheck;

// Why a fetched body is not a picture that is kept, in the words its row shows: "空文件", "不是图片",
// "不是图片（HTML）", "图片不完整", "图片过大（N 万像素）". file is the body, looked at to tell an empty file
// and a web page from other data.
std::string CheckFailureReason(const PictureCheck& check, const std::filesystem::path& file);

// A checked body that could not be read back to be hashed.
inline constexpr char kUnreadableReason[] = "无法读取下载的文件";

// A picture that could not be put in the folder, with the system's reason.
std::string WriteFailureReason(const std::string& detail);

// Counts the failed rows by their reason, the text each shows.
class FailureTally {
  public:
    // A row that ended as failed; any other end is not counted.
    void Add(const RowEnd& end);
    // "失败原因：HTTP 404 ×3，不是图片（HTML）×2，图片不完整 ×1！": the most frequent first, then by text;
    // empty when nothing failed.
    std::string Line() const;

  private:
    std::vector<std::pair<std::string, int>> counts_;  // in the order the reasons first came
};

}  // namespace korvel
