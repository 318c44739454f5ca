#include "download/download_pass.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "download/failure_reason.h"
#include "download/folder_name.h"
#include "download/picture_intake.h"
#include "gallery/thumbnails.h"
#include "passes/background_pool.h"
#include "passes/progress_scope.h"
#include "passes/retries.h"
#include "webutil/address.h"
#include "webutil/fetch_failure.h"
#include "webutil/files.h"
#include "webutil/parallel_downloads.h"
#include "webutil/text.h"

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;

// Pictures recorded together are committed together, at the latest this long after the first of them.
constexpr std::chrono::milliseconds kRecordBatchAge{150};
// The longest the pass waits on the network before it looks at its record batch and rows again.
constexpr std::chrono::milliseconds kLongestNetworkWait{50};
// How far past the first row not yet started the pass looks for a row whose host is free.
constexpr int kRowsLookedAhead = 64;

std::string CannotMakeFolderLine(const std::filesystem::path& folder, const std::error_code& error) {
    return "无法创建文件夹 " + folder.string() + "：" + error.message() + "！";
}

// Removes a staging file on every path that does not move it into place.
class StagingFile {
  public:
    explicit StagingFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~StagingFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    StagingFile(const StagingFile&) = delete;
    StagingFile& operator=(const StagingFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// What the check threads hand back to the pass's thread: each checked body, and each thumbnail written.
// Putting either in wakes the pass from its wait on the network.
class Mailbox {
  public:
    struct Checked {
        int job;
        CheckedBody body;
    };

    explicit Mailbox(std::function<void()> wake) : wake_(std::move(wake)) {}

    void Put(Checked checked) {
        {
            const std::lock_guard lock(mutex_);
            checked_.push_back(std::move(checked));
        }
        wake_();
    }
    void PutThumbnailWritten() {
        {
            const std::lock_guard lock(mutex_);
            ++thumbnailsWritten_;
        }
        wake_();
    }
    int TakeThumbnailsWritten() {
        const std::lock_guard lock(mutex_);
        return std::exchange(thumbnailsWritten_, 0);
    }
    std::vector<Checked> Take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(checked_, {});
    }

  private:
    const std::function<void()> wake_;
    std::mutex mutex_;
    std::vector<Checked> checked_;
    int thumbnailsWritten_ = 0;
};

// One row whose picture is being fetched or checked.
struct Job {
    Job(int index, ResultRow row, std::string address, std::filesystem::path staging)
        : index(index), row(std::move(row)), address(std::move(address)), staging(std::move(staging)) {
        // The original first, then the service's copies, largest first, each address once.
        candidates.push_back(this->address);
        for (const std::string* copy : {&this->row.source.hoverAddress, &this->row.source.middleAddress,
                                        &this->row.source.thumbAddress}) {
            std::string unescaped = webutil::UnescapeSlashes(*copy);
            if (!unescaped.empty() &&
                std::find(candidates.begin(), candidates.end(), unescaped) == candidates.end()) {
                candidates.push_back(std::move(unescaped));
            }
        }
    }

    int index;  // where the row stood when it started: it is numbered index + 1 and marked there
    ResultRow row;
    std::string address;  // the original, unescaped
    std::vector<std::string> candidates;
    std::size_t candidate = 0;
    std::size_t retry = 0;
    std::string failure;  // why the original could not be had, in its row's words
    bool waiting = true;  // for its next request; else fetching or being checked
    Clock::time_point notBefore{};
    StagingFile staging;
};

// The transfers of one host under way, and when it may next be asked.
struct Host {
    int active = 0;
    Clock::time_point nextRequest{};
};

// The rows of one pass, from the first to the last, through the transfers, the check threads and the
// record. Runs on the pass's thread; only the checks run elsewhere.
class DownloadRun {
  public:
    DownloadRun(const PassSinks& sinks, const DownloadInputs& inputs, const PassSettings& settings,
                std::stop_token stop, DownloadGate& gate, PictureIntake& intake, ProgressScope& progress)
        : log_(sinks.log),
          rows_(sinks.rows),
          filter_(inputs.filter),
          quota_(inputs.quota),
          settings_(settings),
          stop_(std::move(stop)),
          gate_(gate),
          intake_(intake),
          progress_(progress),
          maxJobs_(std::max(settings.downloadJobs, 1)),
          perHost_(std::min(maxJobs_, kMaxTransfersPerHost)),
          downloads_(settings.limits, perHost_),
          pool_(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, maxJobs_)) {}

