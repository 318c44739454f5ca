/*
 * Matches saved files with the thumbnails already there, and picks out the files still without
 * one.
 */
#include "gallery/held_pictures.h"

#include <utility>

#include "gallery/thumbnails.h"

namespace korvel {

std::vector<HeldPicture> HeldPicturesOf(std::vector<std::filesystem::path> savedFiles,
                                        WithThumbnails thumbnails) {
    // One entry per row at the row's own index, so a row without a file keeps an empty entry.
    std::vector<HeldPicture> held(savedFiles.size());
    for (std::size_t i = 0; i < savedFiles.size(); ++i) {
        held[i].file = std::move(savedFiles[i]);
        if (!held[i].file.empty() && thumbnails == WithThumbnails::kYes) {
            held[i].thumbnail = FreshThumbnail(held[i].file).value_or(std::filesystem::path());
        }
    }
    return held;
}

std::vector<std::filesystem::path> WithoutThumbnails(std::span<const HeldPicture> held) {
    std::vector<std::filesystem::path> files;
    for (const HeldPicture& picture : held) {
        // Entries made with kNo have no thumbnail set, so each of their files is returned here.
        if (!picture.file.empty() && picture.thumbnail.empty()) {
            files.push_back(picture.file);
        }
    }
    return files;
}

}  // namespace korvel
