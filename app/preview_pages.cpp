/*
 * Gallery and Single each pack their arguments into a build function and hand it to Make, which
 * numbers the request, runs the build on the single page thread and queues the answer back to this
 * object's thread. The number is checked before the build starts and again when the answer
 * arrives. An exception from building or writing becomes the error text for done.
 */
#include "app/preview_pages.h"

#include <algorithm>
#include <exception>
#include <span>
#include <utility>

#include "download/saved_files.h"
#include "gallery/held_pictures.h"

namespace korvel {

namespace {

// The pictures the keyword folder holds of the rows, as the record names them, each with its thumbnail
// when so asked.
std::vector<HeldPicture> HeldPicturesOfRows(const PreviewPages::Place& place, std::span<const ResultRow> rows,
                                            WithThumbnails thumbnails) {
    const std::vector<SavedFile> saved = SavedFiles(place.downloadRoot, place.folderName, rows);
    std::vector<std::filesystem::path> files;
    files.reserve(saved.size());
    for (const SavedFile& file : saved) {
        files.push_back(file.file);
    }
    std::vector<HeldPicture> held = HeldPicturesOf(std::move(files), thumbnails);
    // Matched by position: entry i of held must belong to path i of files.
    for (std::size_t i = 0; i < held.size(); ++i) {
        held[i].copy = saved[i].copy;
    }
    return held;
}

}  // namespace

PreviewPages::PreviewPages(QObject* parent) : QObject(parent), pageThread_(1) {}

PreviewPages::~PreviewPages() = default;

void PreviewPages::Gallery(Place place, std::vector<ResultRow> rows, Done done) {
    // Copied first, because place is moved into the build function within the same call, whose
    // arguments have no fixed evaluation order.
    std::filesystem::path page = place.page;
    Make(
        std::move(page),
        [this, place = std::move(place), rows = std::move(rows)] {
            const std::vector<HeldPicture> held = HeldPicturesOfRows(place, rows, WithThumbnails::kYes);
            thumbnails_.Make(WithoutThumbnails(held));
            return BuildGalleryPage(rows, held, place.folders, place.web);
        },
        std::move(done));
}

void PreviewPages::Single(Place place, ResultRow row, int maxWidth, Done done) {
    std::filesystem::path page = place.page;
    Make(
        std::move(page),
        [place = std::move(place), row = std::move(row), maxWidth] {
            // front() needs the one row to yield an entry.
            const HeldPicture held =
                HeldPicturesOfRows(place, std::span(&row, 1), WithThumbnails::kNo).front();
            return BuildSinglePage(row, maxWidth, held, place.folders, place.web);
        },
        std::move(done));
}

void PreviewPages::Make(std::filesystem::path page, std::function<std::string()> build, Done done) {
    // With 1 being built when 2 and 3 are asked for, 2 is skipped, 1 comes back without its done,
    // and 3 runs its own.
    const std::uint64_t id = ++asked_;
    newest_ = id;
    pageThread_.Post([this, id, page = std::move(page), build = std::move(build), done = std::move(done)] {
        if (newest_ != id) {
            return;  // a newer page replaces this one
        }
        std::optional<std::string> error;
        try {
            // build() finishes before WritePreviewPage is entered, so a failed build writes
            // nothing.
            WritePreviewPage(page, build());
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        // Dropped with this object when it goes first.
        QMetaObject::invokeMethod(
            this,
            [this, id, done, error = std::move(error)] {
                // Set before done runs, so Busy() is already false inside the newest page's done.
                answered_ = std::max(answered_, id);
                if (id == asked_) {
                    done(error);
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace korvel