    // Returns what the rows came to; finished is false when stopped.
    DownloadOutcome Run() {
        const bool finished = RunRows();
        DownloadOutcome outcome = outcome_;
        outcome.finished = finished;
        outcome.failureReasons = failures_.Line();
        return outcome;
    }
    // Makes the Run under way look again at once; any thread.
    void Wake() { downloads_.Wake(); }

  private:
    // False when stopped.
    bool RunRows();
    // The key under which a host's transfers are counted; one key for all when one row goes at a time,
    // so that the wait stands before every picture.
    std::string HostKey(const std::string& address) const {
        return maxJobs_ == 1 ? std::string() : webutil::OriginOf(address);
    }
    bool HostAllows(const std::string& key, Clock::time_point now) {
        const Host& host = hosts_[key];
        return host.active < perHost_ && now >= host.nextRequest;
    }
    // A row holds a slot while it waits for or runs a transfer; once its body is being checked the slot
    // goes to the next row, so checking never holds up the network (up to as many rows again may be in
    // their check). One row at a time keeps its slot to the end, so rows go strictly one after another.
    bool SlotFree() const {
        const int rows = static_cast<int>(jobs_.size());
        return maxJobs_ == 1 ? rows == 0 : rows - checking_ < maxJobs_ && rows < 2 * maxJobs_;
    }
    bool Started(int index) const { return index < firstUnstarted_ || startedAhead_.contains(index); }
    // Rows that count toward a quota: saved or held in this folder.
    int Counted() const { return outcome_.saved + outcome_.sameAddress + outcome_.sameContent; }
    int NotCounting() const {
        return outcome_.failed + outcome_.similar + outcome_.heldElsewhere + outcome_.tooSmall +
               outcome_.wrongType;
    }
    // With a quota, no row starts once those counted and under way make it up.
    bool QuotaTaken() const {
        return quota_ != nullptr && Counted() + static_cast<int>(jobs_.size()) >= quota_->Wanted();
    }
    bool QuotaMet() const { return quota_ != nullptr && Counted() >= quota_->Wanted(); }
    bool AllRowsStarted();

    void StartRows();
    void MarkStarted(int index);
    void StartWaitingJobs();
    void Request(int id, Job& job, Clock::time_point now);
    void OnFetched(int id, const std::string& hostKey, std::optional<webutil::FetchFailure> failure);
    void Check(int id, const Job& job);
    void TakeMail();
    void NextCandidate(int id, Job& job);
    void Finish(int id, RowEnd end);  // by value: its reason may be the job's
    void Mark(int index, const RowEnd& end);
    void ShowProgress();
    std::chrono::milliseconds NextWait();

    RunLog& log_;
    ResultRows& rows_;
    const PictureFilter& filter_;
    PictureQuota* const quota_;
    const PassSettings& settings_;
    std::stop_token stop_;
    DownloadGate& gate_;
    PictureIntake& intake_;
    ProgressScope& progress_;
    const int maxJobs_;
    const int perHost_;

