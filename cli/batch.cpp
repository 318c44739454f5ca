#include "cli/batch.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/batch_table.h"
#include "cli/dataset_list.h"
#include "cli/listed_once.h"
#include "collect/answer_archive.h"
#include "collect/request_builder.h"
#include "download/dataset_files.h"
#include "download/download_gate.h"
#include "download/download_pass.h"
#include "download/folder_name.h"
#include "download/picture_quota.h"
#include "results/list_rules.h"
#include "webutil/atomic_file.h"

namespace korvel {

namespace {

void RemoveDuplicates(KeywordWindow& window) {
    const std::vector<int> duplicates = DuplicateRows(window.Rows());
    for (auto it = duplicates.rbegin(); it != duplicates.rend(); ++it) {
        window.DeleteRow(*it);
    }
    window.AppendLog(DuplicatesRemovedLine(static_cast<int>(duplicates.size()), window.RowCount()));
}

// Rows past the first count are not listed.
void KeepFirstRows(KeywordWindow& window, int count) {
    for (int index = window.RowCount() - 1; index >= count; --index) {
        window.DeleteRow(index);
    }
}

int SearchStatus(CollectionOutcome outcome) {
    switch (outcome) {
        case CollectionOutcome::kDone:
            return kAllDone;
        case CollectionOutcome::kStopped:
            return kInterrupted;
        case CollectionOutcome::kDoneWithUnreadableAnswers:
        case CollectionOutcome::kRefused:
        case CollectionOutcome::kPageFailed:
            break;
    }
    return kPageFailed;
}

// What one keyword came to: its exit status and its line of the batch's table.
struct KeywordRun {
    int status = kAllDone;
    KeywordTally tally;
};

// A file korvel-collect cannot write is its own error, said on standard error.
void Report(KeywordRun& run, const std::function<void()>& write) {
    try {
        write();
    } catch (const std::exception& error) {
        std::cerr << "korvel-collect: " << error.what() << "\n";
        run.status = std::max(run.status, static_cast<int>(kOwnError));
    }
}

// One keyword of a batch: its window, and what its search and its download share. The search runs on
// one thread (Search), everything after it on another (Finish), which waits for the search where it must.
// With a number of pictures wanted and a download, the download starts at once and takes each page's rows
// as they arrive, and the search asks a page only while the pictures may still fall short.
class KeywordJob {
  public:
    KeywordJob(const CollectOptions& options, std::string keyword, ConsoleWindow& console,
               std::string logPrefix, std::string progressPrefix)
        : options_(options),
          keyword_(std::move(keyword)),
          window_(console, std::move(logPrefix), std::move(progressPrefix)),
          limited_(options.limit > 0),
          quota_(limited_ && options.download ? std::optional<PictureQuota>(std::in_place, options.limit)
                                              : std::optional<PictureQuota>()) {}

    void Search(std::stop_token stop) {
        try {
            SearchInputs search{.keyword = keyword_,
                                .depthIndex = options_.depthIndex,
                                .answersFolder = options_.directory / kAnswersFolderName,
                                .engines = options_.engines};
            if (quota_) {
                search.mostPages = kMostPages;
                search.morePages = [this, stop] { return quota_->WaitForRoom(stop); };
            } else if (limited_) {
                search.mostPages = kMostPages;
                search.morePages = [this] { return window_.RowCount() < options_.limit; };
            }
            searched_ =
                RunCollectionPass(Sinks(), search, SearchHost(), options_.settings, stop, options_.source);
        } catch (...) {
            searchError_ = std::current_exception();
        }
        if (quota_) {
            quota_->SearchEnded();
        }
        // Told under the lock: once Finish has seen the end, the job may go at once.
        const std::lock_guard lock(mutex_);
        searchEnded_ = true;
        searchEnd_.notify_all();
    }

    const std::string& keyword() const { return keyword_; }
    // The list as it stands.
    std::vector<ResultRow> Rows() const { return window_.Rows(); }

    KeywordRun Finish(std::stop_token stop) {
        KeywordRun run{.tally = {.keyword = keyword_}};
        std::optional<DownloadOutcome> downloaded;
        if (quota_) {
            // As in the window, a download with no rows does nothing.
            if (quota_->WaitForRows(stop)) {
                downloaded = Download(stop);
            }
            if (!WaitForSearch(stop)) {
                run.status = kInterrupted;
                return run;
            }
        } else {
            if (!WaitForSearch(stop) || searched_ == CollectionOutcome::kStopped) {
                run.status = kInterrupted;
                return run;
            }
            if (limited_) {
                KeepFirstRows(window_, options_.limit);
            }
            if (options_.unique) {
                RemoveDuplicates(window_);
            }
            // As in the window, a download with no rows does nothing.
            if (options_.download && window_.RowCount() > 0) {
                downloaded = Download(stop);
            }
        }
        run.status = SearchStatus(searched_);
        run.tally.listed = window_.RowCount();
        // The list as it stands: after the search, or with every picture's status once the download has
        // ended or been stopped.
        if (options_.csv) {
            Report(run, [&] {
                const std::filesystem::path file = options_.directory / (SafeFolderName(keyword_) + ".csv");
                webutil::WriteFileAtomically(file, BuildListCsv(window_.Rows()));
            });
        }
        if (downloaded) {
            FinishDownload(*downloaded, run);
        }
        return run;
    }

