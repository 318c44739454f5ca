#include "collect/baidu_service.h"

#include <optional>

#include "collect/json_answer.h"
#include "collect/refusal_check.h"
#include "collect/request_builder.h"

namespace korvel {

std::vector<std::string> BaiduService::PageAddresses(const SearchInputs& inputs) const {
    if (inputs.mostPages <= 0) {
        return BuildPageAddresses(host_, inputs.keyword, inputs.depthIndex);
    }
    std::vector<std::string> addresses;
    for (int page = 0; page < inputs.mostPages; ++page) {
        addresses.push_back(BuildPageAddress(host_, inputs.keyword, page));
    }
    return addresses;
}

ServiceWay BaiduService::Way() const {
    return {.headers = {kBaiduLanguage},
            .homeAddress = "http://" + host_ + "/",
            .isRefusal = &IsRefusalPage,
            .mayFollow = [](const std::string& target) { return !IsCaptchaAddress(target); }};
}

PageResult BaiduService::ReadPage(ServiceClient& client, const SearchInputs& inputs,
                                  const std::string& address, int pageIndex,
                                  const UnreadableAnswer& unreadable) {
    const std::string pageNumber = std::to_string(pageIndex + 1);
    std::optional<std::string> page;
    if (source_ != ResultSource::kJson) {
        Answer pageAnswer = client.Fetch(address, pageNumber);
        if (auto* text = std::get_if<std::string>(&pageAnswer)) {
            page = std::move(*text);
        } else if (auto* failure = std::get_if<webutil::FetchFailure>(&pageAnswer)) {
            return std::move(*failure);
        } else {
            return Refused{};
        }
        PageEntries entries = ExtractEntries(*page);
        if (source_ == ResultSource::kFlip || entries.EntryCount() > 0) {
            return entries;
        }
    }
    Answer answer = client.Fetch(BuildJsonAddress(host_, inputs.keyword, pageIndex), pageNumber);
    if (auto* failure = std::get_if<webutil::FetchFailure>(&answer)) {
        if (source_ == ResultSource::kJson || failure->kind == webutil::FailureKind::kStopped) {
            return std::move(*failure);
        }
        return PageEntries{};
    }
    if (std::holds_alternative<Refused>(answer)) {
        return Refused{};
    }
    const std::string& text = std::get<std::string>(answer);
    std::optional<PageEntries> entries = ReadServiceAnswer(text);
    if (!entries) {
        unreadable(text, page ? &*page : nullptr, ".json");
        return PageEntries{};
    }
    return std::move(*entries);
}

}  // namespace korvel
