#include "download/saved_files.h"

#include <optional>

#include "download/download_record.h"
#include "webutil/text.h"

namespace korvel {

std::vector<SavedFile> SavedFiles(const std::filesystem::path& root, const std::string& folderName,
                                  std::span<const ResultRow> rows) {
    std::vector<SavedFile> saved(rows.size());
    const std::filesystem::path file = root / kRecordFileName;
    std::error_code error;
    // Opening would create a record that is not there.
    if (!std::filesystem::is_regular_file(file, error)) {
        return saved;
    }
    const std::filesystem::path folder = folderName.empty() ? root : root / folderName;
    try {
        // Read only: this runs beside passes that write the record, and a look-up must not wait for a
        // check of the whole file or change it.
        DownloadRecord record(file, DownloadRecord::Access::kReadOnly);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The record knows a picture by the address it was fetched from, read as the download reads it.
            const std::optional<RecordedPicture> picture =
                record.FileFor(folderName, webutil::UnescapeSlashes(rows[i].address));
            if (picture && std::filesystem::is_regular_file(folder / picture->file, error)) {
                saved[i] = {folder / picture->file, IsServiceCopy(*picture)};
            }
        }
    } catch (const RecordError&) {
        return std::vector<SavedFile>(rows.size());
    }
    return saved;
}

}  // namespace korvel
