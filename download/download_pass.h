#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "download/download_gate.h"
#include "results/pass_settings.h"
#include "results/window_port.h"

namespace korvel {

// The download root under a current directory: current directory + "/data".
std::filesystem::path DownloadRoot(const std::filesystem::path& currentDirectory);

// The line that closes a download pass: the success line when nothing failed, else the counts.
std::string DownloadSummaryLine(int succeeded, int failed);

// The line before the summary when rows were skipped: for the same address, the same bytes, or a
// similar picture.
std::string SkippedPicturesLine(int sameAddress, int sameContent, int similar);

// One download pass. Creates the download root and the folder named after the keyword box's text (made
// safe by SafeFolderName; an empty keyword means the root itself), logging why when it cannot, and reconciles
// the folder with the record (see PictureIntake), reading once whether similar pictures are skipped. Then for
// each row index k while k is below the row count as it stands then: a row whose address the folder already
// holds is marked "已有" at once; any other waits settings.downloadWait, is downloaded and checked, and saved
// as (k + 1).<type> (or the next free number), or skipped as "已有" or "相似". A picture's request carries
// its source page as Referer; passing trouble is tried again as settings.retries say; an original that
// cannot be had gives way to the service's copies. The row then standing at k is marked "OK", "失败" or
// the skip; then the pass waits in the gate when a pause was requested. Afterwards logs how many copies
// stood in for originals and how many rows were skipped (when any), then the closing line, parks the
// gate, opens the download root and enables the download buttons. The status strip shows the progress while
// the pass runs. Returns false when stopped before the end; the closing steps are then skipped.
bool RunDownloadPass(WindowPort& window, const PassSettings& settings, std::stop_token stop,
                     DownloadGate& gate, const std::filesystem::path& currentDirectory);

}  // namespace korvel
