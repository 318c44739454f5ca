#pragma once

#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <string>

#include "download/check_threads.h"
#include "download/download_gate.h"
#include "download/picture_filter.h"
#include "download/picture_intake.h"
#include "download/row_end.h"
#include "download/row_picker.h"
#include "download/row_tally.h"
#include "passes/pass_settings.h"
#include "passes/pass_sinks.h"
#include "passes/progress_scope.h"
#include "webutil/fetched.h"
#include "webutil/paced_downloads.h"

namespace korvel {

// The rows of one download pass, from the first to the last: the picker chooses which start, the paced
// transfers fetch each row's original or, when it cannot be had, the service's copies, the check threads
// check each body, and the intake keeps it; each row is then marked with its end and counted.
//
// Threading: Run runs on the pass's thread, which drives the transfers (libcurl) and alone owns the folder
// and the record, so that deciding whether a picture is new and placing it is one step; the address
// look-ups, the keeping and the commits run there between two turns of the transfers, and cost them
// nothing measurable (download_bench: the pass keeps pace with curl --parallel). Only the checks and the
// thumbnails run on the check threads. Wake may be called from any thread.
class DownloadRun {
  public:
    DownloadRun(const PassSinks& sinks, const PictureFilter& filter, PictureQuota* quota,
                const PassSettings& settings, std::stop_token stop, DownloadGate& gate, PictureIntake& intake,
                ProgressScope& progress);
    ~DownloadRun();
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    // Runs the rows to their end, or until stopped (finished false then), and gives what they came to.
    DownloadOutcome Run();
    // Makes the Run under way look again at once.
    void Wake() { downloads_.Wake(); }

  private:
    struct Job;

    bool RunRows();  // false when stopped
    // A row holds a slot while it waits for or runs a transfer; once its body is being checked the slot
    // goes to the next row, so checking never holds up the network (up to as many rows again may be in
    // their check). One row at a time keeps its slot to the end, so rows go strictly one after another.
    bool SlotFree() const;
    void StartRows();
    RowPicker::Taken Offer(int index, ResultRow row);
    void Request(int id, Job& job);
    void OnFetched(int id, webutil::Fetched result);
    void TakeChecked();
    void NextCandidate(int id, Job& job);
    void Finish(int id, RowEnd end);  // by value: its reason may be the job's
    void Mark(int index, const RowEnd& end);
    void ShowProgress();
    std::chrono::milliseconds NextWait() const;

    ResultRows& rows_;
    const PictureFilter& filter_;
    const std::stop_token stop_;
    DownloadGate& gate_;
    PictureIntake& intake_;
    ProgressScope& progress_;
    const int maxJobs_;

    RowPicker picker_;
    RowTally tally_;
    int nextJobId_ = 0;
    std::map<int, std::unique_ptr<Job>> jobs_;
    std::multiset<std::string> addressesInFlight_;  // the originals of the jobs under way
    // Destroyed before the jobs: no transfer and no check is left to touch their staging files.
    webutil::PacedDownloads downloads_;
    CheckThreads checks_;  // last: its work ends before the rest goes
};

}  // namespace korvel
