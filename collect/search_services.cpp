#include "collect/search_services.h"

#include "collect/baidu_service.h"
#include "collect/bing_service.h"

namespace korvel {

ServiceHosts::ServiceHosts(std::string baiduHost, std::string bingHost)
    : baidu(std::move(baiduHost)), bing(std::move(bingHost)) {}

ServiceHosts::ServiceHosts(std::string baiduHost) : ServiceHosts(std::move(baiduHost), BingHost()) {}

std::vector<std::unique_ptr<SearchService>> MakeServices(const std::vector<SearchEngine>& engines,
                                                         const ServiceHosts& hosts, ResultSource source) {
    std::vector<std::unique_ptr<SearchService>> services;
    for (const SearchEngine engine : engines) {
        switch (engine) {
            case SearchEngine::kBaidu:
                services.push_back(std::make_unique<BaiduService>(hosts.baidu, source));
                break;
            case SearchEngine::kBing:
                services.push_back(std::make_unique<BingService>(hosts.bing));
                break;
        }
    }
    return services;
}

std::optional<std::vector<SearchEngine>> ParseEngines(std::string_view text) {
    if (text == "baidu") {
        return std::vector{SearchEngine::kBaidu};
    }
    if (text == "bing") {
        return std::vector{SearchEngine::kBing};
    }
    if (text == "all") {
        return std::vector{SearchEngine::kBaidu, SearchEngine::kBing};
    }
    return std::nullopt;
}

std::string_view EngineOfRow(std::string_view rowId) {
    return rowId.starts_with(BingService::kLabel) ? "bing" : "baidu";
}

}  // namespace korvel
