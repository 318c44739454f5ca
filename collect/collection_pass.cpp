#include "collect/collection_pass.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <variant>

#include "collect/answer_archive.h"
#include "collect/json_answer.h"
#include "collect/page_extractor.h"
#include "collect/refusal_check.h"
#include "collect/request_builder.h"
#include "passes/progress_scope.h"
#include "passes/retries.h"
#include "results/size_figure.h"
#include "webutil/fetch_failure.h"
#include "webutil/http.h"
#include "webutil/transfer_engine.h"

namespace korvel {

namespace {

std::string ProgressText(std::size_t pagesDone, std::size_t pages, int rows) {
    return "采集中：第 " + std::to_string(pagesDone) + "/" + std::to_string(pages) + " 页，已找到 " +
           std::to_string(rows) + " 张";
}

// Whole seconds for the log, rounded up: a wait is never said to be shorter than it is.
std::string Seconds(std::chrono::milliseconds wait) {
    return std::to_string((wait.count() + 999) / 1000);
}

// The service asked for a verification step instead of the page, also after the cookie cure.
struct Refused {};

// What one request to the service came to: its answer, a refusal, or why the transfer failed (a stop
// among the reasons).
using Answer = std::variant<std::string, Refused, webutil::FetchFailure>;

// One pass's way to the search service. Every request waits the page wait first; passing trouble is
// tried again and each retry said in the log; a refusal gets the cookie cure, at most once per pass. One
// engine serves the whole pass: the service's host is looked up and connected to once, and its cookies
// are kept, so that a client it let through stays let through.
class ServiceClient {
  public:
    using Log = std::function<void(const std::string& line)>;

    ServiceClient(Log log, std::string searchHost, const PassSettings& settings, std::stop_token stop)
        : log_(std::move(log)),
          searchHost_(std::move(searchHost)),
          settings_(settings),
          stop_(std::move(stop)),
          engine_(webutil::TransferEngine::Cookies::kKeep),
          options_{.engine = &engine_,
                   .mayFollow = [](const std::string& target) { return !IsCaptchaAddress(target); }} {}

    // The answer to address, asked for page pageNumber.
    Answer Fetch(const std::string& address, const std::string& pageNumber) {
        Answer answer = FetchOnce(address, pageNumber);
        if (!std::holds_alternative<Refused>(answer)) {
            return answer;
        }
        if (!visitedHome_) {
            visitedHome_ = true;
            // Whatever the home page answered, asking again tells whether it helped.
            if (const webutil::Fetched home = Ask("http://" + searchHost_ + "/", false);
                !home.ok() && home.failure().kind == webutil::FailureKind::kStopped) {
                return home.failure();
            }
        }
        return FetchOnce(address, pageNumber);
    }

  private:
    // One request, after the page wait.
    webutil::Fetched Ask(const std::string& address, bool decode) {
        if (!settings_.pageSleep(settings_.pageWait, stop_)) {
            return webutil::FetchFailure{.kind = webutil::FailureKind::kStopped,
                                         .detail = "stopped before " + address};
        }
        return webutil::Fetch(address, {.decode = decode}, stop_, settings_.limits, options_);
    }