    DownloadOutcome outcome_;
    FailureTally failures_;
    int rowCount_ = 0;
    int rowsDone_ = 0;
    int firstUnstarted_ = 0;
    std::set<int> startedAhead_;  // rows past firstUnstarted_ that have started
    int nextJobId_ = 0;
    int checking_ = 0;           // rows whose body is being checked
    int thumbnailsWriting_ = 0;  // thumbnails of saved pictures not yet written
    std::map<int, std::unique_ptr<Job>> jobs_;
    std::map<std::string, Host> hosts_;
    std::multiset<std::string> addressesInFlight_;  // the originals of the jobs under way
    // Destroyed before the jobs: no transfer and no check is left to touch their staging files.
    webutil::ParallelDownloads downloads_;
    Mailbox mailbox_{[this] { downloads_.Wake(); }};
    BackgroundPool pool_;  // last: its checks end before the mailbox goes
};

bool DownloadRun::RunRows() {
    for (;;) {
        if (stop_.stop_requested()) {
            return false;
        }
        TakeMail();
        if (stop_.stop_requested()) {
            return false;  // taking the mail may have taken a while
        }
        intake_.CommitRecord(kRecordBatchAge);
        // As after every row, a pause asked for before the first one starts holds from the row after it.
        const bool pausing = firstUnstarted_ > 0 && gate_.PauseRequested();
        if (!pausing) {
            StartRows();
        }
        StartWaitingJobs();
        if (jobs_.empty()) {
            if (pausing) {
                // Everything under way has ended and is recorded before the worker waits.
                intake_.CommitRecord();
                ShowProgress();
                if (!gate_.PauseIfRequested()) {
                    return false;
                }
                continue;
            }
            // Every picture saved has its thumbnail before the pass ends.
            if (thumbnailsWriting_ == 0 && (QuotaMet() || AllRowsStarted())) {
                return true;
            }
        }
        downloads_.Perform(NextWait());
    }
}

// True when every row has started and no more will come. The search's end is read before the count, so
// that rows it added before it ended are counted.
bool DownloadRun::AllRowsStarted() {
    if (quota_ != nullptr && !quota_->SearchHasEnded()) {
        return false;
    }
    rowCount_ = rows_.RowCount();
    return firstUnstarted_ >= rowCount_;
}

void DownloadRun::StartRows() {
    if (!SlotFree() || QuotaTaken()) {
        return;
    }
    // The count is read anew: a Search or a deletion meanwhile moves the end of the list.
    rowCount_ = rows_.RowCount();
    int looked = 0;
    for (int index = firstUnstarted_;
         index < rowCount_ && SlotFree() && !QuotaTaken() && looked < kRowsLookedAhead; ++index) {
        if (Started(index)) {
            continue;
        }
        ++looked;
        // Read as it starts, so that a row deleted meanwhile is not fetched for another.
        std::optional<ResultRow> row = rows_.RowAt(index);
        if (!row) {
            rowCount_ = index;  // rows were deleted after the count was read
            break;
        }
        // Too small by the service's own figures: not worth a request.
        if (const std::optional<RowEnd> refused = filter_.RefuseReported(row->width, row->height)) {
            MarkStarted(index);
            Mark(index, *refused);
            continue;
        }
        std::string address = webutil::UnescapeSlashes(row->address);
        // A picture the folder holds costs neither a request nor a wait.
        if (intake_.HoldsAddress(address)) {
            MarkStarted(index);
            Mark(index, {RowEnd::Kind::kSameAddress});
            continue;
        }
        const Clock::time_point now = Clock::now();
        // A row whose address another row is fetching waits for it: the folder then holds its picture.
        if (!HostAllows(HostKey(address), now) || addressesInFlight_.contains(address)) {
            if (maxJobs_ == 1) {
                break;  // one after another: nothing passes the row in its wait
            }
            continue;
        }
        MarkStarted(index);
        const int id = nextJobId_++;
        auto job = std::make_unique<Job>(index, std::move(*row), std::move(address), intake_.StagingPath());
        Job& started = *job;
        addressesInFlight_.insert(started.address);
        jobs_.emplace(id, std::move(job));
        Request(id, started, now);
    }
}

void DownloadRun::MarkStarted(int index) {
    if (index != firstUnstarted_) {
        startedAhead_.insert(index);
        return;
    }
    ++firstUnstarted_;
    while (startedAhead_.erase(firstUnstarted_) > 0) {
        ++firstUnstarted_;
    }
}

