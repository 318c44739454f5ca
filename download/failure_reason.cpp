#include "download/failure_reason.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>

#include "webutil/fetch_failure.h"

namespace korvel {

namespace {

// True when the file starts like a web page: optional white space or a byte order mark, then "<".
bool LooksLikeWebPage(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[512] = {};
    in.read(head, sizeof head);
    std::string_view text(head, static_cast<std::size_t>(in.gcount()));
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    return text.starts_with("<");
}

}  // namespace

PictureFailure FetchFailed(webutil::FetchFailure fetch) {
    return {.kind = PictureFailure::Kind::kFetch, .fetch = std::move(fetch)};
}

PictureFailure CheckFailure(const PictureCheck& check, const std::filesystem::path& file) {
    using Kind = PictureFailure::Kind;
    std::error_code error;
    if (std::filesystem::file_size(file, error) == 0 && !error) {
        return {.kind = Kind::kEmpty};
    }
    switch (check.kind) {
        case PictureProblem::kTooLarge:
            return {.kind = Kind::kTooLarge, .pixels = check.pixels};
        case PictureProblem::kDamaged:
            return {.kind = Kind::kDamaged};
        case PictureProblem::kNotPicture:
        case PictureProblem::kNone:
            break;
    }
    return {.kind = LooksLikeWebPage(file) ? Kind::kWebPage : Kind::kNotPicture};
}

std::string FailureText(const PictureFailure& failure) {
    using Kind = PictureFailure::Kind;
    switch (failure.kind) {
        case Kind::kFetch:
            return webutil::FailureText(failure.fetch);
        case Kind::kEmpty:
            return "空文件";
        case Kind::kNotPicture:
            return "不是图片";
        case Kind::kWebPage:
            return "不是图片（HTML）";
        case Kind::kDamaged:
            return "图片不完整";
        case Kind::kTooLarge:
            return "图片过大（" + std::to_string((failure.pixels + 5'000) / 10'000) + " 万像素）";
        case Kind::kUnreadable:
            return "无法读取下载的文件";
        case Kind::kWrite:
            return "无法写入：" + failure.detail;
    }
    return "下载失败";
}

FailureTally::Cause FailureTally::CauseOf(const PictureFailure& failure) {
    const bool fetched = failure.kind == PictureFailure::Kind::kFetch;
    const webutil::FailureKind fetchKind = fetched ? failure.fetch.kind : webutil::FailureKind::kOther;
    const bool systemSays = failure.kind == PictureFailure::Kind::kWrite ||
                            (fetched && fetchKind == webutil::FailureKind::kWriteFailed);
    return {.kind = failure.kind,
            .fetchKind = fetchKind,
            .status = fetched && fetchKind == webutil::FailureKind::kStatus ? failure.fetch.status : 0,
            .tenThousandPixels = (failure.pixels + 5'000) / 10'000,
            .detail = systemSays ? (fetched ? failure.fetch.detail : failure.detail) : std::string()};
}

void FailureTally::Add(const PictureFailure& failure) {
    const Cause cause = CauseOf(failure);
    const auto found =
        std::find_if(counts_.begin(), counts_.end(), [&](const auto& count) { return count.first == cause; });
    if (found == counts_.end()) {
        counts_.push_back({cause, {failure, 1}});
    } else {
        ++found->second.second;
    }
}

std::string FailureTally::Line() const {
    if (counts_.empty()) {
        return {};
    }
    std::vector<std::pair<std::string, int>> sorted;
    for (const auto& [cause, seen] : counts_) {
        sorted.emplace_back(FailureText(seen.first), seen.second);
    }
    // Pictures end in no fixed order, so reasons as frequent as each other stand in the order of their text.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string line = "失败原因：";
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const auto& [reason, count] = sorted[i];
        if (i > 0) {
            line += "，";
        }
        // A full-width bracket already stands apart from the count.
        line += reason + (reason.ends_with("）") ? "×" : " ×") + std::to_string(count);
    }
    return line + "！";
}

}  // namespace korvel
