#include "download/held_pictures.h"

#include <chrono>
#include <optional>

#include "download/download_record.h"
#include "download/thumbnails.h"
#include "webutil/text.h"

namespace korvel {

std::vector<HeldPicture> FindHeldPictures(const std::filesystem::path& root, const std::string& folderName,
                                          std::span<const ResultRow> rows, WithThumbnails thumbnails) {
    std::vector<HeldPicture> held(rows.size());
    const std::filesystem::path file = root / kRecordFileName;
    std::error_code error;
    // Opening would create a record that is not there.
    if (!std::filesystem::is_regular_file(file, error)) {
        return held;
    }
    const std::filesystem::path folder = folderName.empty() ? root : root / folderName;
    // Making a thumbnail costs tens of milliseconds, and the window waits for this list: missing ones are
    // made only for as long as a user would not notice; the rest of the tiles show the service's copies
    // until the next Show all makes theirs.
    const auto makingEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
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
                const bool mayMake = std::chrono::steady_clock::now() < makingEnds;
                held[i].thumbnail = (mayMake ? ThumbnailFor(held[i].file) : FreshThumbnail(held[i].file))
                                        .value_or(std::filesystem::path());
            }
        }
    } catch (const RecordError&) {
        return std::vector<HeldPicture>(rows.size());
    }
    return held;
}

}  // namespace korvel
