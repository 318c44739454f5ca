#pragma once

#include <string>
#include <string_view>

#include "collect/search_service.h"

namespace korvel {

// Bing's host[:port] from KORVEL_BING_HOST, asked over http; empty when unset or empty, for the service's
// own https://www.bing.com.
std::string BingHost();

// "http://" + host, or "https://www.bing.com" for an empty host.
std::string BingOrigin(std::string_view host);

// Results Bing's async answer gives a page.
inline constexpr int kBingPageResults = 35;

// The async answer of page pageIndex (from 0) for a UTF-8 keyword: 35 results from the offset
// pageIndex * 35 + 1.
std::string BuildBingAddress(std::string_view origin, std::string_view keyword, int pageIndex);

// Bing's image search: its async answers, read by ReadBingAnswer, with a Referer of its own address.
class BingService : public SearchService {
  public:
    explicit BingService(std::string host) : origin_(BingOrigin(host)) {}

    // What the log and the rows' IDs put before a page's or a row's name.
    static constexpr std::string_view kLabel = "必应";
    std::string Label() const override { return std::string(kLabel); }
    std::vector<std::string> PageAddresses(const SearchInputs& inputs) const override;
    ServiceWay Way() const override;
    // The answer's results; an empty answer; or, told to unreadable, an answer without a result element
    // that is not an empty one, which counts as a page without entries.
    PageResult ReadPage(ServiceClient& client, const SearchInputs& inputs, const std::string& address,
                        int pageIndex, const UnreadableAnswer& unreadable) override;

  private:
    std::string origin_;
};

}  // namespace korvel
