/*
 * Brings one folder's record up to date, then feeds a single list of its pictures to both the
 * caption writer and the manifest builder.
 */
#include "download/dataset_files.h"

#include "download/download_record.h"
#include "download/folder_reconcile.h"
#include "download/manifest.h"
#include "download/picture_folder.h"
#include "webutil/atomic_file.h"

namespace korvel {

CaptionCounts WriteDatasetFiles(const std::filesystem::path& root, const std::string& folderName,
                                std::string_view keyword, DatasetFiles files) {
    DownloadRecord record(root / kRecordFileName);
    const std::filesystem::path dir = folderName.empty() ? root : root / folderName;
    ReconcileFolder(record, folderName, PictureFolder(dir));
    // Read after the reconcile, since a list taken earlier could name lost files.
    std::vector<RecordedPicture> pictures = record.Pictures(folderName);
    CaptionCounts counts;
    if (files.captions) {
        counts = WriteCaptions(record, dir, folderName, pictures, keyword);
    }
    // Stays after the captions: the list is moved from here and can't be used again.
    if (files.metadata) {
        webutil::WriteFileAtomically(dir / kMetadataFileName, BuildManifest(std::move(pictures), keyword));
    }
    return counts;
}

}  // namespace korvel