  private:
    PassSinks Sinks() {
        // With a number wanted each address is listed once, and the quota learns of every page.
        if (limited_) {
            return {window_, listedOnce_, window_};
        }
        return window_.Sinks();
    }

    DownloadOutcome Download(std::stop_token stop) {
        DownloadGate gate;
        PictureFilter filter = options_.filter;
        filter.leaveOutOptedOut = options_.BuildsDataSet() && !options_.allowOptOut;
        return RunDownloadPass(Sinks(),
                               {.keyword = keyword_,
                                .skipSimilar = options_.skipSimilar,
                                .oncePerCollection = options_.once,
                                .filter = filter,
                                .quota = quota_ ? &*quota_ : nullptr},
                               options_.settings, stop, gate, options_.directory);
    }

    // False when stopped first. A search that failed by an exception raises it here.
    bool WaitForSearch(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        if (!searchEnd_.wait(lock, stop, [this] { return searchEnded_; })) {
            return false;
        }
        if (searchError_) {
            std::rethrow_exception(searchError_);
        }
        return true;
    }

    void FinishDownload(const DownloadOutcome& outcome, KeywordRun& run) {
        run.tally.saved = outcome.saved;
        run.tally.held = outcome.sameAddress + outcome.sameContent + outcome.heldElsewhere;
        run.tally.similar = outcome.similar;
        run.tally.filtered = outcome.tooSmall + outcome.wrongType + outcome.optedOut;
        run.tally.failed = outcome.failed;
        if (!outcome.finished) {
            // Cut short: what was done still gets its summary line.
            window_.AppendLog("下载中止：成功 " + std::to_string(outcome.saved) + "，失败 " +
                              std::to_string(outcome.failed) + "！");
            run.status = kInterrupted;
            return;
        }
        if (options_.manifest || options_.captions) {
            Report(run, [&] {
                WriteDatasetFiles(DownloadRoot(options_.directory), SafeFolderName(keyword_), keyword_,
                                  {.metadata = options_.manifest, .captions = options_.captions});
            });
        }
        if (outcome.failed > 0 && run.status == kAllDone) {
            run.status = kPicturesFailed;
        }
    }

    const CollectOptions& options_;
    const std::string keyword_;
    KeywordWindow window_;
    const bool limited_;
    std::optional<PictureQuota> quota_;
    // Without a download, only the rows the size filter lets through are listed.
    ListedOnce listedOnce_{window_, limited_ && !options_.download ? &options_.filter : nullptr,
                           quota_ ? &*quota_ : nullptr};

    std::mutex mutex_;
    std::condition_variable_any searchEnd_;
    bool searchEnded_ = false;
    CollectionOutcome searched_ = CollectionOutcome::kStopped;
    std::exception_ptr searchError_;
};

}  // namespace

int RunBatch(const CollectOptions& options, ConsoleWindow& console, std::stop_token stop) {
    std::optional<DatasetList> list;
    if (!options.listFile.empty()) {
        try {
            list.emplace(options.listFile);
        } catch (const webutil::FileError& error) {
            std::cerr << "korvel-collect: " << error.what() << "\n";
            return kOwnError;
        }
    }
    const std::size_t count = options.keywords.size();
    const bool batch = count > 1;
    std::vector<std::unique_ptr<KeywordJob>> jobs;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& keyword = options.keywords[i];
        jobs.push_back(std::make_unique<KeywordJob>(
            options, keyword, console, batch ? keyword + "｜" : std::string(),
            batch ? std::to_string(i + 1) + "/" + std::to_string(count) + " " + keyword + "："
                  : std::string()));
    }

    // Ends the searches still to come once the batch has ended, whatever ended it.
    std::stop_source batchStop;
    const std::stop_callback forward(stop, [&batchStop] { batchStop.request_stop(); });
    std::jthread searching;
    if (options.download) {
        searching = std::jthread([&jobs, token = batchStop.get_token()] {
            for (const auto& job : jobs) {
                if (token.stop_requested()) {
                    break;
                }
                job->Search(token);
            }
        });
    }
    struct EndSearches {
        std::stop_source& stop;
        std::jthread& searching;
        ~EndSearches() {
            stop.request_stop();
            if (searching.joinable()) {
                searching.join();
            }
        }
    } endSearches{batchStop, searching};

    int status = kAllDone;
    std::vector<KeywordTally> tallies;
    for (std::unique_ptr<KeywordJob>& job : jobs) {
        if (!options.download) {
            job->Search(stop);
        }
        KeywordRun run = job->Finish(stop);
        status = std::max(status, run.status);
        tallies.push_back(run.tally);
        if (run.status == kInterrupted) {
            break;
        }
        if (list) {
            Report(run, [&] { list->Add(job->Rows(), job->keyword()); });
            status = std::max(status, run.status);
        }
        // Its search has ended and nothing else uses it: the batch holds only the keywords under way.
        job.reset();
    }
    // Also after an interruption: every keyword that finished is in the list whole.
    if (list) {
        KeywordRun written;
        Report(written, [&] { list->Commit(); });
        status = std::max(status, written.status);
    }
    if (batch) {
        std::string table = BatchTable(tallies);
        table.pop_back();  // the log ends each line itself
        console.AppendLog(table);
    }
    return status;
}

}  // namespace korvel
