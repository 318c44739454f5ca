#include "download/held_pictures.h"

#include <optional>

#include "download/download_record.h"
#include "download/thumbnails.h"
#include "webutil/text.h"

namespace korvel {

std::vector<HeldPicture> FindHeldPictures(const std::filesystem::path& root, const std::string& folderName,
                                          std::span<const ResultRow> rows, WithThumbnails thumbnails) {
    std::vector<HeldPicture> held(rows.size());
    const std::filesystem::path file = root / "korvel.db";
    std::error_code error;
    // Opening would create a record that is not there.
    if (!std::filesystem::is_regular_file(file, error)) {
        return held;
    }
    const std::filesystem::path folder = folderName.empty() ? root : root / folderName;
    try {
        DownloadRecord record(file);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The record knows a picture by the address it was fetched from, read as the download reads it.
            const std::optional<std::string> name =
                record.FileFor(folderName, webutil::UnescapeSlashes(rows[i].address));
            if (!name || !std::filesystem::is_regular_file(folder / *name, error)) {
                continue;
            }
            held[i].file = folder / *name;
            if (thumbnails == WithThumbnails::kYes) {
                held[i].thumbnail = ThumbnailFor(held[i].file).value_or(std::filesystem::path());
            }
        }
    } catch (const RecordError&) {
        return std::vector<HeldPicture>(rows.size());
    }
    return held;
}

}  // namespace korvel
