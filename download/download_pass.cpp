#include "download/download_pass.h"

#include <string>

#include "download/download_run.h"
#include "download/folder_name.h"
#include "download/picture_intake.h"
#include "passes/progress_scope.h"
#include "webutil/files.h"

namespace korvel {

namespace {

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

std::string FilteredPicturesLine(int tooSmall, int wrongType, int optedOut) {
    const std::string optedOutCount = optedOut > 0 ? "，拒绝收录 " + std::to_string(optedOut) : "";
    return "不合条件 " + std::to_string(tooSmall + wrongType + optedOut) + " 张（尺寸 " +
           std::to_string(tooSmall) + "，类型 " + std::to_string(wrongType) + optedOutCount + "）！";
}

std::string DownloadProgressText(int done, int total, int inFlight, int failed) {
    return "下载中 " + std::to_string(done) + "/" + std::to_string(total) + "（进行 " +
           std::to_string(inFlight) + "，失败 " + std::to_string(failed) + "）";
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
        DownloadRun run(sinks, inputs.filter, inputs.quota, settings, stop, gate, intake, progress);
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
    if (outcome.tooSmall + outcome.wrongType + outcome.optedOut > 0) {
        log.AppendLog(FilteredPicturesLine(outcome.tooSmall, outcome.wrongType, outcome.optedOut));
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
