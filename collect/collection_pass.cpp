#include "collect/collection_pass.h"

#include <algorithm>
#include <optional>

#include "collect/page_extractor.h"
#include "collect/refusal_check.h"
#include "collect/request_builder.h"
#include "results/progress_scope.h"
#include "results/retries.h"
#include "results/size_figure.h"
#include "webutil/http.h"
#include "webutil/transfer_engine.h"

namespace korvel {

namespace {

std::string ProgressText(std::size_t pagesDone, std::size_t pages, int rows) {
    return "采集中：第 " + std::to_string(pagesDone) + "/" + std::to_string(pages) + " 页，已找到 " +
           std::to_string(rows) + " 张";
}

// Why a page did not arrive, in the words of the log.
std::string FailureReason(const webutil::FetchError& error) {
    using Reason = webutil::FetchError::Reason;
    switch (error.reason()) {
        case Reason::kStatus:
            return "HTTP " + std::to_string(error.status());
        case Reason::kTimeout:
            return "连接超时";
        case Reason::kConnectionRefused:
            return "连接被拒绝";
        case Reason::kUnresolved:
            return "找不到服务器";
        case Reason::kTooLarge:
            return "页面过大";
        case Reason::kRefusedAddress:
            return "地址不是 http 或 https";
        default:
            return error.what();
    }
}

// Fetches one result page; nullopt when the service refused it with a verification step. A move to the
// captcha host is not followed. Throws webutil::FetchError.
std::optional<std::string> FetchResultPage(const std::string& address, const webutil::FetchOptions& options,
                                           const PassSettings& settings, std::stop_token stop) {
    std::string page;
    try {
        page = WithRetries(settings.retries, stop,
                           [&] { return webutil::FetchText(address, true, stop, settings.limits, options); });
    } catch (const webutil::FetchError& error) {
        if (error.reason() == webutil::FetchError::Reason::kRedirectDeclined) {
            return std::nullopt;
        }
        throw;
    }
    if (IsRefusalPage(page)) {
        return std::nullopt;
    }
    return page;
}

// Fetches one result page and meets a refusal the way a browser would: with the cookies of the service's
// home page (visited at most once per pass), the page is asked for again. nullopt when it is refused
// again. Throws webutil::FetchError.
std::optional<std::string> FetchWithCookieCure(const std::string& address, const std::string& searchHost,
                                               const webutil::FetchOptions& options, bool& visitedHome,
                                               const PassSettings& settings, std::stop_token stop) {
    if (std::optional<std::string> page = FetchResultPage(address, options, settings, stop)) {
        return page;
    }
    if (!visitedHome) {
        visitedHome = true;
        try {
            webutil::FetchText("http://" + searchHost + "/", false, stop, settings.limits, options);
        } catch (const webutil::FetchError&) {
            // Whatever the home page answered, asking again tells whether it helped.
        }
    }
    return FetchResultPage(address, options, settings, stop);
}

// The entries of one page: from its result page, or from the service's JSON answer for the same page when
// the source says so, or says auto and the result page had none. nullopt when the service refused.
// Throws webutil::FetchError.
template <typename Fetch>
std::optional<PageEntries> FetchEntries(ResultSource source, const std::string& pageAddress,
                                        const std::string& jsonAddress, Fetch fetch) {
    if (source != ResultSource::kJson) {
        const std::optional<std::string> page = fetch(pageAddress);
        if (!page) {
            return std::nullopt;
        }
        PageEntries entries = ExtractEntries(*page);
        if (source == ResultSource::kFlip || entries.EntryCount() > 0) {
            return entries;
        }
    }
    const std::optional<std::string> answer = fetch(jsonAddress);
    if (!answer) {
        return std::nullopt;
    }
    return ExtractEntries(*answer);
}

}  // namespace

CollectionOutcome RunCollectionPass(WindowPort& window, const std::string& searchHost,
                                    const PassSettings& settings, std::stop_token stop, ResultSource source) {
    window.ClearLog();
    window.ClearRows();
    window.AppendLog("==== 采集 \" " + window.Keyword() + "\" 开始工作！ ====");

    // The boxes are read again here: the user may have typed since the opening line.
    const std::string keyword = window.Keyword();
    const std::vector<std::string> addresses = BuildPageAddresses(searchHost, keyword, window.DepthIndex());
    ProgressScope progress(window);
    // One engine for the whole pass: the service's host is looked up and connected to once, and its
    // cookies are kept, so that a client it let through stays let through.
    webutil::TransferEngine engine(webutil::TransferEngine::Cookies::kKeep);
    const webutil::FetchOptions options{
        .engine = &engine, .mayFollow = [](const std::string& target) { return !IsCaptchaAddress(target); }};
    bool visitedHome = false;
    for (std::size_t page = 0; page < addresses.size(); ++page) {
        progress.Show(static_cast<int>(page), static_cast<int>(addresses.size()),
                      ProgressText(page, addresses.size(), window.RowCount()));
        if (!SleepUnlessStopped(settings.pageWait, stop)) {
            return CollectionOutcome::kStopped;
        }
        const std::string pageNumber = std::to_string(page + 1);
        std::optional<PageEntries> found;
        try {
            found = FetchEntries(
                source, addresses[page], BuildJsonAddress(searchHost, keyword, static_cast<int>(page)),
                [&](const std::string& address) {
                    return FetchWithCookieCure(address, searchHost, options, visitedHome, settings, stop);
                });
        } catch (const webutil::FetchError& error) {
            if (stop.stop_requested()) {
                return CollectionOutcome::kStopped;
            }
            window.AppendLog("采集第 \" " + pageNumber + "\" 页失败：" + FailureReason(error) + "！");
            return CollectionOutcome::kPageFailed;
        }
        if (!found) {
            window.AppendLog("采集第 \" " + pageNumber + "\" 页：服务要求安全验证，采集中止！");
            return CollectionOutcome::kRefused;
        }
        const PageEntries& entries = *found;
        window.AppendLog("采集第 \" " + pageNumber + "\" 页，合集记录数 " +
                         std::to_string(entries.EntryCount()) + "！");
        // The page's rows go to the window in one step; an entry without a width or height ends the pass
        // after the rows before it.
        std::vector<ResultRow> rows;
        const std::size_t complete =
            std::min({entries.EntryCount(), entries.widths.size(), entries.heights.size()});
        for (std::size_t j = 0; j < complete; ++j) {
            rows.push_back({pageNumber + "-" + std::to_string(j + 1), entries.addresses[j], entries.widths[j],
                            entries.heights[j], std::string(kStatusNone), entries.sources[j]});
        }
        window.AddRows(rows);
        if (complete < entries.EntryCount()) {
            return CollectionOutcome::kPageFailed;
        }
        window.SetSizeFigure(SizeFigure(SizeEvent::PageAdded, window.RowCount()));
        if (stop.stop_requested()) {
            return CollectionOutcome::kStopped;
        }
    }
    window.AppendLog("==== Success！采集任务结束！ ====");
    window.ShowAll();
    return CollectionOutcome::kDone;
}

}  // namespace korvel
