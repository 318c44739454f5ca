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

// One download pass. Creates the download root and the folder named after the keyword box's text (made
// safe by SafeFolderName; an empty keyword means the root itself), logging why when it cannot, then for each
// row index k while k is below the row count as it stands then: waits settings.downloadWait, downloads the
// row's address into folder/(k + 1).jpg, marks the row then standing at k "OK" or "失败", and waits in the
// gate when a pause was requested. Afterwards logs the closing line, parks the gate, opens the download root
// and enables the download buttons. The status strip shows the progress while the pass runs. Returns false
// when stopped before the end; the closing steps are then skipped.
bool RunDownloadPass(WindowPort& window, const PassSettings& settings, std::stop_token stop,
                     DownloadGate& gate, const std::filesystem::path& currentDirectory);

}  // namespace korvel
