#include "results/preview_page.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "results/fallback_script.h"
#include "results/gallery_script.h"
#include "results/picture_scheme.h"
#include "webutil/atomic_file.h"
#include "webutil/file_uri.h"
#include "webutil/text.h"

namespace korvel {

namespace {

constexpr std::string_view kHeader =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
    "<style>body{margin-top:0;margin-left:0;border: 0px;}</style>";
constexpr std::string_view kLineEnd = "\r\n";

// The page's scripts (results/fallback.js and results/gallery.js), each a fixed text that reads addresses
// from attributes only: no address is ever part of script text.
constexpr std::string_view kScriptStart = "<script>";
constexpr std::string_view kScriptEnd = "</script>";

// Escapes &, <, > and " so a text from a remote page stays inside its attribute value.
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

// A remote address as it may be written: http or https only. Anything else (javascript:, data:, file:,
// a relative address) is left out of the page. Only the scheme is read, not webutil::IsWebAddress's
// "http://": rows keep addresses as the service wrote them, some with JSON-escaped slashes
// ("http:\/\/host\/a.jpg"), and the page writes them so; the browser reads each "\" in an http or https
// address as "/".
bool IsWebAddress(std::string_view address) {
    return webutil::StartsWithIgnoringCase(address, "http:") ||
           webutil::StartsWithIgnoringCase(address, "https:");
}

// The file:// address of file when it lies inside folder, by its path as written.
std::optional<std::string> LocalAddress(const std::filesystem::path& file,
                                        const std::filesystem::path& folder) {
    if (file.empty() || folder.empty() || !file.is_absolute() || !folder.is_absolute()) {
        return std::nullopt;
    }
    const std::filesystem::path normal = file.lexically_normal();
    const std::filesystem::path inside = normal.lexically_relative(folder.lexically_normal());
    if (inside.empty() || inside == "." || *inside.begin() == "..") {
        return std::nullopt;
    }
    return webutil::FileUri(normal);
}

// A picture line's addresses, best first, each once. Web addresses are written as web says, those
// through the picture scheme with the row's source page.
class Candidates {
  public:
    Candidates(WebPictures web, std::string_view sourcePage) : web_(web), sourcePage_(sourcePage) {}

    void AddWeb(const std::string& address) {
        if (IsWebAddress(address)) {
            Add(web_ == WebPictures::kDirect ? address : PictureSchemeAddress(address, sourcePage_));
        }
    }
    void AddLocal(const std::filesystem::path& file, const std::filesystem::path& folder) {
        if (const std::optional<std::string> address = LocalAddress(file, folder)) {
            firstIsLocal_ = firstIsLocal_ || list_.empty();
            Add(*address);
        }
    }

    // The address for src: empty when none may be written, which leaves a broken picture, as an
    // address that does not load would.
    std::string_view First() const { return list_.empty() ? std::string_view() : list_.front(); }
    bool FirstIsLocal() const { return firstIsLocal_; }
    std::span<const std::string> Fallbacks() const {
        return list_.empty() ? std::span<const std::string>() : std::span(list_).subspan(1);
    }

  private:
    void Add(const std::string& address) {
        if (std::find(list_.begin(), list_.end(), address) == list_.end()) {
            list_.push_back(address);
        }
    }

