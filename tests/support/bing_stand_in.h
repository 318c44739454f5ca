#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_server.h"

namespace korvel::test {

// One result of a Bing answer fixture; a size left out is missing from the element's href.
struct BingEntry {
    std::string address;
    std::string thumb{};
    std::string sourcePage{};
    std::string title{};
    std::optional<int> width{};
    std::optional<int> height{};
};

// n results whose addresses are base + "/bing/<page>-<j>.jpg", thumbnails under "http://tse.mm.bing.net",
// source pages under "http://source.example", widths running 400, 410, ... and heights 300.
std::vector<BingEntry> MakeBingEntries(int page, int n, const std::string& base);

// An async answer shaped like Bing's: a <ul class="dgControl_list"> of <li> items, each holding
// <a class="iusc" style=... m="<HTML-escaped JSON>" mad=...
// href="/images/search?...&amp;expw=..&amp;exph=.."> (keys cid, purl, murl, turl, md5, shkey, t, mid, desc in
// Bing's order) and the size text after it, with a script around the list whose text holds an element that is
// no result.
std::string MakeBingAnswer(const std::vector<BingEntry>& entries);

// A stand-in Bing on 127.0.0.1 answering /images/async by its "first" key: page k's answer (set by
// SetPage(k, ...)), else the empty result list. It records the Referer of each request.
class BingStandIn {
  public:
    BingStandIn();

    void SetPage(int page, std::string answer);
    std::vector<std::string> Referers() const;
    std::string host() const { return server.host(); }

    TestServer server;

  private:
    mutable std::mutex mutex_;
    std::map<int, std::string> pages_;
    std::vector<std::string> referers_;
};

}  // namespace korvel::test