void DownloadRun::StartWaitingJobs() {
    const Clock::time_point now = Clock::now();
    for (auto& [id, job] : jobs_) {
        if (job->waiting && now >= job->notBefore &&
            HostAllows(HostKey(job->candidates[job->candidate]), now)) {
            Request(id, *job, now);
        }
    }
}

void DownloadRun::Request(int id, Job& job, Clock::time_point now) {
    if (stop_.stop_requested()) {
        return;  // nothing new starts once the pass is told to stop
    }
    const std::string& address = job.candidates[job.candidate];
    std::string key = HostKey(address);
    Host& host = hosts_[key];
    ++host.active;
    host.nextRequest = now + settings_.downloadWait;
    job.waiting = false;
    downloads_.Start({.address = address, .file = job.staging.path(), .referer = job.row.source.sourcePage},
                     [this, id, key = std::move(key)](webutil::Fetched result) {
                         OnFetched(id, key, result.ok() ? std::nullopt : std::optional(result.failure()));
                     });
    ShowProgress();
}

void DownloadRun::OnFetched(int id, const std::string& hostKey,
                            std::optional<webutil::FetchFailure> failure) {
    --hosts_[hostKey].active;
    Job& job = *jobs_.at(id);
    if (!failure) {
        Check(id, job);
        return;
    }
    // Passing trouble is tried again; a Retry-After holds back that host alone.
    if (IsWorthRetrying(*failure) && job.retry < settings_.retries.backoff.size()) {
        const auto wait = RetryWait(*failure, job.retry, settings_.retries);
        ++job.retry;
        job.waiting = true;
        job.notBefore = Clock::now() + wait;
        if (failure->retryAfter) {
            Host& host = hosts_[hostKey];
            host.nextRequest = std::max(host.nextRequest, job.notBefore);
        }
        return;
    }
    if (job.candidate == 0) {
        job.failure = webutil::FailureText(*failure);
        // Only a picture the server will not give (a 4xx other than 429) is looked for among the copies.
        const long status = failure->kind == webutil::FailureKind::kStatus ? failure->status : 0;
        if (status < 400 || status >= 500 || status == 429) {
            Finish(id, {RowEnd::Kind::kFailed, job.failure});
            return;
        }
    }
    NextCandidate(id, job);
}

void DownloadRun::Check(int id, const Job& job) {
    if (stop_.stop_requested()) {
        return;  // a body that arrived as the stop came is not kept
    }
    ++checking_;
    pool_.Post([this, id, file = job.staging.path()] { mailbox_.Put({id, PictureIntake::Check(file)}); });
}

// Takes the checked bodies: a picture is kept (or skipped) here, on the pass's thread, which alone owns the
// folder and the record; a body that is no picture sends its row on to its next candidate.
void DownloadRun::TakeMail() {
    thumbnailsWriting_ -= mailbox_.TakeThumbnailsWritten();
    for (Mailbox::Checked& checked : mailbox_.Take()) {
        --checking_;
        Job& job = *jobs_.at(checked.job);
        const CheckedBody& body = checked.body;
        if (body.facts && body.digest) {
            if (std::optional<RowEnd> refused = filter_.RefuseChecked(*body.facts)) {
                Finish(checked.job, std::move(*refused));
                continue;
            }
            RowEnd kept = intake_.Keep(job.row, job.address, job.candidates[job.candidate],
                                       job.staging.path(), body, job.index + 1);
            if (!kept.saved.empty()) {
                // For the gallery and file managers; encoding it is work for a check thread.
                ++thumbnailsWriting_;
                pool_.Post([this, file = kept.saved, thumbnail = body.thumbnail] {
                    WriteThumbnail(file, thumbnail);
                    mailbox_.PutThumbnailWritten();
                });
            }
            Finish(checked.job, std::move(kept));
            continue;
        }
        if (job.candidate == 0) {
            job.failure = body.failure;
        }
        NextCandidate(checked.job, job);
    }
}

