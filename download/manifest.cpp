/*
 * Renders recorded pictures as JSON lines for one keyword. The pictures are first sorted on a key
 * built from each file name's leading number, then appended one by one to a single string, which
 * is returned; nothing is written to disk here.
 */
#include "download/manifest.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "webutil/json_line.h"

namespace korvel {

namespace {

// The number a file's name starts with, for the order of the lines; names without one come last.
long long LeadingNumber(const std::string& file) {
    long long number = 0;
    // Parsing stops at the first character after the digits, so "10.jpg" gives 10. A number too
    // large for long long is an error and counts as none.
    const auto [end, error] = std::from_chars(file.data(), file.data() + file.size(), number);
    return error == std::errc() && end != file.data() ? number : -1;
}

}  // namespace

void SortByFileNumber(std::vector<RecordedPicture>& pictures) {
    const auto order = [](const RecordedPicture& picture) {
        const long long number = LeadingNumber(picture.file);
        // false sorts before true, so "2.jpg" (false, 2) precedes "10.jpg" (false, 10) and "a.jpg"
        // (true, -1) follows both. The name settles ties such as "2.jpg" and "2.png".
        return std::tuple(number < 0, number, std::string_view(picture.file));
    };
    std::sort(pictures.begin(), pictures.end(),
              [&order](const RecordedPicture& a, const RecordedPicture& b) { return order(a) < order(b); });
}

std::string BuildManifest(std::vector<RecordedPicture> pictures, std::string_view keyword) {
    // Sorts the by-value parameter, so the caller's order is untouched.
    SortByFileNumber(pictures);
    std::string out;
    out.reserve(pictures.size() * 512);
    for (const RecordedPicture& picture : pictures) {
        // Sixteen digits plus the closing NUL; the zero padding turns 255 into "00000000000000ff".
        char dhash[17];
        std::snprintf(dhash, sizeof dhash, "%016llx", static_cast<unsigned long long>(picture.dhash));
        webutil::JsonLine(out)
            .Text("file_name", picture.file)
            .Text("keyword", keyword)
            .Text("url", picture.address)
            .Text("source", picture.sourcePage)
            .Text("title", picture.title)
            .Number("width", picture.width)
            .Number("height", picture.height)
            .Text("type", picture.type)
            .Number("bytes", static_cast<std::int64_t>(picture.bytes))
            .Text("sha256", picture.sha256)
            .Text("dhash", dhash)
            .Text("saved", picture.savedAt)
            .Truth("copy", IsServiceCopy(picture))
            .Text("row", picture.rowId);
    }
    return out;
}

}  // namespace korvel
