#include "collect/collection_pass.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <variant>

#include "collect/answer_archive.h"
#include "collect/search_service.h"
#include "collect/search_services.h"
#include "passes/progress_scope.h"
#include "results/size_figure.h"
#include "webutil/fetch_failure.h"

namespace korvel {

namespace {

std::string ProgressText(std::size_t pagesDone, std::size_t pages, int rows) {
    return "采集中：第 " + std::to_string(pagesDone) + "/" + std::to_string(pages) + " 页，已找到 " +
           std::to_string(rows) + " 张";
}

// An answer that no reader recognised, kept and said once its page is reported.
struct Unread {
    std::string answer;
    std::optional<std::string> page;
    std::string extension;
};

// One chosen service, its pages and its way there. While its page is asked beside another service's, its
// log lines wait in held and go to the log, in order, when the page is reported.
struct Asked {
    std::unique_ptr<SearchService> service{};
    std::string label{};
    std::vector<std::string> addresses{};
    std::unique_ptr<ServiceClient> client{};
    bool exhausted = false;  // a search for as many pages as wanted found no more rows here
    bool holding = false;
    std::vector<std::string> held{};
    std::vector<Unread> unread{};
};

// Asks one service for its page; what no reader recognises is noted for the report.
PageResult AskPage(Asked& one, const SearchInputs& inputs, std::size_t page) {
    const UnreadableAnswer unreadable = [&one](const std::string& answer, const std::string* pageBody,
                                               std::string_view extension) {
        one.unread.push_back({answer, pageBody ? std::optional<std::string>(*pageBody) : std::nullopt,
                              std::string(extension)});
    };
    return one.service->ReadPage(*one.client, inputs, one.addresses[page], static_cast<int>(page),
                                 unreadable);
}

// The pages of each service in the round, asked side by side, each service waiting its own page wait. An
// error that escapes one is raised again once both have ended.
std::vector<PageResult> AskSideBySide(const std::vector<Asked*>& due, const SearchInputs& inputs,
                                      std::size_t page) {
    std::vector<std::optional<PageResult>> found(due.size());
    std::vector<std::exception_ptr> errors(due.size());
    {
        std::vector<std::jthread> askers;
        for (std::size_t i = 0; i < due.size(); ++i) {
            due[i]->holding = true;
            askers.emplace_back([&, i] {
                try {
                    found[i] = AskPage(*due[i], inputs, page);
                } catch (...) {
                    errors[i] = std::current_exception();
                }
            });
        }
    }
    std::vector<PageResult> results;
    for (std::size_t i = 0; i < due.size(); ++i) {
        due[i]->holding = false;
        if (errors[i]) {
            std::rethrow_exception(errors[i]);
        }
        results.push_back(std::move(*found[i]));
    }
    return results;
}

}  // namespace

CollectionOutcome RunCollectionPass(const PassSinks& sinks, const SearchInputs& inputs,
                                    const ServiceHosts& hosts, const PassSettings& settings,
                                    std::stop_token stop, ResultSource source) {
    RunLog& log = sinks.log;
    ResultRows& list = sinks.rows;
    log.ClearLog();
    list.ClearRows();
    log.AppendLog("==== 采集 \" " + inputs.keyword + "\" 开始工作！ ====");

    const bool openEnded = inputs.mostPages > 0;
    std::vector<std::unique_ptr<SearchService>> services = MakeServices(inputs.engines, hosts, source);
    std::vector<Asked> asked;
    asked.reserve(services.size());  // each client's log names its own element
    std::size_t pageTotal = 0;
    std::size_t mostPages = 0;
    for (std::unique_ptr<SearchService>& service : services) {
        Asked& one = asked.emplace_back();
        one.label = service->Label();
        one.addresses = service->PageAddresses(inputs);
        one.client = std::make_unique<ServiceClient>(
            [&log, &one](const std::string& line) {
                if (one.holding) {
                    one.held.push_back(line);
                } else {
                    log.AppendLog(line);
                }
            },
            one.label, service->Way(), settings, stop);
        one.service = std::move(service);
        pageTotal += one.addresses.size();
        mostPages = std::max(mostPages, one.addresses.size());
    }
    ProgressScope progress(sinks.progress);
    bool answerUnread = false;
    std::size_t pagesDone = 0;

    // Says what one service's page came to and adds its rows; an outcome when it ends the pass.
    const auto report = [&](Asked& one, std::size_t page,
                            const PageResult& found) -> std::optional<CollectionOutcome> {
        for (const std::string& line : one.held) {
            log.AppendLog(line);
        }
        one.held.clear();
        const std::string pageNumber = std::to_string(page + 1);
        const std::string pageName = PageName(one.label, pageNumber);
        // A changed service is said, with what it sent kept for the user to see.
        for (const Unread& unread : one.unread) {
            answerUnread = true;
            std::string kept;
            if (!inputs.answersFolder.empty()) {
                try {
                    kept = "，已存为 " +
                           KeepUnreadableAnswer(inputs.answersFolder, one.label + pageNumber, unread.answer,
                                                unread.page ? &*unread.page : nullptr, unread.extension)
                               .string();
                } catch (const std::exception& error) {
                    kept = "，无法保存（" + std::string(error.what()) + "）";
                }
            }
            log.AppendLog("采集" + pageName + "：服务的回答无法识别" + kept + "！");
        }
        one.unread.clear();
        if (const auto* failure = std::get_if<webutil::FetchFailure>(&found)) {
            // A transfer that failed as the stop came is as stopped as one the stop ended.
            if (stop.stop_requested()) {
                return CollectionOutcome::kStopped;
            }
            log.AppendLog("采集" + pageName + "失败：" + webutil::FailureText(*failure) + "！");
            return CollectionOutcome::kPageFailed;
        }
        if (std::holds_alternative<Refused>(found)) {
            log.AppendLog("采集" + pageName + "：服务要求安全验证，采集中止！");
            return CollectionOutcome::kRefused;
        }
        const int rowsBefore = list.RowCount();
        if (std::holds_alternative<EmptyAnswer>(found)) {
            // Bing answers a client it distrusts with an empty list, so an empty answer is said as such.
            log.AppendLog("采集" + pageName +
                          "，合集记录数 0！（服务的回答里没有结果：可能是没有更多图片，"
                          "也可能是服务不信任本机）");
        } else {
            const PageEntries& entries = std::get<PageEntries>(found);
            log.AppendLog("采集" + pageName + "，合集记录数 " + std::to_string(entries.EntryCount()) + "！");
            // The page's rows go to the window in one step; an entry without a width or height ends the
            // pass after the rows before it.
            std::vector<ResultRow> rows;
            const std::size_t complete =
                std::min({entries.EntryCount(), entries.widths.size(), entries.heights.size()});
            for (std::size_t j = 0; j < complete; ++j) {
                rows.push_back({one.label + pageNumber + "-" + std::to_string(j + 1), entries.addresses[j],
                                entries.widths[j], entries.heights[j], RowStatus::kNone, entries.sources[j]});
            }
            list.AddRows(rows);
            if (complete < entries.EntryCount()) {
                return CollectionOutcome::kPageFailed;
            }
        }
        const int rowsAfter = list.RowCount();
        sinks.progress.SetSizeFigure(SizeFigure(SizeEvent::kPageAdded, rowsAfter));
        if (stop.stop_requested()) {
            return CollectionOutcome::kStopped;
        }
        // This service's results have run out: the pages overlap, so a page past the end repeats what
        // came before.
        if (openEnded && rowsAfter == rowsBefore) {
            one.exhausted = true;
        }
        return std::nullopt;
    };

    const auto closing = [&] {
        log.AppendLog("==== Success！采集任务结束！ ====");
        return answerUnread ? CollectionOutcome::kDoneWithUnreadableAnswers : CollectionOutcome::kDone;
    };
    // Page 1 of each service, then page 2 of each, and so on.
    for (std::size_t page = 0; page < mostPages; ++page) {
        std::vector<Asked*> due;
        for (Asked& one : asked) {
            if (page < one.addresses.size() && !one.exhausted) {
                due.push_back(&one);
            }
        }
        if (due.empty()) {
            break;
        }
        // A search for as many pages as wanted asks one page at a time, each only while more may count.
        if (openEnded || due.size() == 1) {
            for (Asked* one : due) {
                if (openEnded && pagesDone > 0 && inputs.morePages && !inputs.morePages()) {
                    if (stop.stop_requested()) {
                        return CollectionOutcome::kStopped;
                    }
                    return closing();
                }
                progress.Show(static_cast<int>(pagesDone), static_cast<int>(pageTotal),
                              ProgressText(pagesDone, pageTotal, list.RowCount()));
                ++pagesDone;
                const PageResult found = AskPage(*one, inputs, page);
                if (const std::optional<CollectionOutcome> ended = report(*one, page, found)) {
                    return *ended;
                }
            }
            continue;
        }
        progress.Show(static_cast<int>(pagesDone), static_cast<int>(pageTotal),
                      ProgressText(pagesDone, pageTotal, list.RowCount()));
        pagesDone += due.size();
        const std::vector<PageResult> found = AskSideBySide(due, inputs, page);
        for (std::size_t i = 0; i < due.size(); ++i) {
            if (const std::optional<CollectionOutcome> ended = report(*due[i], page, found[i])) {
                return *ended;
            }
        }
    }
    return closing();
}

}  // namespace korvel