void DownloadRun::NextCandidate(int id, Job& job) {
    if (++job.candidate == job.candidates.size()) {
        Finish(id, {RowEnd::Kind::kFailed, job.failure});
        return;
    }
    job.retry = 0;
    job.waiting = true;
    job.notBefore = {};
}

void DownloadRun::Finish(int id, RowEnd end) {
    const auto job = jobs_.find(id);
    const int index = job->second->index;
    addressesInFlight_.erase(addressesInFlight_.find(job->second->address));
    jobs_.erase(job);
    Mark(index, end);
}

// Marks whichever row stands at index now; when none does, nothing is marked.
void DownloadRun::Mark(int index, const RowEnd& end) {
    switch (end.kind) {
        case RowEnd::Kind::kSaved:
            ++outcome_.saved;
            break;
        case RowEnd::Kind::kSavedCopy:
            ++outcome_.saved;
            ++outcome_.copies;
            break;
        case RowEnd::Kind::kFailed:
            ++outcome_.failed;
            break;
        case RowEnd::Kind::kSameAddress:
            ++outcome_.sameAddress;
            break;
        case RowEnd::Kind::kSameContent:
            ++outcome_.sameContent;
            break;
        case RowEnd::Kind::kSimilar:
            ++outcome_.similar;
            break;
        case RowEnd::Kind::kHeldElsewhere:
            ++outcome_.heldElsewhere;
            break;
        case RowEnd::Kind::kTooSmall:
            ++outcome_.tooSmall;
            break;
        case RowEnd::Kind::kWrongType:
            ++outcome_.wrongType;
            break;
    }
    failures_.Add(end);
    rows_.SetStatus(index, end.status(), end.reason);
    ++rowsDone_;
    if (quota_ != nullptr) {
        quota_->Report(Counted(), NotCounting());
    }
    ShowProgress();
}

// With a quota, the progress is the pictures counted of those wanted; else the rows done of all.
void DownloadRun::ShowProgress() {
    const int done = quota_ != nullptr ? Counted() : rowsDone_;
    const int total = quota_ != nullptr ? quota_->Wanted() : std::max(rowCount_, rowsDone_);
    progress_.Show(done, total,
                   DownloadProgressText(done, total, static_cast<int>(jobs_.size()), outcome_.failed));
}

// Until the next request that waits only on time may go, at most kLongestNetworkWait.
std::chrono::milliseconds DownloadRun::NextWait() {
    const Clock::time_point now = Clock::now();
    Clock::time_point due = now + kLongestNetworkWait;
    const auto consider = [&](const std::string& key, Clock::time_point notBefore) {
        const Host& host = hosts_[key];
        if (host.active < perHost_) {
            due = std::min(due, std::max(notBefore, host.nextRequest));
        }
    };
    for (const auto& [id, job] : jobs_) {
        if (job->waiting) {
            consider(HostKey(job->candidates[job->candidate]), job->notBefore);
        }
    }
    if (SlotFree() && firstUnstarted_ < rowCount_) {
        for (const auto& [key, host] : hosts_) {
            if (host.nextRequest > now) {
                consider(key, host.nextRequest);
            }
        }
    }
    return std::chrono::ceil<std::chrono::milliseconds>(std::max(due - now, Clock::duration::zero()));
}

}  // namespace

std::string DownloadSummaryLine(int succeeded, int failed) {
    if (failed == 0) {
        return "所有数据全部下载成功！";
    }
    return "下载完成：成功 " + std::to_string(succeeded) + "，失败 " + std::to_string(failed) + "！";
}

std::string SkippedPicturesLine(int sameAddress, int sameContent, int similar) {
    return "跳过已有图片 " + std::to_string(sameAddress + sameContent + similar) + " 张（地址相同 " +
           std::to_string(sameAddress) + "，内容相同 " + std::to_string(sameContent) + "，相似 " +
           std::to_string(similar) + "）！";
}

