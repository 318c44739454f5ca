#include "download/download_run.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "download/download_pass.h"
#include "passes/retries.h"
#include "webutil/fetch_failure.h"
#include "webutil/robots_tag.h"
#include "webutil/text.h"

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;

// Pictures recorded together are committed together, at the latest this long after the first of them.
constexpr std::chrono::milliseconds kRecordBatchAge{150};
// The longest the pass waits on the network before it looks at its record batch and rows again.
constexpr std::chrono::milliseconds kLongestNetworkWait{50};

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

webutil::Pacing PacingFor(const PassSettings& settings, int maxJobs) {
    // One row at a time counts every host as one, so that the wait stands before every picture.
    return {.maxPerOrigin = std::min(maxJobs, kMaxTransfersPerHost),
            .wait = settings.downloadWait,
            .asOneOrigin = maxJobs == 1};
}

}  // namespace

// One row whose picture is being fetched or checked.
struct DownloadRun::Job {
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
    std::string failure;  // why the original could not be had, in its row's words
    StagingFile staging;
};

DownloadRun::DownloadRun(const PassSinks& sinks, const PictureFilter& filter, PictureQuota* quota,
                         const PassSettings& settings, std::stop_token stop, DownloadGate& gate,
                         PictureIntake& intake, ProgressScope& progress)
    : rows_(sinks.rows),
      filter_(filter),
      stop_(std::move(stop)),
      gate_(gate),
      intake_(intake),
      progress_(progress),
      maxJobs_(std::max(settings.downloadJobs, 1)),
      picker_(sinks.rows, quota),
      downloads_(settings.limits, PacingFor(settings, maxJobs_),
                 [waits = settings.retries](const webutil::FetchFailure& failure, std::size_t retry) {
                     return NextRetryWait(failure, retry, waits);
                 }),
      checks_(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, maxJobs_),
              [this] { downloads_.Wake(); }) {}

DownloadRun::~DownloadRun() = default;

DownloadOutcome DownloadRun::Run() {
    const bool finished = RunRows();
    return tally_.Outcome(finished);
}

bool DownloadRun::RunRows() {
    for (;;) {
        if (stop_.stop_requested()) {
            return false;
        }
        TakeChecked();
        if (stop_.stop_requested()) {
            return false;  // taking the checked bodies may have taken a while
        }
        intake_.CommitRecord(kRecordBatchAge);
        // As after every row, a pause asked for before the first one starts holds from the row after it.
        const bool pausing = picker_.FirstRowStarted() && gate_.PauseRequested();
        if (!pausing) {
            StartRows();
        }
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
            if (!checks_.WritingThumbnails() &&
                (picker_.QuotaMet(tally_.Counted()) || picker_.AllStarted())) {
                return true;
            }
        }
        downloads_.Perform(NextWait());
    }
}

bool DownloadRun::SlotFree() const {
    const int rows = static_cast<int>(jobs_.size());
    return maxJobs_ == 1 ? rows == 0 : rows - checks_.Checking() < maxJobs_ && rows < 2 * maxJobs_;
}

void DownloadRun::StartRows() {
    picker_.OfferRows(
        [this] {
            return SlotFree() && !picker_.QuotaTaken(tally_.Counted(), static_cast<int>(jobs_.size()));
        },
        [this](int index, ResultRow row) { return Offer(index, std::move(row)); });
}

RowPicker::Taken DownloadRun::Offer(int index, ResultRow row) {
    // Too small by the service's own figures: not worth a request.
    if (const std::optional<RowEnd> refused = filter_.RefuseReported(row.width, row.height)) {
        Mark(index, *refused);
        return RowPicker::Taken::kYes;
    }
    std::string address = webutil::UnescapeSlashes(row.address);
    // A picture the folder holds costs neither a request nor a wait.
    if (intake_.HoldsAddress(address)) {
        Mark(index, {RowEnd::Kind::kSameAddress});
        return RowPicker::Taken::kYes;
    }
    // A row whose address another row is fetching waits for it: the folder then holds its picture.
    if (!downloads_.MayStart(address, Clock::now()) || addressesInFlight_.contains(address)) {
        // One after another: nothing passes the row in its wait.
        return maxJobs_ == 1 ? RowPicker::Taken::kNoPassing : RowPicker::Taken::kLater;
    }
    const int id = nextJobId_++;
    auto job = std::make_unique<Job>(index, std::move(row), std::move(address), intake_.StagingPath());
    Job& started = *job;
    addressesInFlight_.insert(started.address);
    jobs_.emplace(id, std::move(job));
    Request(id, started);
    return RowPicker::Taken::kYes;
}

