#include "download/folder_reconcile.h"

#include <unordered_set>

#include "download/file_digest.h"
#include "download/picture_check.h"

namespace korvel {

ReconcileCounts ReconcileFolder(DownloadRecord& record, const std::string& folderName,
                                const PictureFolder& folder) {
    ReconcileCounts counts;
    const std::vector<std::string> present = folder.VisibleFiles();
    const std::unordered_set<std::string> inFolder(present.begin(), present.end());
    const std::vector<std::string> recordedFiles = record.Files(folderName);
    const std::unordered_set<std::string> inRecord(recordedFiles.begin(), recordedFiles.end());
    for (const std::string& file : recordedFiles) {
        if (!inFolder.contains(file)) {
            record.Drop(folderName, file);
            ++counts.dropped;
        }
    }
    for (const std::string& file : present) {
        // The record itself lives in the download root, which is also the folder of an empty keyword.
        if (inRecord.contains(file) || file.starts_with("korvel.db")) {
            continue;
        }
        const std::filesystem::path path = folder.dir() / file;
        const PictureCheck check = CheckPicture(path);
        const std::optional<FileDigest> digest = check.facts ? DigestFile(path) : std::nullopt;
        if (!digest) {
            continue;
        }
        const PictureFacts& facts = *check.facts;
        record.Add({.folder = folderName,
                    .file = file,
                    .sha256 = digest->sha256,
                    .type = facts.type,
                    .width = facts.width,
                    .height = facts.height,
                    .bytes = digest->bytes,
                    .dhash = facts.dhash});
        ++counts.recorded;
    }
    return counts;
}

}  // namespace korvel