    WebPictures web_;
    std::string_view sourcePage_;
    std::vector<std::string> list_;
    bool firstIsLocal_ = false;
};

void AppendFallbacks(std::string& out, const Candidates& candidates) {
    int n = 0;
    for (const std::string& address : candidates.Fallbacks()) {
        out += " data-fallback-" + std::to_string(++n) + "=\"";
        AppendEscaped(out, address);
        out += '"';
    }
}

Candidates TileCandidates(const ResultRow& row, const HeldPicture& held, const LocalFolders& folders,
                          WebPictures web) {
    Candidates candidates(web, row.source.sourcePage);
    candidates.AddLocal(held.thumbnail, folders.thumbnails);
    candidates.AddWeb(row.source.thumbAddress);
    candidates.AddWeb(row.source.middleAddress);
    candidates.AddWeb(row.address);
    return candidates;
}

// A deferred tile holds its first address in data-src until the script gives it as src; a tile with no
// address stands broken from the start.
void AppendGalleryLine(std::string& out, const ResultRow& row, const Candidates& candidates, bool deferred) {
    out += deferred && !candidates.First().empty() ? "<img data-src=\"" : "<img src=\"";
    AppendEscaped(out, candidates.First());
    // Lazy loading keeps a large gallery from fetching and decoding every picture at once.
    out += "\" height=\"200\" width=\"200\" loading=\"lazy\" title=\"";
    AppendEscaped(out, row.id);
    out += '"';
    AppendFallbacks(out, candidates);
    out += " />";
    out += kLineEnd;
}

}  // namespace

std::filesystem::path PreviewPagePath() {
    // Joined with a forward slash whatever the directory's own separator.
    return std::filesystem::path(std::filesystem::current_path().string() + "/yulan.html");
}

std::string BuildGalleryPage(std::span<const ResultRow> rows, std::span<const HeldPicture> held,
                             const LocalFolders& folders, WebPictures web) {
    std::vector<Candidates> tiles;
    tiles.reserve(rows.size());
    // Rows without copies or saved pictures give the page as it always was, without the script; with
    // them, every tile waits until it is near the visible part of the page.
    bool deferred = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        tiles.push_back(TileCandidates(rows[i], i < held.size() ? held[i] : HeldPicture{}, folders, web));
        deferred = deferred || !tiles.back().Fallbacks().empty() || tiles.back().FirstIsLocal();
    }
    std::string page(kHeader);
    page.reserve(kHeader.size() + rows.size() * 300);
    if (deferred) {
        page += kScriptStart;
        page += kFallbackScript;
        page += kGalleryScript;
        page += kScriptEnd;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        AppendGalleryLine(page, rows[i], tiles[i], deferred);
    }
    if (rows.empty()) {
        page += kLineEnd;
    }
    return page;
}

std::string BuildSinglePage(const ResultRow& row, int maxWidth, const HeldPicture& held,
                            const LocalFolders& folders, WebPictures web) {
    Candidates candidates(web, row.source.sourcePage);
    candidates.AddLocal(held.file, folders.downloadRoot);
    const bool showsHeld = !candidates.First().empty();
    // The original: shown when the folder holds nothing of the row, else the saved file's fallback.
    candidates.AddWeb(row.address);
    const std::size_t beforeCopies = candidates.Fallbacks().size() + (candidates.First().empty() ? 0 : 1);
    // A copy leads when the folder holds one, or when there is neither a saved file nor an original that
    // may be written.
    const bool copyFirst = showsHeld ? held.copy : candidates.First().empty();
    // The service's copies, largest first.
    candidates.AddWeb(row.source.hoverAddress);
    candidates.AddWeb(row.source.middleAddress);
    candidates.AddWeb(row.source.thumbAddress);
    const std::string copyTitle = row.id + std::string(kCopyTitleSuffix);

    std::string page(kHeader);
    if (!candidates.Fallbacks().empty()) {
        page += kScriptStart;
        page += kFallbackScript;
        page += kScriptEnd;
    }
    page += "<img src=\"";
    AppendEscaped(page, candidates.First());
    page += "\" max-width=\"" + std::to_string(maxWidth) + "\" title=\"";
    AppendEscaped(page, copyFirst && !candidates.First().empty() ? copyTitle : row.id);
    page += '"';
    if (!candidates.Fallbacks().empty()) {
        AppendFallbacks(page, candidates);
        // Behind the saved file, the original goes by the row's own title, and every copy after it says it
        // is one.
        if (showsHeld && beforeCopies == 2) {
            page += " data-fallback-title-1=\"";
            AppendEscaped(page, row.id);
            page += '"';
        }
        if (candidates.Fallbacks().size() + 1 > beforeCopies) {
            page += " data-fallback-title=\"";
            AppendEscaped(page, copyTitle);
            page += '"';
        }
    }
    page += " />";
    page += kLineEnd;
    return page;
}

void WritePreviewPage(const std::filesystem::path& file, std::string_view content) {
    webutil::WriteFileAtomically(file, content);
}

}  // namespace korvel
