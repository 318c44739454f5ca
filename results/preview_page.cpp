#include "results/preview_page.h"

#include "webutil/atomic_file.h"

namespace korvel {

namespace {

constexpr std::string_view kHeader =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
    "<style>body{margin-top:0;margin-left:0;border: 0px;}</style>";
constexpr std::string_view kLineEnd = "\r\n";

void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

void AppendGalleryLine(std::string& out, const ResultRow& row) {
    out += "<img src=\"";
    AppendEscaped(out, row.address);
    // Lazy loading keeps a large gallery from fetching and decoding every full-size picture at once.
    out += "\" height=\"200\" width=\"200\" loading=\"lazy\" title=\"";
    AppendEscaped(out, row.id);
    out += "\" />";
    out += kLineEnd;
}

}  // namespace

std::filesystem::path PreviewPagePath() {
    // Joined with a forward slash whatever the directory's own separator.
    return std::filesystem::path(std::filesystem::current_path().string() + "/yulan.html");
}

std::string EscapeAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

std::string BuildGalleryPage(std::span<const ResultRow> rows) {
    std::string page(kHeader);
    page.reserve(kHeader.size() + rows.size() * 160);
    for (const ResultRow& row : rows) {
        AppendGalleryLine(page, row);
    }
    if (rows.empty()) {
        page += kLineEnd;
    }
    return page;
}

std::string BuildSinglePage(const ResultRow& row, int maxWidth) {
    std::string page(kHeader);
    page += "<img src=\"";
    AppendEscaped(page, row.address);
    page += "\" max-width=\"" + std::to_string(maxWidth) + "\" title=\"";
    AppendEscaped(page, row.id);
    page += "\" />";
    page += kLineEnd;
    return page;
}

void WritePreviewPage(const std::filesystem::path& file, std::string_view content) {
    webutil::WriteFileAtomically(file, content);
}

}  // namespace korvel
