#include "collect/search_service.h"

#include "passes/retries.h"

namespace korvel {

namespace {

// Whole seconds for the log, rounded up: a wait is never said to be shorter than it is.
std::string Seconds(std::chrono::milliseconds wait) {
    return std::to_string((wait.count() + 999) / 1000);
}

}  // namespace

std::string PageName(std::string_view label, const std::string& pageNumber) {
    return std::string(label) + "第 \" " + pageNumber + "\" 页";
}

ServiceClient::ServiceClient(Log log, std::string label, ServiceWay way, const PassSettings& settings,
                             std::stop_token stop)
    : log_(std::move(log)),
      label_(std::move(label)),
      way_(std::move(way)),
      settings_(settings),
      stop_(std::move(stop)),
      engine_(webutil::TransferEngine::Cookies::kKeep),
      options_{.engine = &engine_, .mayFollow = way_.mayFollow, .headers = way_.headers} {}

Answer ServiceClient::Fetch(const std::string& address, const std::string& pageNumber) {
    Answer answer = FetchOnce(address, pageNumber);
    if (!std::holds_alternative<Refused>(answer) || way_.homeAddress.empty()) {
        return answer;
    }
    if (!visitedHome_) {
        visitedHome_ = true;
        // Whatever the home page answered, asking again tells whether it helped.
        if (const webutil::Fetched home = Ask(way_.homeAddress, false);
            !home.ok() && home.failure().kind == webutil::FailureKind::kStopped) {
            return home.failure();
        }
    }
    return FetchOnce(address, pageNumber);
}

webutil::Fetched ServiceClient::Ask(const std::string& address, bool decode) {
    if (!settings_.pageSleep(settings_.pageWait, stop_)) {
        return webutil::FetchFailure{.kind = webutil::FailureKind::kStopped,
                                     .detail = "stopped before " + address};
    }
    return webutil::Fetch(address, {.decode = decode}, stop_, settings_.limits, options_);
}

Answer ServiceClient::FetchOnce(const std::string& address, const std::string& pageNumber) {
    const RetryNote sayRetry = [&](const webutil::FetchFailure& failure, std::size_t retry,
                                   std::chrono::milliseconds wait) {
        log_("采集" + PageName(label_, pageNumber) + "：" + webutil::FailureText(failure) + "，" +
             Seconds(wait) + " 秒后重试（第 " + std::to_string(retry) + " 次）！");
    };
    webutil::Fetched page = WithRetries(
        settings_.retries, stop_, [&] { return Ask(address, true); }, sayRetry);
    if (!page.ok()) {
        if (page.failure().kind == webutil::FailureKind::kRedirectDeclined) {
            return Refused{};
        }
        return page.failure();
    }
    if (way_.isRefusal && way_.isRefusal(page.body())) {
        return Refused{};
    }
    return std::move(page.body());
}

}  // namespace korvel
