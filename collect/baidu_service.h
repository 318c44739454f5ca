#pragma once

#include <string>

#include "collect/collection_pass.h"
#include "collect/search_service.h"

namespace korvel {

// The header Baidu's requests send: its JSON answers leave out their record list without it.
inline constexpr char kBaiduLanguage[] = "Accept-Language: zh-CN,zh;q=0.9";

// Baidu's image search at host[:port], asked over http: its "flip" result pages, its JSON answers where
// source says, the cookie cure for a refusal.
class BaiduService : public SearchService {
  public:
    BaiduService(std::string host, ResultSource source) : host_(std::move(host)), source_(source) {}

    std::string Label() const override { return {}; }
    std::vector<std::string> PageAddresses(const SearchInputs& inputs) const override;
    ServiceWay Way() const override;
    // From the result page, or from the JSON answer for the same page when the source says so, or says
    // auto and the result page had none. In auto, a JSON answer that does not arrive counts as one without
    // entries, unless a stop ended it. An answer that arrives but does not read as the service's is told to
    // unreadable and counts as one without entries.
    PageResult ReadPage(ServiceClient& client, const SearchInputs& inputs, const std::string& address,
                        int pageIndex, const UnreadableAnswer& unreadable) override;

  private:
    std::string host_;
    ResultSource source_;
};

}  // namespace korvel
