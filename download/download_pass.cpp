#include "download/download_pass.h"

#include "download/folder_name.h"
#include "download/picture_intake.h"
#include "results/pass_settings.h"
#include "results/progress_scope.h"
#include "results/retries.h"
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

std::string SkippedPicturesLine(int sameAddress, int sameContent, int similar) {
    return "跳过已有图片 " + std::to_string(sameAddress + sameContent + similar) + " 张（地址相同 " +
           std::to_string(sameAddress) + "，内容相同 " + std::to_string(sameContent) + "，相似 " +
           std::to_string(similar) + "）！";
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
    PictureIntake intake(root, folderName, folder, window.SkipSimilar(),
                         [&window](const std::string& line) { window.AppendLog(line); });

    ProgressScope progress(window);
    // Pictures mostly come from a few hosts; one engine for the pass keeps their names, TLS sessions and
    // connections, which saves a lookup and a handshake per row.
    webutil::TransferEngine engine;
    // Passing trouble is tried again; a 4xx other than 429 says the picture is not to be had there.
    const auto download = [&](const std::string& address, const std::string& referer,
                              const std::filesystem::path& file) {
        try {
            WithRetries(settings.retries, stop, [&] {
                webutil::FetchFile(address, file, stop, settings.limits,
                                   {.engine = &engine, .referer = referer});
                return true;
            });
            return PictureIntake::Fetched::kWhole;
        } catch (const webutil::FetchError& error) {
            const long status = error.reason() == webutil::FetchError::Reason::kStatus ? error.status() : 0;
            return status >= 400 && status < 500 && status != 429 ? PictureIntake::Fetched::kUnavailable
                                                                  : PictureIntake::Fetched::kFailed;
        }
    };
    int succeeded = 0;
    int failed = 0;
    int sameAddress = 0;
    int sameContent = 0;
    int similar = 0;
    int copies = 0;
    // The count is read anew for every row: a Search or a deletion meanwhile moves the end of the list.
    for (int k = 0;; ++k) {
        const int count = window.RowCount();
        if (k >= count) {
            break;
        }
        progress.Show(k, count, ProgressText(k, count, failed));
        const std::optional<ResultRow> row = window.RowAt(k);
        if (!row) {
            break;  // rows were deleted after the count was read
        }
        const std::string address = webutil::UnescapeSlashes(row->address);
        // A picture the folder holds costs neither a request nor a wait.
        const bool held = intake.HoldsAddress(address);
        if (!held && !SleepUnlessStopped(settings.downloadWait, stop)) {
            return false;
        }
        const IntakeResult result =
            held ? IntakeResult::kSameAddress : intake.Take(*row, address, k + 1, download);
        if (stop.stop_requested()) {
            return false;  // the transfer was cut short by the stop, not by the server
        }
        std::string_view status = kStatusOk;
        switch (result) {
            case IntakeResult::kSaved:
                ++succeeded;
                break;
            case IntakeResult::kSavedCopy:
                ++succeeded;
                ++copies;
                break;
            case IntakeResult::kFailed:
                ++failed;
                status = kStatusFailed;
                break;
            case IntakeResult::kSameAddress:
                ++sameAddress;
                status = kStatusHeld;
                break;
            case IntakeResult::kSameContent:
                ++sameContent;
                status = kStatusHeld;
                break;
            case IntakeResult::kSimilar:
                ++similar;
                status = kStatusSimilar;
                break;
        }
        // Marks whichever row stands at k now; when none does, nothing is marked.
        window.SetStatus(k, std::string(status));
        if (!gate.PauseIfRequested()) {
            return false;
        }
    }
    intake.CloseRecord();
    if (copies > 0) {
        window.AppendLog("原图不可得，改存服务端副本 " + std::to_string(copies) + " 张！");
    }
    if (sameAddress + sameContent + similar > 0) {
        window.AppendLog(SkippedPicturesLine(sameAddress, sameContent, similar));
    }
    window.AppendLog(DownloadSummaryLine(succeeded, failed));
    // Parked before the buttons are enabled, so a Continue pressed as soon as they are is not lost.
    gate.Park();
    window.OpenDownloadRoot();
    window.EnableDownloadButtons();
    return true;
}

}  // namespace korvel
