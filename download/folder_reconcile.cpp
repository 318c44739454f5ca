#include "download/folder_reconcile.h"

#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "download/file_digest.h"
#include "imaging/picture_check.h"

namespace korvel {

std::optional<RejectedFile> FileStanding(const std::filesystem::path& dir, const std::string& name) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(dir / name, error);
    if (error) {
        return std::nullopt;
    }
    const auto modified = std::filesystem::last_write_time(dir / name, error);
    if (error) {
        return std::nullopt;
    }
    return RejectedFile{
        name, bytes,
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()};
}

namespace {

// What a check found for one file: a picture to record, or a file to remember as none.
struct Finding {
    std::optional<RecordedPicture> picture;
    std::optional<RejectedFile> rejected;
};

Finding Check(const std::string& folderName, const std::filesystem::path& dir, const std::string& name) {
    const std::optional<RejectedFile> before = FileStanding(dir, name);
    if (!before) {
        return {};
    }
    const std::filesystem::path path = dir / name;
    const PictureCheck check = CheckPicture(path);
    if (!check.facts) {
        // A file that changed while it was read is checked again next time.
        return {std::nullopt, FileStanding(dir, name) == before ? before : std::nullopt};
    }
    const std::optional<FileDigest> digest = DigestFile(path);
    if (!digest) {
        return {};
    }
    return {RecordOf(folderName, name, *check.facts, *digest), std::nullopt};
}

// The files of the folder that are neither recorded nor remembered as rejected as they stand now.
std::vector<std::string> FilesToCheck(DownloadRecord& record, const std::string& folderName,
                                      const PictureFolder& folder) {
    const std::vector<std::string> recordedFiles = record.Files(folderName);
    const std::unordered_set<std::string> inRecord(recordedFiles.begin(), recordedFiles.end());
    std::unordered_map<std::string, RejectedFile> rejected;
    for (RejectedFile& file : record.RejectedFiles(folderName)) {
        std::string name = file.file;
        rejected.emplace(std::move(name), std::move(file));
    }
    std::vector<std::string> toCheck;
    for (const std::string& name : folder.VisibleFiles()) {
        // The record itself lives in the download root, which is also the folder of an empty keyword.
        if (inRecord.contains(name) || name.starts_with(kRecordFileName)) {
            continue;
        }
        const auto known = rejected.find(name);
        if (known != rejected.end() && FileStanding(folder.dir(), name) == known->second) {
            continue;
        }
        toCheck.push_back(name);
    }
    return toCheck;
}

// Checks the files one by one, telling progress after each, until a stop request.
std::vector<Finding> CheckFiles(const std::vector<std::string>& toCheck, const std::string& folderName,
                                const std::filesystem::path& dir, std::stop_token stop,
                                const ReconcileProgress& progress, ReconcileCounts& counts) {
    std::vector<Finding> findings;
    for (const std::string& name : toCheck) {
        if (stop.stop_requested()) {
            counts.stopped = true;
            break;
        }
        findings.push_back(Check(folderName, dir, name));
        if (progress) {
            progress(findings.size(), toCheck.size());
        }
    }
    return findings;
}

// True when the folder named in the record is no longer under root: nothing of that name is there, or
// something that is not a folder. The root itself is always there, and a folder that cannot be looked at
// (a permission, an I/O error) is taken to be there.
bool IsGone(const std::filesystem::path& root, const std::string& folderName) {
    if (folderName.empty()) {
        return false;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(root / folderName, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return true;
    }
    return !error && !std::filesystem::is_directory(status);
}

// Drops the rows of the folders other than the pass's own that are gone from the record's root.
void PruneGoneFolders(DownloadRecord& record, const std::string& folderName, ReconcileCounts& counts) {
    const std::filesystem::path root = record.Dir();
    if (root.empty()) {
        return;
    }
    std::vector<std::string> gone;
    for (std::string& name : record.Folders()) {
        if (name != folderName && IsGone(root, name)) {
            gone.push_back(std::move(name));
        }
    }
    if (!gone.empty()) {
        counts.pruned = record.DropFolders(gone);
        counts.goneFolders = static_cast<int>(gone.size());
    }
}

// Changes the record in one step, against the folder and record as they stand now: another worker may
// have recorded a file since the checks began. The gone folders' rows go in the same step.
void Apply(DownloadRecord& record, const std::string& folderName, const PictureFolder& folder,
           const std::vector<Finding>& findings, ReconcileCounts& counts) {
    RecordTransaction transaction(record);
    const std::vector<std::string> present = folder.VisibleFiles();
    const std::unordered_set<std::string> inFolder(present.begin(), present.end());
    const std::vector<std::string> recordedFiles = record.Files(folderName);
    const std::unordered_set<std::string> inRecord(recordedFiles.begin(), recordedFiles.end());
    for (const std::string& name : recordedFiles) {
        if (!inFolder.contains(name)) {
            record.Drop(folderName, name);
            ++counts.dropped;
        }
    }
    for (const RejectedFile& file : record.RejectedFiles(folderName)) {
        if (!inFolder.contains(file.file)) {
            record.DropRejected(folderName, file.file);
        }
    }
    for (const Finding& finding : findings) {
        if (finding.picture && inFolder.contains(finding.picture->file) &&
            !inRecord.contains(finding.picture->file)) {
            record.DropRejected(folderName, finding.picture->file);
            record.Add(*finding.picture);
            ++counts.recorded;
        } else if (finding.rejected && inFolder.contains(finding.rejected->file)) {
            record.AddRejected(folderName, *finding.rejected);
            ++counts.rejected;
        }
    }
    PruneGoneFolders(record, folderName, counts);
    transaction.Commit();
}

}  // namespace

ReconcileCounts ReconcileFolder(DownloadRecord& record, const std::string& folderName,
                                const PictureFolder& folder, std::stop_token stop,
                                const ReconcileProgress& progress) {
    ReconcileCounts counts;
    // The checks run without holding the record.
    const std::vector<std::string> toCheck = FilesToCheck(record, folderName, folder);
    const std::vector<Finding> findings =
        CheckFiles(toCheck, folderName, folder.dir(), std::move(stop), progress, counts);
    Apply(record, folderName, folder, findings, counts);
    return counts;
}

}  // namespace korvel
