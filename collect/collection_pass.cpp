#include "collect/collection_pass.h"

#include <algorithm>
#include <functional>
#include <optional>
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

// One chosen service, its pages and its way there.
struct Asked {
    std::unique_ptr<SearchService> service{};
    std::string label{};
    std::vector<std::string> addresses{};
    std::unique_ptr<ServiceClient> client{};
    bool exhausted = false;  // a search for as many pages as wanted found no more rows here
};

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
    std::vector<Asked> asked;
    std::size_t pageTotal = 0;
    std::size_t mostPages = 0;
    for (std::unique_ptr<SearchService>& service : MakeServices(inputs.engines, hosts, source)) {
        Asked one{.label = service->Label(), .addresses = service->PageAddresses(inputs)};
        one.client = std::make_unique<ServiceClient>([&log](const std::string& line) { log.AppendLog(line); },
                                                     one.label, service->Way(), settings, stop);
        one.service = std::move(service);
        pageTotal += one.addresses.size();
        mostPages = std::max(mostPages, one.addresses.size());
        asked.push_back(std::move(one));
    }
    ProgressScope progress(sinks.progress);
    bool answerUnread = false;
    std::size_t pagesDone = 0;
    // Page 1 of each service, then page 2 of each, and so on.
    for (std::size_t page = 0; page < mostPages; ++page) {
        bool anyLeft = false;
        for (Asked& one : asked) {
            if (page >= one.addresses.size() || one.exhausted) {
                continue;
            }
            anyLeft = true;
            if (openEnded && pagesDone > 0 && inputs.morePages && !inputs.morePages()) {
                if (stop.stop_requested()) {
                    return CollectionOutcome::kStopped;
                }
                log.AppendLog("==== Success！采集任务结束！ ====");
                return answerUnread ? CollectionOutcome::kDoneWithUnreadableAnswers
                                    : CollectionOutcome::kDone;
            }
            progress.Show(static_cast<int>(pagesDone), static_cast<int>(pageTotal),
                          ProgressText(pagesDone, pageTotal, list.RowCount()));
            ++pagesDone;
            const std::string pageNumber = std::to_string(page + 1);
            const std::string pageName = PageName(one.label, pageNumber);
            // A changed service is said at once, with what it sent kept for the user to see.
            const UnreadableAnswer unreadable = [&](const std::string& answer, const std::string* pageBody,
                                                    std::string_view extension) {
                answerUnread = true;
                std::string kept;
                if (!inputs.answersFolder.empty()) {
                    try {
                        kept =
                            "，已存为 " + KeepUnreadableAnswer(inputs.answersFolder, one.label + pageNumber,
                                                               answer, pageBody, extension)
                                              .string();
                    } catch (const std::exception& error) {
                        kept = "，无法保存（" + std::string(error.what()) + "）";
                    }
                }
                log.AppendLog("采集" + pageName + "：服务的回答无法识别" + kept + "！");
            };
            const PageResult found = one.service->ReadPage(*one.client, inputs, one.addresses[page],
                                                           static_cast<int>(page), unreadable);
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
                log.AppendLog("采集" + pageName + "，合集记录数 " + std::to_string(entries.EntryCount()) +
                              "！");
                // The page's rows go to the window in one step; an entry without a width or height ends the
                // pass after the rows before it.
                std::vector<ResultRow> rows;
                const std::size_t complete =
                    std::min({entries.EntryCount(), entries.widths.size(), entries.heights.size()});
                for (std::size_t j = 0; j < complete; ++j) {
                    rows.push_back({one.label + pageNumber + "-" + std::to_string(j + 1),
                                    entries.addresses[j], entries.widths[j], entries.heights[j],
                                    RowStatus::kNone, entries.sources[j]});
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
        }
        if (!anyLeft) {
            break;
        }
    }
    log.AppendLog("==== Success！采集任务结束！ ====");
    return answerUnread ? CollectionOutcome::kDoneWithUnreadableAnswers : CollectionOutcome::kDone;
}

}  // namespace korvel
