#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "download/picture_check.h"
#include "webutil/http.h"

namespace korvel {

// Why a picture could not be had, in the words a failed row shows: "HTTP 404", "连接失败", "超时", ...
std::string FetchFailureReason(const webutil::FetchError& error);

// Why a fetched body is not a picture that is kept: "不是图片（HTML）", "空文件", "图片不完整",
// "图片过大（N 万像素）", ...; file is the body, looked at to tell a web page from other data.
std::string CheckFailureReason(const PictureCheck& check, const std::filesystem::path& file);

// Why a picture could not be put in the folder: "无法写入：<the system's reason>".
std::string WriteFailureReason(const std::string& systemText);

// Counts failures by reason.
class FailureTally {
  public:
    void Add(const std::string& reason);
    // "失败原因：HTTP 404 ×3，不是图片（HTML）×2，图片不完整 ×1！": the most frequent first, then by text;
    // empty when nothing failed.
    std::string Line() const;

  private:
    std::vector<std::pair<std::string, int>> counts_;
};

}  // namespace korvel