void DownloadRun::Request(int id, Job& job) {
    if (stop_.stop_requested()) {
        return;  // nothing new starts once the pass is told to stop
    }
    downloads_.Start({.address = job.candidates[job.candidate],
                      .file = job.staging.path(),
                      .referer = job.row.source.sourcePage,
                      .keepHeader = filter_.leaveOutOptedOut ? webutil::kRobotsTagHeader : ""},
                     [this, id](webutil::Fetched result) { OnFetched(id, std::move(result)); });
    ShowProgress();
}

// A transfer came back after its retries: its body goes to a check thread unless its answer opts it out,
// which ends the row (its owner's wish covers the service's copies too); a failure ends the row, or sends
// it on to the service's copies.
void DownloadRun::OnFetched(int id, webutil::Fetched result) {
    Job& job = *jobs_.at(id);
    if (result.ok()) {
        if (stop_.stop_requested()) {
            return;  // a body that arrived as the stop came is not kept
        }
        if (std::optional<RowEnd> refused = filter_.RefuseAnswer(result.keptHeader())) {
            Finish(id, std::move(*refused));  // its staging file goes with the job
            return;
        }
        checks_.Check(id, job.staging.path());
        return;
    }
    const webutil::FetchFailure& failure = result.failure();
    if (job.candidate == 0) {
        job.failure = webutil::FailureText(failure);
        // Only a picture the server will not give (a 4xx other than 429) is looked for among the copies.
        const long status = failure.kind == webutil::FailureKind::kStatus ? failure.status : 0;
        if (status < 400 || status >= 500 || status == 429) {
            Finish(id, {RowEnd::Kind::kFailed, job.failure});
            return;
        }
    }
    NextCandidate(id, job);
}

// Takes the checked bodies: a picture is kept (or skipped) here, on the pass's thread, which alone owns the
// folder and the record; a body that is no picture sends its row on to its next candidate.
void DownloadRun::TakeChecked() {
    for (CheckThreads::Checked& checked : checks_.TakeChecked()) {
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
                checks_.WriteThumbnail(kept.saved, body.thumbnail);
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
    Request(id, job);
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
    tally_.Add(end);
    rows_.SetStatus(index, end.status(), end.reason);
    if (PictureQuota* quota = picker_.quota()) {
        quota->Report(tally_.Counted(), tally_.NotCounting());
    }
    ShowProgress();
}

// With a quota, the progress is the pictures counted of those wanted; else the rows done of all.
void DownloadRun::ShowProgress() {
    const PictureQuota* quota = picker_.quota();
    const int done = quota != nullptr ? tally_.Counted() : tally_.Ended();
    const int total = quota != nullptr ? quota->Wanted() : std::max(picker_.RowCount(), tally_.Ended());
    progress_.Show(done, total,
                   DownloadProgressText(done, total, static_cast<int>(jobs_.size()), tally_.Failed()));
}

// The transfers wait on their own for what they hold back; with a slot free and rows left to start, the
// pass looks again when a host's wait ends. At most kLongestNetworkWait, for the record batch.
std::chrono::milliseconds DownloadRun::NextWait() const {
    std::chrono::milliseconds wait = kLongestNetworkWait;
    const Clock::time_point now = Clock::now();
    if (SlotFree() && picker_.RowsLeft()) {
        if (const std::optional<Clock::time_point> free = downloads_.NextOriginFree(now)) {
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*free - now));
        }
    }
    return wait;
}

}  // namespace korvel