    // One answer, tried again on passing trouble. A move to the captcha host is not followed: a refusal.
    Answer FetchOnce(const std::string& address, const std::string& pageNumber) {
        const RetryNote sayRetry = [&](const webutil::FetchFailure& failure, std::size_t retry,
                                       std::chrono::milliseconds wait) {
            log_("采集第 \" " + pageNumber + "\" 页：" + webutil::FailureText(failure) + "，" +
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
        if (IsRefusalPage(page.body())) {
            return Refused{};
        }
        return std::move(page.body());
    }

    Log log_;
    std::string searchHost_;
    const PassSettings& settings_;
    std::stop_token stop_;
    webutil::TransferEngine engine_;
    webutil::FetchOptions options_;
    bool visitedHome_ = false;
};

// Told of a JSON answer that does not read as the service's, with the result page asked before it (or
// null when none was).
using UnreadableAnswer = std::function<void(const std::string& answer, const std::string* page)>;

// The entries of one page, a refusal, or why the page did not arrive (a stop among the reasons).
using PageResult = std::variant<PageEntries, Refused, webutil::FetchFailure>;

// The entries of one page: from its result page, or from the service's JSON answer for the same page when
// the source says so, or says auto and the result page had none. In auto, a JSON answer that does not
// arrive counts as one without entries, unless a stop ended it. An answer that arrives but does not read
// as the service's is told to unreadable and counts as one without entries.
PageResult FetchEntries(ResultSource source, const std::string& pageAddress, const std::string& jsonAddress,
                        const std::string& pageNumber, ServiceClient& service,
                        const UnreadableAnswer& unreadable) {
    std::optional<std::string> page;
    if (source != ResultSource::kJson) {
        Answer pageAnswer = service.Fetch(pageAddress, pageNumber);
        if (auto* text = std::get_if<std::string>(&pageAnswer)) {
            page = std::move(*text);
        } else if (auto* failure = std::get_if<webutil::FetchFailure>(&pageAnswer)) {
            return std::move(*failure);
        } else {
            return Refused{};
        }
        PageEntries entries = ExtractEntries(*page);
        if (source == ResultSource::kFlip || entries.EntryCount() > 0) {
            return entries;
        }
    }
    Answer answer = service.Fetch(jsonAddress, pageNumber);
    if (auto* failure = std::get_if<webutil::FetchFailure>(&answer)) {
        if (source == ResultSource::kJson || failure->kind == webutil::FailureKind::kStopped) {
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
        unreadable(text, page ? &*page : nullptr);
        return PageEntries{};
    }
    return std::move(*entries);
}

}  // namespace

CollectionOutcome RunCollectionPass(const PassSinks& sinks, const SearchInputs& inputs,
                                    const std::string& searchHost, const PassSettings& settings,
                                    std::stop_token stop, ResultSource source) {
    RunLog& log = sinks.log;
    ResultRows& list = sinks.rows;
    log.ClearLog();
    list.ClearRows();
    log.AppendLog("==== 采集 \" " + inputs.keyword + "\" 开始工作！ ====");

    const std::string& keyword = inputs.keyword;
    const bool openEnded = inputs.mostPages > 0;
    std::vector<std::string> addresses;
    if (openEnded) {
        for (int page = 0; page < inputs.mostPages; ++page) {
            addresses.push_back(BuildPageAddress(searchHost, keyword, page));
        }
    } else {
        addresses = BuildPageAddresses(searchHost, keyword, inputs.depthIndex);
    }
    ProgressScope progress(sinks.progress);
    ServiceClient service([&log](const std::string& line) { log.AppendLog(line); }, searchHost, settings,
                          stop);
    bool answerUnread = false;
    for (std::size_t page = 0; page < addresses.size(); ++page) {
        if (openEnded && page > 0 && inputs.morePages && !inputs.morePages()) {
            if (stop.stop_requested()) {
                return CollectionOutcome::kStopped;
            }
            break;
        }
        progress.Show(static_cast<int>(page), static_cast<int>(addresses.size()),
                      ProgressText(page, addresses.size(), list.RowCount()));
        const std::string pageNumber = std::to_string(page + 1);
        // A changed service is said at once, with what it sent kept for the user to see.
        const UnreadableAnswer unreadable = [&](const std::string& answer, const std::string* pageBody) {
            answerUnread = true;
            std::string kept;
            if (!inputs.answersFolder.empty()) {
                try {
                    kept = "，已存为 " +
                           KeepUnreadableAnswer(inputs.answersFolder, pageNumber, answer, pageBody).string();
                } catch (const std::exception& error) {
                    kept = "，无法保存（" + std::string(error.what()) + "）";
                }
            }
            log.AppendLog("采集第 \" " + pageNumber + "\" 页：服务的回答无法识别" + kept + "！");
        };
        const PageResult found = FetchEntries(source, addresses[page],
                                              BuildJsonAddress(searchHost, keyword, static_cast<int>(page)),
                                              pageNumber, service, unreadable);
        if (const auto* failure = std::get_if<webutil::FetchFailure>(&found)) {
            // A transfer that failed as the stop came is as stopped as one the stop ended.
            if (stop.stop_requested()) {
                return CollectionOutcome::kStopped;
            }
            log.AppendLog("采集第 \" " + pageNumber + "\" 页失败：" + webutil::FailureText(*failure) + "！");
            return CollectionOutcome::kPageFailed;
        }
        if (std::holds_alternative<Refused>(found)) {
            log.AppendLog("采集第 \" " + pageNumber + "\" 页：服务要求安全验证，采集中止！");
            return CollectionOutcome::kRefused;
        }
        const PageEntries& entries = std::get<PageEntries>(found);
        log.AppendLog("采集第 \" " + pageNumber + "\" 页，合集记录数 " +
                      std::to_string(entries.EntryCount()) + "！");
        // The page's rows go to the window in one step; an entry without a width or height ends the pass
        // after the rows before it.
        std::vector<ResultRow> rows;
        const std::size_t complete =
            std::min({entries.EntryCount(), entries.widths.size(), entries.heights.size()});
        for (std::size_t j = 0; j < complete; ++j) {
            rows.push_back({pageNumber + "-" + std::to_string(j + 1), entries.addresses[j], entries.widths[j],
                            entries.heights[j], RowStatus::kNone, entries.sources[j]});
        }
        const int rowsBefore = list.RowCount();
        list.AddRows(rows);
        if (complete < entries.EntryCount()) {
            return CollectionOutcome::kPageFailed;
        }
        const int rowsAfter = list.RowCount();
        sinks.progress.SetSizeFigure(SizeFigure(SizeEvent::kPageAdded, rowsAfter));
        if (stop.stop_requested()) {
            return CollectionOutcome::kStopped;
        }
        // The results have run out: the pages overlap, so a page past the end repeats what came before.
        if (openEnded && rowsAfter == rowsBefore) {
            break;
        }
    }
    log.AppendLog("==== Success！采集任务结束！ ====");
    return answerUnread ? CollectionOutcome::kDoneWithUnreadableAnswers : CollectionOutcome::kDone;
}

}  // namespace korvel
