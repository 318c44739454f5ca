#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "imaging/picture_check.h"
#include "webutil/http.h"

namespace korvel {

// Why a row's picture was not saved, as a value; it becomes text only where it is shown (FailureText).
struct PictureFailure {
    enum class Kind {
        kFetch,       // the transfer failed: fetch says how
        kEmpty,       // the body was empty
        kNotPicture,  // no picture of a type that is kept
        kWebPage,     // a web page where a picture was asked for
        kDamaged,     // a picture that cannot be decoded whole: truncated or damaged
        kTooLarge,    // over kMaxPicturePixels: pixels says how many
        kUnreadable,  // the downloaded file could not be read back
        kWrite,       // the picture could not be put in the folder: detail holds the system's reason
    };
    Kind kind = Kind::kFetch;
    webutil::FetchFailure fetch{};
    std::uint64_t pixels = 0;
    std::string detail{};
};

// The failure of a transfer.
PictureFailure FetchFailed(webutil::FetchFailure fetch);

// Why a fetched body is not a picture that is kept; file is the body, looked at to tell an empty file and
// a web page from other data.
PictureFailure CheckFailure(const PictureCheck& check, const std::filesystem::path& file);

// In the words a failed row shows: "HTTP 404", "超时", "不是图片（HTML）", "空文件", "图片不完整",
// "图片过大（N 万像素）", "无法写入：<the system's reason>", ...
std::string FailureText(const PictureFailure& failure);

// Counts failures by their cause: the kind, and what the text tells apart within a kind (a status, a
// size, the system's reason).
class FailureTally {
  public:
    void Add(const PictureFailure& failure);
    // "失败原因：HTTP 404 ×3，不是图片（HTML）×2，图片不完整 ×1！": the most frequent first, then by text;
    // empty when nothing failed.
    std::string Line() const;

  private:
    struct Cause {
        PictureFailure::Kind kind;
        webutil::FailureKind fetchKind;
        long status;
        std::uint64_t tenThousandPixels;
        std::string detail;
        auto operator<=>(const Cause&) const = default;
    };
    static Cause CauseOf(const PictureFailure& failure);

    std::vector<std::pair<Cause, std::pair<PictureFailure, int>>> counts_;
};

}  // namespace korvel
