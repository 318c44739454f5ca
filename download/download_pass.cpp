#include "download/download_pass.h"

#include "download/folder_name.h"
#include "results/pass_settings.h"
#include "results/progress_scope.h"
#include "webutil/files.h"
#include "webutil/http.h"
#include "webutil/text.h"
#include "webutil/transfer_engine.h"

namespace korvel {

namespace {

std::string ProgressText(int done, int total, int failed) {
    return "下载中：" + std::to_string(done) + "/" + std::to_string(total) + " 张，失败 " +
           std::to_string(failed) + " 张";
}

std::string CannotMakeFolderLine(const std::filesystem::path& folder, const std::error_code& error) {
    return "无法创建文件夹 " + folder.string() + "：" + error.message() + "！";
}

}  // namespace

std::string DownloadSummaryLine(int succeeded, int failed) {
    if (failed == 0) {
        return "所有数据全部下载成功！";
    }
    return "下载完成：成功 " + std::to_string(succeeded) + "，失败 " + std::to_string(failed) + "！";
}

std::filesystem::path DownloadRoot(const std::filesystem::path& currentDirectory) {
    return currentDirectory / "data";
}

bool RunDownloadPass(WindowPort& window, const PassSettings& settings, std::stop_token stop,
                     DownloadGate& gate, const std::filesystem::path& currentDirectory) {
    const std::filesystem::path root = DownloadRoot(currentDirectory);
    const std::error_code rootError = webutil::EnsureDir(root);
    const std::string folderName = SafeFolderName(window.Keyword());
    const std::filesystem::path folder = folderName.empty() ? root : root / folderName;
    // Every row fails without its folder; the log says why once.
    if (rootError) {
        window.AppendLog(CannotMakeFolderLine(root, rootError));
    } else if (const std::error_code folderError = webutil::EnsureDir(folder)) {
        window.AppendLog(CannotMakeFolderLine(folder, folderError));
    }

    ProgressScope progress(window);
    // Pictures mostly come from a few hosts; one engine for the pass keeps their names, TLS sessions and
    // connections, which saves a lookup and a handshake per row.
    webutil::TransferEngine engine;
    int succeeded = 0;
    int failed = 0;
    // The count is read anew for every row: a Search or a deletion meanwhile moves the end of the list.
    for (int k = 0;; ++k) {
        const int count = window.RowCount();
        if (k >= count) {
            break;
        }
        progress.Show(k, count, ProgressText(k, count, failed));
        if (!SleepUnlessStopped(settings.downloadWait, stop)) {
            return false;
        }
        const std::optional<ResultRow> row = window.RowAt(k);
        if (!row) {
            break;  // rows were deleted after the count was read
        }
        const bool ok =
            webutil::DownloadFile(webutil::UnescapeSlashes(row->address),
                                  folder / (std::to_string(k + 1) + ".jpg"), stop, settings.limits, &engine);
        if (stop.stop_requested()) {
            return false;  // the transfer was cut short by the stop, not by the server
        }
        if (ok) {
            ++succeeded;
        } else {
            ++failed;
        }
        // Marks whichever row stands at k now; when none does, nothing is marked.
        window.SetStatus(k, std::string(ok ? kStatusOk : kStatusFailed));
        if (!gate.PauseIfRequested()) {
            return false;
        }
    }
    window.AppendLog(DownloadSummaryLine(succeeded, failed));
    // Parked before the buttons are enabled, so a Continue pressed as soon as they are is not lost.
    gate.Park();
    window.OpenDownloadRoot();
    window.EnableDownloadButtons();
    return true;
}

}  // namespace korvel
