#pragma once

#include <QObject>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gallery/thumbnail_maker.h"
#include "results/preview_page.h"
#include "results/result_row.h"
#include "threads/background_pool.h"

namespace korvel {

// The preview pages, made off the UI thread. A page is built and written on a thread of its own, which
// also looks the rows' saved pictures up in the record (read only) and finds their thumbnails; done then
// runs on the UI thread. Missing thumbnails go to a ThumbnailMaker: the page shows the service's copies for
// them, and a later page finds them made. Pages are made in the order asked for, and only the newest one
// counts: one not yet begun when a newer one is asked for is dropped, and the done of an older one does not
// run.
class PreviewPages : public QObject {
    Q_OBJECT

  public:
    // Where a page goes and what it may name, read on the UI thread when the page is asked for.
    struct Place {
        std::filesystem::path page{};
        std::filesystem::path downloadRoot{};
        std::string folderName{};  // the keyword's folder under downloadRoot
        LocalFolders folders{};
        WebPictures web = WebPictures::kDirect;  // how the page names the web's pictures
    };
    // Runs on the UI thread once the page is written, with nothing; or with the reason it could not be.
    using Done = std::function<void(const std::optional<std::string>& error)>;

    explicit PreviewPages(QObject* parent = nullptr);
    ~PreviewPages() override;

    // The gallery of every row; the single view of one row, limited to maxWidth.
    void Gallery(Place place, std::vector<ResultRow> rows, Done done);
    void Single(Place place, ResultRow row, int maxWidth, Done done);

    // True from a page being asked for until the newest one's done has run; for tests and benchmarks.
    bool Busy() const { return answered_ != asked_; }
    // Thumbnails asked for and not yet made; for tests and benchmarks.
    std::size_t ThumbnailsPending() const { return thumbnails_.Pending(); }

  private:
    // Builds the page on the page thread, unless a newer one has been asked for by then.
    void Make(std::filesystem::path page, std::function<std::string()> build, Done done);

    std::uint64_t asked_ = 0;     // UI thread: the newest page asked for
    std::uint64_t answered_ = 0;  // UI thread: the newest page whose answer has come back
    std::atomic<std::uint64_t> newest_ = 0;
    ThumbnailMaker thumbnails_;
    BackgroundPool pageThread_;  // last: its thread ends before what it uses goes
};

}  // namespace korvel
