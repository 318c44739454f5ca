/*
 * Decides whether a picture is refused, and parses the size and type texts such a filter is made
 * from. The three tests need progressively more knowledge: the reported figures, the answer's
 * header values, then the checked picture itself. They share only the filter's own fields and
 * change nothing, and a refusal carries the reason text for the row. The parsers reject a text as
 * a whole rather than keep its valid part.
 */
#include "download/picture_filter.h"

#include <algorithm>
#include <array>
#include <utility>

#include "results/whole_number.h"
#include "webutil/robots_tag.h"

namespace korvel {

namespace {

// The size a filter asks for, as the reasons write it: "800×600", or the one side it bounds.
std::string Bound(int minWidth, int minHeight) {
    if (minHeight == 0) {
        return "宽 " + std::to_string(minWidth);
    }
    if (minWidth == 0) {
        return "高 " + std::to_string(minHeight);
    }
    return std::to_string(minWidth) + "×" + std::to_string(minHeight);
}

// Turns the parser's ConversionError into nullopt, so callers can treat a bad figure as an
// ordinary case.
std::optional<int> WholeNumber(std::string_view text) {
    try {
        return ParseWholeNumber(text);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

// A side of at least 1 written in digits alone, or empty for a side left open (0).
std::optional<int> Side(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    // Letting only digits through rules out signs, spaces and a second "x": in "800x600x2" the
    // height part is "600x2" and fails here.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::optional<int> side = WholeNumber(text);
    // A written zero is refused, unlike an empty side, so "0x600" is invalid while "x600" is
    // accepted.
    return side && *side > 0 ? side : std::nullopt;
}

}  // namespace

std::optional<RowEnd> PictureFilter::RefuseReported(std::string_view width, std::string_view height) const {
    const std::optional<int> w = WholeNumber(width);
    const std::optional<int> h = WholeNumber(height);
    // Both figures must parse before either is judged. With a minimum of 800×600, a reported
    // 1024×500 is refused because one short side is enough.
    if (!w || !h || (*w >= minWidth && *h >= minHeight)) {
        return std::nullopt;
    }
    return RowEnd{RowEnd::Kind::kTooSmall,
                  std::to_string(*w) + "×" + std::to_string(*h) + "，小于 " + Bound(minWidth, minHeight)};
}

std::optional<RowEnd> PictureFilter::RefuseAnswer(const std::vector<std::string>& robotsTags) const {
    if (!leaveOutOptedOut) {
        return std::nullopt;
    }
    std::optional<std::string> directive = webutil::OptOutDirective(robotsTags);
    if (!directive) {
        return std::nullopt;
    }
    return RowEnd{RowEnd::Kind::kOptedOut, std::string(webutil::kRobotsTagHeader) + ": " + *directive};
}

std::optional<RowEnd> PictureFilter::RefuseChecked(const PictureFacts& facts) const {
    // Size is tested before type, so a picture failing both is reported as too small.
    if (facts.width < minWidth || facts.height < minHeight) {
        return RowEnd{RowEnd::Kind::kTooSmall, "实际 " + std::to_string(facts.width) + "×" +
                                                   std::to_string(facts.height) + "，小于 " +
                                                   Bound(minWidth, minHeight)};
    }
    if (!extensions.empty() &&
        std::find(extensions.begin(), extensions.end(), facts.extension) == extensions.end()) {
        return RowEnd{RowEnd::Kind::kWrongType, "类型 " + facts.extension};
    }
    return std::nullopt;
}

std::optional<PictureFilter> ParseMinSize(std::string_view text) {
    const std::size_t cross = text.find('x');
    if (cross == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<int> width = Side(text.substr(0, cross));
    const std::optional<int> height = Side(text.substr(cross + 1));
    // A lone "x" leaves both sides open and would bound nothing, so it is refused.
    if (!width || !height || (*width == 0 && *height == 0)) {
        return std::nullopt;
    }
    // Only the two sides are set; the types and the opt-out choice keep their defaults.
    return PictureFilter{.minWidth = *width, .minHeight = *height};
}

std::optional<std::vector<std::string>> ParseTypes(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNames = {{
        {"jpg", "jpg"},
        {"jpeg", "jpg"},
        {"png", "png"},
        {"gif", "gif"},
        {"webp", "webp"},
        {"bmp", "bmp"},
        {"tiff", "tiff"},
        {"tif", "tiff"},
    }};
    std::vector<std::string> extensions;
    // The bound includes text.size() so that an empty text, or the end of "jpg,", still yields one
    // empty name, which is unknown and fails the whole list. After the last name start becomes
    // size + 1 and the loop ends.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view name = text.substr(start, comma - start);
        // Names match exactly: "JPG" or " png" is unknown.
        const auto known = std::find_if(kNames.begin(), kNames.end(),
                                        [name](const auto& entry) { return entry.first == name; });
        if (known == kNames.end()) {
            return std::nullopt;
        }
        // Aliases collapse to one entry, so "jpg,jpeg" gives just "jpg".
        if (std::find(extensions.begin(), extensions.end(), known->second) == extensions.end()) {
            extensions.emplace_back(known->second);
        }
        start = comma + 1;
    }
    return extensions;
}

}  // namespace korvel