std::string FilteredPicturesLine(int tooSmall, int wrongType) {
    return "不合条件 " + std::to_string(tooSmall + wrongType) + " 张（尺寸 " + std::to_string(tooSmall) +
           "，类型 " + std::to_string(wrongType) + "）！";
}

std::string DownloadProgressText(int done, int total, int inFlight, int failed) {
    return "下载中 " + std::to_string(done) + "/" + std::to_string(total) + "（进行 " +
           std::to_string(inFlight) + "，失败 " + std::to_string(failed) + "）";
}

std::filesystem::path DownloadRoot(const std::filesystem::path& currentDirectory) {
    return currentDirectory / "data";
}

DownloadOutcome RunDownloadPass(const PassSinks& sinks, const DownloadInputs& inputs,
                                const PassSettings& settings, std::stop_token stop, DownloadGate& gate,
                                const std::filesystem::path& currentDirectory) {
    // Whatever way the pass ends, a search waiting on its quota stops waiting.
    struct EndQuota {
        PictureQuota* quota;
        ~EndQuota() {
            if (quota != nullptr) {
                quota->DownloadEnded();
            }
        }
    } endQuota{inputs.quota};
    RunLog& log = sinks.log;
    const std::filesystem::path root = DownloadRoot(currentDirectory);
    const std::error_code rootError = webutil::EnsureDir(root);
    const std::string folderName = SafeFolderName(inputs.keyword);
    const std::filesystem::path folder = folderName.empty() ? root : root / folderName;
    // Every row fails without its folder; the log says why once.
    if (rootError) {
        log.AppendLog(CannotMakeFolderLine(root, rootError));
    } else if (const std::error_code folderError = webutil::EnsureDir(folder)) {
        log.AppendLog(CannotMakeFolderLine(folder, folderError));
    }
    ProgressScope progress(sinks.progress);
    // A folder of thousands of pictures takes a while to reconcile: the strip says how far it is.
    PictureIntake intake(
        root, folderName, folder, inputs.skipSimilar, inputs.oncePerCollection,
        [&log](const std::string& line) { log.AppendLog(line); }, stop,
        [&progress](std::size_t checked, std::size_t toCheck) {
            if (checked % 50 != 0 && checked != toCheck) {
                return;  // often enough to see it move, seldom enough not to keep the window busy
            }
            progress.Show(static_cast<int>(checked), static_cast<int>(toCheck),
                          "核对文件夹 " + std::to_string(checked) + "/" + std::to_string(toCheck));
        });
    if (stop.stop_requested()) {
        return {};
    }
    DownloadOutcome outcome;
    {
        DownloadRun run(sinks, inputs, settings, stop, gate, intake, progress);
        const std::stop_callback wake(stop, [&run] { run.Wake(); });
        outcome = run.Run();
    }
    if (!outcome.finished) {
        return outcome;
    }
    intake.CloseRecord();
    if (outcome.copies > 0) {
        log.AppendLog("原图不可得，改存服务端副本 " + std::to_string(outcome.copies) + " 张！");
    }
    // Bytes held in another folder are bytes held: the same count as those held here.
    const int sameContent = outcome.sameContent + outcome.heldElsewhere;
    if (outcome.sameAddress + sameContent + outcome.similar > 0) {
        log.AppendLog(SkippedPicturesLine(outcome.sameAddress, sameContent, outcome.similar));
    }
    if (outcome.tooSmall + outcome.wrongType > 0) {
        log.AppendLog(FilteredPicturesLine(outcome.tooSmall, outcome.wrongType));
    }
    if (!outcome.failureReasons.empty()) {
        log.AppendLog(outcome.failureReasons);
    }
    log.AppendLog(DownloadSummaryLine(outcome.saved, outcome.failed));
    // Parked before the caller reports the end, so a Continue pressed as soon as the buttons are back is
    // not lost.
    gate.Park();
    return outcome;
}

}  // namespace korvel
