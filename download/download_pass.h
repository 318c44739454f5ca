#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "download/download_gate.h"
#include "download/picture_filter.h"
#include "download/picture_quota.h"
#include "download/row_tally.h"
#include "passes/pass_settings.h"
#include "passes/pass_sinks.h"

namespace korvel {

// Transfers one host gets at once, whatever the pass's own limit.
inline constexpr int kMaxTransfersPerHost = 4;

// What a download pass is for: the keyword box's text and whether pictures that look like one the folder
// holds are skipped, as they stood when the user started or continued it; for a collection built from a
// terminal, also whether bytes another folder holds are skipped, what a picture must be to be kept, and a
// number of pictures wanted (not owned; it outlives the pass). The filter leaves out pictures whose owners
// opt out only where the caller asks it to: a data set's run, not the window.
struct DownloadInputs {
    std::string keyword;
    bool skipSimilar = false;
    bool oncePerCollection = false;
    PictureFilter filter{};
    PictureQuota* quota = nullptr;
};

// The line that closes a download pass: the success line when nothing failed, else the counts.
std::string DownloadSummaryLine(int succeeded, int failed);

// The line before the summary when rows were skipped: for the same address, the same bytes, or a
// similar picture.
std::string SkippedPicturesLine(int sameAddress, int sameContent, int similar);

// The line before the summary when rows were filtered out, by size, by type and by their owners' opt-out
// (told only when some were).
std::string FilteredPicturesLine(int tooSmall, int wrongType, int optedOut);

// The status strip's text while pictures download: done of total rows, how many are in flight, how many
// failed.
std::string DownloadProgressText(int done, int total, int inFlight, int failed);

// One download pass. Creates the download root and the folder named after the keyword (made safe by
// SafeFolderName; an empty keyword means the root itself), logging why when it cannot, and reconciles the
// folder with the record (see PictureIntake).
//
// Rows start in list order, up to settings.downloadJobs at once and kMaxTransfersPerHost to one host,
// with settings.downloadWait between two requests to one host; a row whose host is at its limit or in its
// wait does not hold back later rows of other hosts (with one job at a time, rows go strictly one after
// another and the wait stands before each). A row whose address the folder already holds is marked
// "已有" at once and costs neither a slot nor a wait. Any other row is read again when it starts, fetched
// with its source page as Referer, tried again on passing trouble as settings.retries say, and when the
// original cannot be had the service's copies are tried. Its body is checked on check threads beside the
// transfers, then kept by the pass's own thread, which alone owns the folder and the record: saved as (k +
// 1).<type> (or the next free number) for the row that started at k, or skipped as "已有" or "相似". The row
// then standing at k is marked "OK", "失败" with its reason, or the skip.
//
// A row whose size or type the filter refuses reads "不合条件" with why: by the service's figures before it
// is fetched, by the picture's own after its check; it is neither saved nor counted a failure. So is a row
// whose picture's answer (the final one, after redirects) carries an X-Robots-Tag that opts it out, when the
// filter leaves those out: its body is dropped unchecked, and the service's copies are not tried. With
// oncePerCollection, bytes that another folder under the root holds are skipped as "已有" ("已在 <where>").
// With a quota, the search may still be adding rows: the pass waits for them until it ends, starts a row
// only while the rows saved, held and under way are fewer than wanted, and ends once that many are saved
// or held; rows it did not start stay as they are.
//
// A pause lets the rows under way end, then waits in the gate; Continue goes on with the first row not yet
// started. At the end logs how many copies stood in for originals, how many rows were skipped and why rows
// failed (when any), then the closing line, and parks the gate; the caller then opens the download root and
// gives the download buttons back. The status strip shows the progress while the pass runs. When stopped,
// every transfer ends at once, no partial file is left, and the closing steps are skipped.
DownloadOutcome RunDownloadPass(const PassSinks& sinks, const DownloadInputs& inputs,
                                const PassSettings& settings, std::stop_token stop, DownloadGate& gate,
                                const std::filesystem::path& currentDirectory);

}  // namespace korvel
