#include "collect/page_extractor.h"

#include <array>

#include "collect/address_decoder.h"
#include "collect/entry_record.h"
#include "webutil/text.h"

// The page is walked once. Each key occurrence starts a line that begins with its marker ("@img",
// "@width", "@height"); CR, LF and every other quote end a line; commas then cut lines further, except a
// line that begins with "@img", which is an image address and stays whole. Only lines holding an '@' can
// yield anything, so the walk jumps from quote to quote and looks closer only at marked lines and at
// lines with an '@'.
namespace korvel {

namespace {

struct Key {
    std::string_view text;    // as it stands in the page
    std::string_view marker;  // what starts the line it opens
};

constexpr std::array<Key, 3> kKeys = {{
    {"\"objURL\":\"", "@img"},
    {"\"width\":", "@width"},
    {"\"height\":", "@height"},
}};
constexpr std::string_view kImageMarker = "@img";

constexpr std::array<bool, 256> kLineEnds = [] {
    std::array<bool, 256> ends{};
    ends['\r'] = ends['\n'] = ends['"'] = true;
    return ends;
}();

class LineSorter {
  public:
    LineSorter(std::string_view page, PageEntries& entries) : page_(page), entries_(entries) {}

    // One line after the cut: the marker that opened it, if any, followed by a stretch of the page.
    void Take(std::string_view marker, std::string_view rest) {
        if (marker.empty() && rest.find('@') == std::string_view::npos) {
            return;
        }
        std::string line;
        line.reserve(marker.size() + rest.size());
        line.append(marker).append(rest);
        if (Sort(line, "@img", entries_.addresses)) {
            std::string& address = entries_.addresses.back();
            address = DecodeAddress(address);
            // A line the objURL key opened has a record around the key; a bare "@img" line has none.
            if (marker == kImageMarker) {
                const auto keyAt =
                    static_cast<std::size_t>(rest.data() - page_.data()) - kKeys[0].text.size();
                entries_.sources.push_back(ReadEntrySource(page_, keyAt));
            } else {
                entries_.sources.emplace_back();
            }
        }
        Sort(line, "@width", entries_.widths);
        Sort(line, "@height", entries_.heights);
    }

  private:
    static bool Sort(const std::string& line, std::string_view marker, std::vector<std::string>& list) {
        if (line.find(marker) == std::string::npos) {
            return false;
        }
        list.push_back(std::string(webutil::Trim(webutil::ReplaceAllText(line, marker, ""))));
        return true;
    }

    std::string_view page_;
    PageEntries& entries_;
};

// A line between quotes or line breaks: cut at commas unless it is an image address.
void CutAtCommas(std::string_view marker, std::string_view body, LineSorter& sorter) {
    const bool isImageAddress = marker == kImageMarker || (marker.empty() && body.starts_with(kImageMarker));
    if (isImageAddress) {
        sorter.Take(marker, body);
        return;
    }
    std::size_t comma = body.find(',');
    sorter.Take(marker, body.substr(0, comma));
    while (comma != std::string_view::npos) {
        const std::size_t next = body.find(',', comma + 1);
        sorter.Take({}, body.substr(comma + 1, next == std::string_view::npos ? next : next - comma - 1));
        comma = next;
    }
}

// Walks the page once, from line to line, and hands each line that may hold an entry to the sorter.
class PageWalk {
  public:
    PageWalk(std::string_view page, LineSorter& sorter) : page_(page), sorter_(sorter) {}

    void Run() {
        std::size_t start = 0;                 // where the current line's text begins
        std::size_t nextAt = page_.find('@');  // the next '@' at or after start
        while (start <= page_.size()) {
            std::size_t begin = start;
            std::size_t from = start;  // where to look for the line's end
            if (marker_.empty()) {
                // A bare line matters only if it holds an '@'; skip from quote to quote until one does.
                if (nextAt != std::string_view::npos && nextAt < start) {
                    nextAt = page_.find('@', start);
                }
                const std::size_t quote = page_.find('"', start);
                if (nextAt >= quote) {
                    if (quote == std::string_view::npos) {
                        return;
                    }
                    start = StartNextLine(quote);
                    continue;
                }
                begin = LineStart(start, nextAt);
                from = nextAt;
            }
            const std::size_t end = LineEnd(from);
            CutAtCommas(marker_, page_.substr(begin, end - begin), sorter_);
            if (end == page_.size()) {
                return;
            }
            start = StartNextLine(end);
        }
    }

  private:
    // Ends the line at pos and starts the next: after a quote that opens a key, the key's marker starts
    // it; after any other quote or a line break, it starts bare. Returns where the next line's text begins.
    std::size_t StartNextLine(std::size_t pos) {
        marker_ = {};
        // Every key is a quote followed by 'o', 'w' or 'h': most quotes are passed over after one look.
        const char next = pos + 1 < page_.size() ? page_[pos + 1] : '\0';
        if (page_[pos] == '"' && (next == 'o' || next == 'w' || next == 'h')) {
            const std::string_view rest = page_.substr(pos);
            for (const Key& key : kKeys) {
                if (rest.starts_with(key.text)) {
                    marker_ = key.marker;
                    return pos + key.text.size();
                }
            }
        }
        return pos + 1;
    }

    // The first line end (CR, LF or a quote) at or after from; the page's size when there is none.
    std::size_t LineEnd(std::size_t from) const {
        while (from < page_.size() && !kLineEnds[static_cast<unsigned char>(page_[from])]) {
            ++from;
        }
        return from;
    }

    // Where the bare line holding pos begins: just after the last CR or LF before it, but not before start.
    std::size_t LineStart(std::size_t start, std::size_t pos) const {
        while (pos > start && page_[pos - 1] != '\r' && page_[pos - 1] != '\n') {
            --pos;
        }
        return pos;
    }

    std::string_view page_;
    LineSorter& sorter_;
    std::string_view marker_;  // what starts the current line; empty for a bare line
};

}  // namespace

PageEntries ExtractEntries(std::string_view page) {
    page = page.substr(0, page.find('\0'));
    PageEntries entries;
    LineSorter sorter(page, entries);
    PageWalk(page, sorter).Run();
    return entries;
}

}  // namespace korvel
