/*
 * Builds Bing-like answer pages from plain entries and serves them over a local HTTP server.
 * Entries become JSON inside an HTML attribute, so their text is escaped twice, first for JSON and
 * then for HTML. A test sets the pages by number and later reads the Referers; both are shared
 * with the request handler under one mutex.
 */
#include "tests/support/bing_stand_in.h"

namespace korvel::test {

namespace {

// Only quotes and backslashes are escaped, so the text must hold no control characters such as
// line breaks for the result to be valid JSON.
std::string JsonText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    return quoted + "\"";
}

// One pass over the input, so the & of an entity just written is not escaped again.
std::string HtmlEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped.push_back(c);
        }
    }
    return escaped;
}

}  // namespace

// Page 2 with n = 3 gives the names 2-1, 2-2, 2-3 and the widths 400, 410, 420; n = 0 gives an
// empty list.
std::vector<BingEntry> MakeBingEntries(int page, int n, const std::string& base) {
    std::vector<BingEntry> entries;
    for (int j = 1; j <= n; ++j) {
        const std::string name = std::to_string(page) + "-" + std::to_string(j);
        entries.push_back({.address = base + "/bing/" + name + ".jpg",
                           .thumb = "http://tse.mm.bing.net/th?id=OIP." + name + "&pid=Api",
                           .sourcePage = "http://source.example/post/" + name,
                           .title = "猫 picture " + name,
                           .width = 400 + 10 * (j - 1),
                           .height = 300});
    }
    return entries;
}

std::string MakeBingAnswer(const std::vector<BingEntry>& entries) {
    // The script holds an iusc element with a murl of its own, so a reader that searches the raw
    // text instead of the list items finds one result too many. The next address says first=36 in
    // each answer, whatever its page.
    std::string answer =
        "<script>var _G={};var t='<a class=\"iusc\" "
        "m=\"{&quot;murl&quot;:&quot;http://not/a/result.jpg&quot;}\">';"
        "</script>\n<div class=\"dgControl hover\" data-nextUrl=\"/images/async?q=cat&amp;first=36\">"
        "<ul class=\"dgControl_list \" data-row=\"1\">";
    int n = 0;
    for (const BingEntry& entry : entries) {
        ++n;
        // Plain JSON at this point; HtmlEscaped runs over the whole of it below. A title a"b turns
        // into a\"b here and a\&quot;b in the attribute.
        const std::string m =
            "{" + JsonText("cid") + ":" + JsonText("c" + std::to_string(n)) + "," + JsonText("purl") + ":" +
            JsonText(entry.sourcePage) + "," + JsonText("murl") + ":" + JsonText(entry.address) + "," +
            JsonText("turl") + ":" + JsonText(entry.thumb) + "," + JsonText("md5") + ":" +
            JsonText("d41d8cd9") + "," + JsonText("shkey") + ":" + JsonText("") + "," + JsonText("t") + ":" +
            JsonText(entry.title) + "," + JsonText("mid") + ":" + JsonText("M" + std::to_string(n)) + "," +
            JsonText("desc") + ":" + JsonText("") + "}";
        std::string href =
            "/images/search?view=detailV2&ccid=c" + std::to_string(n) + "&id=M" + std::to_string(n);
        // Tests whether a height is present, not its value: a height of 0 is still written. Each
        // size is left out on its own.
        if (entry.height) {
            href += "&exph=" + std::to_string(*entry.height);
        }
        if (entry.width) {
            href += "&expw=" + std::to_string(*entry.width);
        }
        // selectedIndex counts from 0, while data-idx and the ids count from 1.
        href += "&q=cat&simid=6080&ck=ABC&selectedIndex=" + std::to_string(n - 1) + "&itb=0";
        answer += "<li data-idx=\"" + std::to_string(n) +
                  "\"><div class=\"iuscp isv\"><div class=\"imgpt\"><a class=\"iusc\" "
                  "style=\"height:186px;width:248px\""
                  " m=\"" +
                  HtmlEscaped(m) + "\" mad=\"{&quot;turl&quot;:&quot;x&quot;}\" href=\"" + HtmlEscaped(href) +
                  "\" h=\"ID=images.1_" + std::to_string(n) +
                  "\"><div class=\"img_cont hoff\"><img class=\"mimg\" src=\"" + HtmlEscaped(entry.thumb) +
                  "\" alt=\"" + HtmlEscaped(entry.title) + "\"/></div></a>";
        // The size text needs both numbers, so an entry with only one has it in the href alone.
        if (entry.width && entry.height) {
            answer += "<div class=\"infopt\"><span class=\"nowrap\">" + std::to_string(*entry.width) +
                      "&#215;" + std::to_string(*entry.height) + " jpeg</span></div>";
        }
        answer += "</div></div></li>";
    }
    answer += "</ul></div>";
    return answer;
}

BingStandIn::BingStandIn() {
    // The handler is registered before the server starts, and runs on the server's threads, hence
    // the lock around the pages and Referers.
    server.server().Get(
        "/images/async", [this](const httplib::Request& request, httplib::Response& response) {
            const int first = std::stoi(request.has_param("first") ? request.get_param_value("first") : "1");
            std::lock_guard lock(mutex_);
            referers_.push_back(request.get_header_value("Referer"));
            // Pages are 35 results apart: first = 1 to 35 is page 1, and 36 gives 35 / 35 + 1 = 2.
            // Without the key, page 1 is served.
            const auto page = pages_.find((first - 1) / 35 + 1);
            response.set_content(page != pages_.end() ? page->second : MakeBingAnswer({}),
                                 "text/html; charset=utf-8");
        });
    server.Start();
}

// Replaces an answer set earlier for the page; the lock lets a test do so while requests are
// running.
void BingStandIn::SetPage(int page, std::string answer) {
    std::lock_guard lock(mutex_);
    pages_[page] = std::move(answer);
}

// Returns a copy, which the caller can read without the lock while further requests add to the
// list.
std::vector<std::string> BingStandIn::Referers() const {
    std::lock_guard lock(mutex_);
    return referers_;
}

}  // namespace korvel::test
