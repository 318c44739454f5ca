#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "collect/page_extractor.h"
#include "passes/pass_settings.h"
#include "webutil/fetch_failure.h"
#include "webutil/http.h"
#include "webutil/transfer_engine.h"

namespace korvel {

struct SearchInputs;

// The service asked for a verification step instead of the page, also after the cookie cure.
struct Refused {};

// An answer that holds the service's result list with nothing in it, or nothing at all.
struct EmptyAnswer {};

// What one request to the service came to: its answer, a refusal, or why the transfer failed (a stop
// among the reasons).
using Answer = std::variant<std::string, Refused, webutil::FetchFailure>;

// The entries of one page, an empty answer, a refusal, or why the page did not arrive.
using PageResult = std::variant<PageEntries, EmptyAnswer, Refused, webutil::FetchFailure>;

// Told of an answer that does not read as the service's, with the result page asked before it (or null
// when none was) and the file name ending that suits the answer (".json", ".html").
using UnreadableAnswer =
    std::function<void(const std::string& answer, const std::string* page, std::string_view extension)>;

// How requests to one service go.
struct ServiceWay {
    std::vector<std::string> headers{};  // sent with every request ("Name: value")
    std::string homeAddress{};           // asked once a pass when the service refuses; empty: no cure
    // True for an answer that is a verification step; none is when empty.
    std::function<bool(std::string_view answer)> isRefusal{};
    // Asked of each redirect's target; a target it declines is a refusal. Every one is followed when empty.
    std::function<bool(const std::string& target)> mayFollow{};
};

// "第 " n" 页" with the service's label before it ("必应第 " n" 页"): how the log names a page.
std::string PageName(std::string_view label, const std::string& pageNumber);

// One pass's way to one search service. Every request waits the page wait first; passing trouble is tried
// again and each retry said in the log; a refusal gets the cookie cure, at most once per pass. One engine
// serves the whole pass: the service's host is looked up and connected to once, and its cookies are kept,
// so that a client it let through stays let through.
class ServiceClient {
  public:
    using Log = std::function<void(const std::string& line)>;

    ServiceClient(Log log, std::string label, ServiceWay way, const PassSettings& settings,
                  std::stop_token stop);

    // The answer to address, asked for page pageNumber.
    Answer Fetch(const std::string& address, const std::string& pageNumber);

  private:
    webutil::Fetched Ask(const std::string& address, bool decode);
    Answer FetchOnce(const std::string& address, const std::string& pageNumber);

    Log log_;
    std::string label_;
    ServiceWay way_;
    const PassSettings& settings_;
    std::stop_token stop_;
    webutil::TransferEngine engine_;
    webutil::FetchOptions options_;
    bool visitedHome_ = false;
};

// A search service: which pages a search asks of it, how its requests go, and how its answers read. The
// collection pass runs each chosen service through this; a new service is one more of these, made where
// the services are chosen (search_services.h).
class SearchService {
  public:
    virtual ~SearchService() = default;

    // What the log and the rows' IDs name the service by; empty for Baidu, whose lines and IDs stand as
    // they always have.
    virtual std::string Label() const = 0;
    // The addresses of the pages a search asks for, first page first.
    virtual std::vector<std::string> PageAddresses(const SearchInputs& inputs) const = 0;
    virtual ServiceWay Way() const = 0;
    // The entries of the page pageIndex (from 0) at address, asked through client.
    virtual PageResult ReadPage(ServiceClient& client, const SearchInputs& inputs, const std::string& address,
                                int pageIndex, const UnreadableAnswer& unreadable) = 0;
};

}  // namespace korvel
