#include "collect/bing_service.h"

#include <cstdlib>

#include "collect/bing_answer.h"
#include "collect/collection_pass.h"
#include "collect/request_builder.h"

namespace korvel {

std::string BingHost() {
    const char* host = std::getenv("KORVEL_BING_HOST");
    return host != nullptr ? std::string(host) : std::string();
}

std::string BingOrigin(std::string_view host) {
    return host.empty() ? std::string("https://www.bing.com") : "http://" + std::string(host);
}

std::string BuildBingAddress(std::string_view origin, std::string_view keyword, int pageIndex) {
    return std::string(origin) + "/images/async?q=" + FormEncode(keyword) +
           "&first=" + std::to_string(pageIndex * kBingPageResults + 1) +
           "&count=" + std::to_string(kBingPageResults) + "&async=1";
}

std::vector<std::string> BingService::PageAddresses(const SearchInputs& inputs) const {
    const int pages = inputs.mostPages > 0 ? inputs.mostPages : DepthPageCount(inputs.depthIndex);
    std::vector<std::string> addresses;
    for (int page = 0; page < pages; ++page) {
        addresses.push_back(BuildBingAddress(origin_, inputs.keyword, page));
    }
    return addresses;
}

ServiceWay BingService::Way() const {
    return {.headers = {"Referer: " + origin_ + "/"}};
}

PageResult BingService::ReadPage(ServiceClient& client, const SearchInputs&, const std::string& address,
                                 int pageIndex, const UnreadableAnswer& unreadable) {
    Answer answer = client.Fetch(address, std::to_string(pageIndex + 1));
    if (auto* failure = std::get_if<webutil::FetchFailure>(&answer)) {
        return std::move(*failure);
    }
    if (std::holds_alternative<Refused>(answer)) {
        return Refused{};
    }
    const std::string& text = std::get<std::string>(answer);
    BingAnswer read = ReadBingAnswer(text);
    switch (read.kind) {
        case BingAnswer::Kind::kResults:
            return std::move(read.entries);
        case BingAnswer::Kind::kEmpty:
            return EmptyAnswer{};
        case BingAnswer::Kind::kUnreadable:
            break;
    }
    unreadable(text, nullptr, ".html");
    return PageEntries{};
}

}  // namespace korvel
