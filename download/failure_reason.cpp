/*
 * Words the reason a row shows when its body fails the check: an empty file is named first, then
 * the check's verdict decides, and the body's opening bytes are read only when that verdict names
 * no more exact problem.
 */
#include "download/failure_reason.h"

#include <cctype>
#include <fstream>
#include <string_view>

#include "imaging/picture_check.h"

namespace korvel {

namespace {

// True when the file starts like a web page: optional white space or a byte order mark, then "<".
bool LooksLikeWebPage(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[512] = {};
    in.read(head, sizeof head);
    // A file that cannot be opened gives a count of 0, so the answer is false.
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

std::string CheckFailureReason(const PictureCheck& check, const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::file_size(file, error) == 0 && !error) {
        return "空文件";
    }
    switch (check.kind) {
        case PictureProblem::kTooLarge:
            // Rounded to the nearest 10,000 pixels: 123,456,789 shows as 12346.
            return "图片过大（" + std::to_string((check.pixels + 5'000) / 10'000) + " 万像素）";
        case PictureProblem::kDamaged:
            return "图片不完整";
        case PictureProblem::kNotPicture:
        case PictureProblem::kNone:
            break;
    }
    return LooksLikeWebPage(file) ? "不是图片（HTML）" : "不是图片";
}

std::string WriteFailureReason(const std::string& detail) {
    return "无法写入：" + detail;
}

}  // namespace korvel
