#include "results/preview_page.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "webutil/atomic_file.h"
#include "webutil/file_uri.h"

namespace korvel {

namespace {

constexpr std::string_view kHeader =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
    "<style>body{margin-top:0;margin-left:0;border: 0px;}</style>";
constexpr std::string_view kLineEnd = "\r\n";

// Moves a picture that failed to load on to its next data-fallback-N address, and gives it the
// data-fallback-title when it has one. A gallery tile that is not near the visible part of the page keeps
// that address in data-src until it is: a failure answered from the browser's cache would otherwise move
// every tile sharing the address on at once, far ones included, and the browser fetches a lazy picture at
// once when its address changes after its first load. A tile that moves on to its last address, the
// original, is watched from then on by the close observer (see kDeferScript): originals are large, and a
// gallery whose copies all fail would otherwise hold dozens of them. It reads addresses from attributes
// only: no address is ever part of script text. Listening on the document while capturing also sees the
// pictures' error events, which do not bubble.
constexpr std::string_view kFallbackScript =
    "<script>document.addEventListener(\"error\",function(e){var p=e.target;"
    "if(!(p instanceof HTMLImageElement)||!p.hasAttribute(\"src\"))return;"
    "var n=Number(p.getAttribute(\"data-next\")||1),a=p.getAttribute(\"data-fallback-\"+n);"
    "if(a===null)return;p.setAttribute(\"data-next\",String(n+1));"
    "var t=p.getAttribute(\"data-fallback-title\");if(t!==null){p.title=t;document.title=t;}"
    "if(p.near===undefined){p.src=a;return;}"
    "if(p.getAttribute(\"data-fallback-\"+(n+1))===null){"
    "p.setAttribute(\"data-src\",a);p.removeAttribute(\"src\");p.near=false;"
    "window.korvelNear.unobserve(p);p.watch=window.korvelClose;window.korvelClose.observe(p);return;}"
    "if(p.near===false){p.setAttribute(\"data-src\",a);p.removeAttribute(\"src\");}else p.src=a;},true);";
// Each gallery tile holds its address in data-src and gets it as src only while the tile is near the
// visible part of the page (within 1,250 px; an original within 250 px); a tile far from it gives its
// picture up again, so scrolling through a long gallery does not keep every picture. Lazy loading alone is
// not enough: the browser loads local files and cached answers at once, lazy or not. Observing a tile
// anew reports where it stands at once. A tile keeps the observer that watches it in watch.
// Originals near the view wait in a queue and load one at a time, the one nearest the visible part first;
// the next starts as one has loaded (and been drawn) or failed, and a tile that leaves the 250 px drops out
// of the queue or gives its place up. Each original in flight is decoded at full size as it arrives, so a
// screen of them loading together would hold a screen of full-size bitmaps.
// Every picture that loads is scaled once to its tile's size (createImageBitmap) and drawn into a canvas,
// which takes the tile's place while the picture gives up its src. Painted itself, a picture would stay
// decoded in the engine's cache of decoded pictures long after its tile was scrolled past, up to that
// cache's limit (64 MB of a gallery's copies), and an original would be held decoded at full size (24 MB
// for 3000 x 2000) for as long as its tile is near. Drawn from the scaled bitmap rather than the picture,
// the canvas keeps no reference to the picture. Drawn from another host, the canvas cannot be read back,
// so it is shown itself. Until then the tile stays hidden, so the picture itself is never painted.
// The canvas goes as the tile leaves its observer's margin; the tile then stands as a far one does, its
// address in data-src. The canvas is kept for the next tile to be drawn: one taken out of the page holds
// its pixels until it is collected as garbage, and a long gallery scrolled through would pile them up.
constexpr std::string_view kDeferScript =
    "document.addEventListener(\"DOMContentLoaded\",function(){"
    "var wait=[],spare=[],busy=0,at=function(p){var r=p.getBoundingClientRect();"
    "return [Math.max(0,r.top-innerHeight,-r.bottom),r.top,r.left];},"
    "pump=function(){while(busy<1&&wait.length>0){var b=0,k=at(wait[0]);"
    "for(var i=1;i<wait.length;++i){var q=at(wait[i]);"
    "if(q[0]<k[0]||q[0]===k[0]&&(q[1]<k[1]||q[1]===k[1]&&q[2]<k[2])){b=i;k=q;}}"
    "var p=wait.splice(b,1)[0];p.waits=false;p.busy=true;++busy;p.src=p.getAttribute(\"data-src\");}},"
    "done=function(p){if(p.busy){p.busy=false;--busy;}if(p.waits){p.waits=false;"
    "wait.splice(wait.indexOf(p),1);}};"
    "var f=function(es,o){es.forEach(function(e){var p=e.target;"
    "if(p.tile!==undefined){if(!e.isIntersecting){p.remove();p.tile.small=undefined;"
    "p.tile.style.display=\"\";o.unobserve(p);p.tile=undefined;spare.push(p);}return;}"
    "p.near=e.isIntersecting;"
    "if(p.near){if(!p.hasAttribute(\"src\")&&p.small===undefined){"
    "p.style.visibility=\"hidden\";"
    "if(o!==window.korvelClose)p.src=p.getAttribute(\"data-src\");"
    "else if(!p.waits&&!p.busy){p.waits=true;wait.push(p);}}}"
    "else{done(p);if(p.hasAttribute(\"src\")){p.setAttribute(\"data-src\",p.getAttribute(\"src\"));"
    "p.removeAttribute(\"src\");}}"
    "});pump();};"
    "window.korvelNear=new IntersectionObserver(f,{rootMargin:\"1250px 0px\"});"
    "window.korvelClose=new IntersectionObserver(f,{rootMargin:\"250px 0px\"});"
    "document.addEventListener(\"load\",function(e){var p=e.target;"
    "if(!(p instanceof HTMLImageElement)||p.near===undefined)return;"
    "var r=window.devicePixelRatio||1,w=Math.max(1,Math.round(p.width*r)),"
    "h=Math.max(1,Math.round(p.height*r)),s=p.getAttribute(\"src\"),"
    "shown=function(){p.style.visibility=\"\";done(p);pump();};"
    "createImageBitmap(p,{resizeWidth:w,resizeHeight:h,resizeQuality:\"medium\"}).then(function(b){"
    "if(p.getAttribute(\"src\")!==s||!p.near||p.small!==undefined){b.close();return;}"
    "var c=spare.pop()||document.createElement(\"canvas\");c.width=w;c.height=h;"
    "c.style.width=p.width+\"px\";c.style.height=p.height+\"px\";c.title=p.title;"
    "c.getContext(\"2d\").drawImage(b,0,0);b.close();"
    "c.tile=p;p.small=c;p.before(c);p.style.display=\"none\";"
    "p.setAttribute(\"data-src\",s);p.removeAttribute(\"src\");"
    "p.watch.observe(c);shown();},shown);},true);"
    "document.addEventListener(\"error\",function(e){var p=e.target;"
    "if(!(p instanceof HTMLImageElement))return;p.style.visibility=\"\";done(p);pump();},true);"
    "document.querySelectorAll(\"img[data-src]\").forEach(function(p){p.near=false;"
    "p.watch=window.korvelNear;window.korvelNear.observe(p);});});";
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

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
}

// A remote address as it may be written: http or https only. Anything else (javascript:, data:, file:,
// a relative address) is left out of the page.
bool IsWebAddress(std::string_view address) {
    return StartsWithNoCase(address, "http:") || StartsWithNoCase(address, "https:");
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

// A picture line's addresses, best first, each once.
class Candidates {
  public:
    void AddWeb(const std::string& address) {
        if (IsWebAddress(address)) {
            Add(address);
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

Candidates TileCandidates(const ResultRow& row, const HeldPicture& held, const LocalFolders& folders) {
    Candidates candidates;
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
                             const LocalFolders& folders) {
    std::vector<Candidates> tiles;
    tiles.reserve(rows.size());
    // Rows without copies or saved pictures give the page as it always was, without the script; with
    // them, every tile waits until it is near the visible part of the page.
    bool deferred = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        tiles.push_back(TileCandidates(rows[i], i < held.size() ? held[i] : HeldPicture{}, folders));
        deferred = deferred || !tiles.back().Fallbacks().empty() || tiles.back().FirstIsLocal();
    }
    std::string page(kHeader);
    page.reserve(kHeader.size() + rows.size() * 300);
    if (deferred) {
        page += kFallbackScript;
        page += kDeferScript;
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
                            const LocalFolders& folders) {
    Candidates candidates;
    candidates.AddLocal(held.file, folders.downloadRoot);
    if (candidates.First().empty()) {
        candidates.AddWeb(row.address);
    }
    // Without the saved file or an original that may be written, a copy leads from the start.
    const bool copyFirst = candidates.First().empty();
    // The service's copies, largest first.
    candidates.AddWeb(row.source.hoverAddress);
    candidates.AddWeb(row.source.middleAddress);
    candidates.AddWeb(row.source.thumbAddress);
    const std::string copyTitle = row.id + std::string(kCopyTitleSuffix);

    std::string page(kHeader);
    if (!candidates.Fallbacks().empty()) {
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
        page += " data-fallback-title=\"";
        AppendEscaped(page, copyTitle);
        page += '"';
    }
    page += " />";
    page += kLineEnd;
    return page;
}

void WritePreviewPage(const std::filesystem::path& file, std::string_view content) {
    webutil::WriteFileAtomically(file, content);
}

}  // namespace korvel
