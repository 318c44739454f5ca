// The gallery of a 20-page search of large pictures (1,200 rows of 3000 x 2000 JPEGs from a local
// server), shown in a web view as the window shows it.
// 1. Every picture loaded at once (eager) against the page with lazy loading and originals only: picture
//    requests, peak memory and their ratios.
// 2. As a user browses today's page: tiles from the service's 200 x 150 thumb copies, scrolled from top to
//    bottom a screen at a time: peak memory above the view's own at start, and originals fetched.
// 3. The same rows after all are downloaded: tiles from the local thumbnails; peak memory and requests.
// 4. The cost of one thumbnail of a 3000 x 2000 JPEG as a download makes it and alone, and of decoding
//    that JPEG at 1/8 alone.
// 5. The first screen of tiles painted, over a server that answers each request after 100 ms.
// 6. Thumb and middle copies that answer 404, each address shared by the tiles of one picture on every
//    page: originals fetched 30 s after the gallery is shown, without scrolling; then scrolled from top to
//    bottom: peak memory above the start, and originals fetched. The page loads the originals near the
//    view one at a time.
// The page draws every picture that loads into a canvas at its tile's size and lets the picture go;
// tiles counted as loaded or shown include those drawn so.
// Memory counts this process and its web engine processes, which run with the program's flags and profile:
// their resident sets added up, as the targets count, and beside that with shared pages split among them.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; thumbnails go to a cache of its own.
// Parts may be named on the command line (eager copies thumbnail saved first missing); none named runs
// all.
#include <unistd.h>
// clang-format off
// Before Qt, whose signals keyword GLib uses as a name.
#include <vips/vips8>
// clang-format on
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "gallery/thumbnails.h"
#include "imaging/picture_check.h"
#include "imaging/vips_global.h"
#include "results/preview_page.h"
#include "tests/app/headless_web_engine.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"

namespace {

constexpr int kRows = 1200;

// A JPEG of the given size and quality, with enough detail to be as large as photographs are.
std::string Jpeg(int width, int height, int quality) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = qRgb((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes.toStdString();
}

// A 3000 x 2000 JPEG of a few hundred KB.
std::string LargeJpeg() {
    return Jpeg(3000, 2000, 85);
}

// The memory of this process and every process below it, in bytes, counted two ways. Resident: each
// process's resident set added up, so a page two processes share counts twice (the engine's library
// code, the shared memory holding decoded pictures). Proportional: each shared page split among the
// processes that map it, which adds up to what the processes take together.
struct TreeMemory {
    long long resident = 0;
    long long proportional = 0;

    void KeepPeak(const TreeMemory& now) {
        resident = std::max(resident, now.resident);
        proportional = std::max(proportional, now.proportional);
    }
};

long long KilobytesField(const std::filesystem::path& file, std::string_view field) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(field)) {
            return std::stoll(line.substr(field.size())) * 1024;
        }
    }
    return 0;
}

TreeMemory TreeBytes() {
    std::map<int, int> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        int ppid = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2) {
            parents[std::stoi(name)] = ppid;
        }
    }
    const auto inTree = [&](int pid) {
        for (int hops = 0; pid > 1 && hops < 64; ++hops) {
            if (pid == getpid()) {
                return true;
            }
            pid = parents.contains(pid) ? parents[pid] : 0;
        }
        return false;
    };
    TreeMemory memory;
    for (const auto& [pid, parent] : parents) {
        if (inTree(pid)) {
            const std::filesystem::path proc = "/proc/" + std::to_string(pid);
            memory.resident += KilobytesField(proc / "status", "VmRSS:");
            memory.proportional += KilobytesField(proc / "smaps_rollup", "Pss:");
        }
    }
    return memory;
}

long long TreeResidentBytes() {
    return TreeBytes().resident;
}

// Runs the event loop, as the program's own does, until done() holds or timeoutMs have passed; returns
// done(). QTest::qWaitFor sleeps 10 ms between its rounds of events, and the web engine does much of its
// work on this thread: each of its steps there would wait for the sleep.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs the event loop for ms milliseconds.
void Run(int ms) {
    RunUntil([] { return false; }, ms);
}

struct Figures {
    int requests = 0;
    long long peakBytes = 0;
};

// A web view set up as the window's preview area: its size, its own profile and settings.
class PreviewArea {
  public:
    PreviewArea() {
        view_.setPage(new QWebEnginePage(profile_.get(), &view_));
        view_.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        view_.resize(666, 640);
        view_.show();
    }
    QWebEngineView& view() { return view_; }

  private:
    const std::unique_ptr<QWebEngineProfile> profile_{korvel::NewWebProfile(nullptr)};
    QWebEngineView view_;  // deleted, and its page with it, before the profile
};

// Shows the page and waits until no picture was asked for during three seconds (two minutes at most),
// sampling the memory all the while.
Figures Show(const std::filesystem::path& page, const std::atomic<int>& requests) {
    const int before = requests.load();
    PreviewArea area;
    QWebEngineView& view = area.view();
    Figures figures;
    view.load(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    auto quietSince = std::chrono::steady_clock::now();
    int seen = requests.load();
    while (std::chrono::steady_clock::now() < deadline) {
        Run(100);
        figures.peakBytes = std::max(figures.peakBytes, TreeResidentBytes());
        if (requests.load() != seen) {
            seen = requests.load();
            quietSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quietSince > std::chrono::seconds(3)) {
            break;
        }
    }
    figures.requests = requests.load() - before;
    return figures;
}

// Runs a script and waits for its answer.
QVariant Evaluate(QWebEngineView& view, const QString& script) {
    auto answer = std::make_shared<std::pair<bool, QVariant>>();
    view.page()->runJavaScript(script, [answer](const QVariant& value) { *answer = {true, value}; });
    return RunUntil([&] { return answer->first; }, 10'000) ? answer->second : QVariant();
}

// True when every picture that stands in the visible part of the page has loaded or failed. A tile that
// waits for its address has none yet, and counts as complete without it.
bool ScreenSettled(QWebEngineView& view) {
    return Evaluate(view, QStringLiteral("Array.from(document.images).filter(i => {"
                                         "const r = i.getBoundingClientRect();"
                                         "return r.bottom > 0 && r.top < innerHeight; })"
                                         ".every(i => i.hasAttribute('src') && i.complete)"))
        .toBool();
}

// The window's preview area showing a blank page, as the window does before Show all.
class GalleryView {
  public:
    GalleryView() {
        Load(QUrl("about:blank"));
        Run(2000);
        start_ = TreeBytes();
    }

    QWebEngineView& view() { return view_; }
    // Tiles showing a picture: loaded ones, and those an original shows on drawn at the tile's size.
    int LoadedPictures() {
        return Evaluate(view_, QStringLiteral("Array.from(document.images).filter(i => i.complete && "
                                              "i.naturalWidth > 0).length + "
                                              "document.querySelectorAll('canvas').length"))
            .toInt();
    }
    const TreeMemory& start() const { return start_; }

    // Loads the page and returns the milliseconds until it has loaded.
    qint64 Load(const QUrl& url) {
        bool loaded = false;
        const auto connection =
            QObject::connect(&view_, &QWebEngineView::loadFinished, [&] { loaded = true; });
        QElapsedTimer timer;
        timer.start();
        view_.load(url);
        if (!RunUntil([&] { return loaded; }, 300'000)) {
            std::fprintf(stderr, "%s did not load within five minutes\n", qPrintable(url.toString()));
        }
        QObject::disconnect(connection);
        return timer.elapsed();
    }

    // Scrolls from top to bottom a screen at a time, as Page Down does, waiting at each screen until its
    // pictures have loaded (ten seconds at most); returns the peak memory seen.
    TreeMemory ScrollToBottom() {
        TreeMemory peak = TreeBytes();
        for (int screen = 0; screen < 1000; ++screen) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!ScreenSettled(view_) && std::chrono::steady_clock::now() < deadline) {
                Run(50);
                peak.KeepPeak(TreeBytes());
            }
            peak.KeepPeak(TreeBytes());
            const bool atBottom =
                Evaluate(view_, QStringLiteral("innerHeight + scrollY >= document.body.scrollHeight - 1"))
                    .toBool();
            if (atBottom) {
                break;
            }
            Evaluate(view_, QStringLiteral("window.scrollBy(0, innerHeight)"));
        }
        // Whatever the last screen started settles.
        for (int i = 0; i < 20; ++i) {
            Run(100);
            peak.KeepPeak(TreeBytes());
        }
        return peak;
    }

  private:
    PreviewArea area_;
    QWebEngineView& view_ = area_.view();
    TreeMemory start_;
};

double Mb(long long bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

std::string Verdict(bool met) {
    return met ? "met" : "NOT MET";
}

// The peak above the start, as the target counts it (resident), then counted proportionally.
void PrintPeak(const TreeMemory& peak, const TreeMemory& start) {
    const long long above = peak.resident - start.resident;
    std::printf("  peak memory above the start: %6.0f MB (start %.0f MB; target at most 150 MB): %s\n",
                Mb(above), Mb(start.resident), Verdict(above <= 150LL * 1024 * 1024).c_str());
    std::printf("  the same with shared pages split among the processes: %6.0f MB above a start of %.0f MB\n",
                Mb(peak.proportional - start.proportional), Mb(start.proportional));
}

}  // namespace

int main(int argc, char* argv[]) {
    PrepareHeadlessWebEngine();
    korvel::WebEngineApplication application(argc, argv);  // as the program does
    const korvel::VipsGlobal vips(argv[0]);
    // The parts to run, by name: eager copies thumbnail saved first missing; all when none is named.
    const std::vector<std::string> named(argv + 1, argv + argc);
    const auto run = [&](const std::string& part) {
        return named.empty() || std::find(named.begin(), named.end(), part) != named.end();
    };
    const korvel::test::ScratchDirectory folder;
    ::setenv("XDG_CACHE_HOME", (folder.path() / "cache").c_str(), 1);

    const std::string picture = LargeJpeg();
    const std::string thumb = Jpeg(200, 150, 85);
    std::atomic<int> requests = 0;  // originals
    std::atomic<int> thumbRequests = 0;
    korvel::test::TestServer server;
    server.server().Get(R"(/pic/(\d+)\.jpg)", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        korvel::test::ReplyWithBytes(response, picture, "image/jpeg");
    });
    server.server().Get(R"(/thumb/(\d+)\.jpg)", [&](const httplib::Request&, httplib::Response& response) {
        ++thumbRequests;
        korvel::test::ReplyWithBytes(response, thumb, "image/jpeg");
    });
    std::atomic<int> missingRequests = 0;
    server.server().Get(R"(/gone/(thumb|middle)/(\d+)\.jpg)",
                        [&](const httplib::Request&, httplib::Response& response) {
                            ++missingRequests;
                            response.status = 404;
                        });
    server.server().set_keep_alive_max_count(1);
    server.Start();
    // The same service a round trip away: each reply leaves after 100 ms.
    korvel::test::TestServer paced;
    std::atomic<int> pacedRequests = 0;
    paced.server().Get(R"(/(pic|thumb)/(\d+)\.jpg)", [&](const httplib::Request& request,
                                                         httplib::Response& response) {
        ++pacedRequests;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        korvel::test::ReplyWithBytes(response, request.matches[1] == "pic" ? picture : thumb, "image/jpeg");
    });
    // One reply per connection: a kept-alive connection holds one of the server's few workers while the
    // browser opens others.
    paced.server().set_keep_alive_max_count(1);
    paced.Start();

    const auto makeRows = [](const korvel::test::TestServer& host, bool withCopies) {
        std::vector<korvel::ResultRow> rows;
        for (int i = 0; i < kRows; ++i) {
            korvel::ResultRow row{std::to_string(i / 60 + 1) + "-" + std::to_string(i % 60 + 1),
                                  host.Url("/pic/" + std::to_string(i) + ".jpg"), "3000", "2000",
                                  korvel::RowStatus::kNone};
            if (withCopies) {
                row.source.thumbAddress = host.Url("/thumb/" + std::to_string(i) + ".jpg");
            }
            rows.push_back(std::move(row));
        }
        return rows;
    };
    const auto write = [&](const std::string& name, const std::string& page) {
        std::ofstream(folder.path() / name, std::ios::binary) << page;
        return QUrl::fromLocalFile(QString::fromStdString((folder.path() / name).string()));
    };
    std::printf(
        "gallery of %d rows, %zu KB JPEGs of 3000 x 2000 and %zu KB thumbs of 200 x 150 from 127.0.0.1\n",
        kRows, picture.size() / 1024, thumb.size() / 1024);

    // 1. Eager against lazy, originals only.
    if (run("eager")) {
        const std::vector<korvel::ResultRow> rows = makeRows(server, false);
        const std::string lazyPage = korvel::BuildGalleryPage(rows);
        std::string eagerPage = lazyPage;
        for (std::size_t at; (at = eagerPage.find(" loading=\"lazy\"")) != std::string::npos;) {
            eagerPage.erase(at, 15);
        }
        std::ofstream(folder.path() / "eager.html", std::ios::binary) << eagerPage;
        std::ofstream(folder.path() / "lazy.html", std::ios::binary) << lazyPage;
        const long long idle = TreeResidentBytes();
        const Figures eager = Show(folder.path() / "eager.html", requests);
        const Figures lazy = Show(folder.path() / "lazy.html", requests);
        std::printf("memory before either page:     %8.0f MB\n", Mb(idle));
        std::printf("eager: picture requests %5d, peak memory %8.0f MB\n", eager.requests,
                    Mb(eager.peakBytes));
        std::printf("lazy:  picture requests %5d, peak memory %8.0f MB\n", lazy.requests, Mb(lazy.peakBytes));
        std::printf("lazy/eager requests: %.3f (target at most 0.10)\n",
                    eager.requests > 0 ? static_cast<double>(lazy.requests) / eager.requests : 0.0);
        std::printf("lazy/eager peak memory: %.2f (target at most 0.60)\n",
                    eager.peakBytes > 0
                        ? static_cast<double>(lazy.peakBytes) / static_cast<double>(eager.peakBytes)
                        : 0.0);
    }

    // 2. Tiles from the service's thumb copies, scrolled top to bottom.
    if (run("copies")) {
        const std::vector<korvel::ResultRow> rows = makeRows(server, true);
        const QUrl page = write("copies.html", korvel::BuildGalleryPage(rows));
        GalleryView gallery;
        const int originalsBefore = requests.load();
        const int thumbsBefore = thumbRequests.load();
        gallery.Load(page);
        Run(2000);
        std::printf("tiles from the service's copies: %d loaded before any scrolling\n",
                    gallery.LoadedPictures());
        const TreeMemory peak = gallery.ScrollToBottom();
        const int originals = requests.load() - originalsBefore;
        std::printf("scrolled, tiles from the service's copies: thumbs fetched %d\n",
                    thumbRequests.load() - thumbsBefore);
        PrintPeak(peak, gallery.start());
        std::printf("  originals fetched: %d (target 0): %s\n", originals, Verdict(originals == 0).c_str());
    }

    // 4. One thumbnail of a large JPEG; 3. every picture saved: thumbnails made, then the gallery from them.
    const std::filesystem::path saved = folder.path() / "data" / "kw";
    std::filesystem::create_directories(saved);
    std::ofstream(saved / "0.jpg", std::ios::binary) << picture;
    if (run("thumbnail")) {
        // Made alone, as the gallery's thumbnail thread makes a missing one: beside each, the JPEG decoded at
        // 1/8 of its size alone, as shrink-on-load does, which no thumbnail of this file can go below. Made
        // as a download makes it: the picture check asked for the thumbnail, which comes from the check's own
        // decoding, then written with its keys; its cost is what that adds to the check alone.
        const std::filesystem::path file = saved / "0.jpg";
        const auto milliseconds = [](auto from, auto to) {
            return std::chrono::duration<double, std::milli>(to - from).count();
        };
        std::vector<double> alone;
        std::vector<double> decodes;
        std::vector<double> beside;
        for (int i = 0; i < 21; ++i) {
            const auto start = std::chrono::steady_clock::now();
            korvel::MakeThumbnail(file);
            const auto made = std::chrono::steady_clock::now();
            const vips::VImage eighth = vips::VImage::new_from_file(
                file.c_str(),
                vips::VImage::option()->set("shrink", 8)->set("access", VIPS_ACCESS_SEQUENTIAL));
            std::size_t size = 0;
            g_free(eighth.write_to_memory(&size));
            const auto decoded = std::chrono::steady_clock::now();
            korvel::CheckPicture(file);
            const auto checked = std::chrono::steady_clock::now();
            korvel::WriteThumbnail(file, korvel::CheckPicture(file, true).thumbnail);
            const auto checkedWithThumbnail = std::chrono::steady_clock::now();
            alone.push_back(milliseconds(start, made));
            decodes.push_back(milliseconds(made, decoded));
            beside.push_back(milliseconds(checked, checkedWithThumbnail) - milliseconds(decoded, checked));
        }
        const auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        std::printf("one thumbnail of a 3000 x 2000 JPEG (target at most 15 ms):\n");
        std::printf("  made as a download makes it, beside the picture check: median %.1f ms of %zu: %s\n",
                    median(beside), beside.size(), Verdict(median(beside) <= 15.0).c_str());
        std::printf(
            "  made alone, as the gallery's thumbnail thread makes a missing one: median %.1f ms: %s\n",
            median(alone), Verdict(median(alone) <= 15.0).c_str());
        std::printf("  the same %zu KB JPEG decoded at 1/8 alone: median %.1f ms\n", picture.size() / 1024,
                    median(decodes));
    }
    if (run("saved")) {
        // The pictures share one file's bytes (hard links), each with a path and thumbnail of its own.
        const std::vector<korvel::ResultRow> rows = makeRows(server, true);
        std::vector<korvel::HeldPicture> held;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRows; ++i) {
            const std::filesystem::path file = saved / (std::to_string(i + 1) + ".jpg");
            std::filesystem::create_hard_link(saved / "0.jpg", file);
            held.push_back(
                {.file = file, .thumbnail = korvel::MakeThumbnail(file).value_or(std::filesystem::path())});
        }
        std::printf("  %d thumbnails made in %.1f s\n", kRows,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const QUrl page =
            write("saved.html", korvel::BuildGalleryPage(rows, held,
                                                         {.downloadRoot = folder.path() / "data",
                                                          .thumbnails = korvel::ThumbnailFolder()}));
        GalleryView gallery;
        const int before = requests.load() + thumbRequests.load();
        gallery.Load(page);
        Run(2000);
        std::printf("tiles from the local thumbnails: %d loaded before any scrolling\n",
                    gallery.LoadedPictures());
        const TreeMemory peak = gallery.ScrollToBottom();
        const int fetched = requests.load() + thumbRequests.load() - before;
        std::printf("scrolled, every picture saved (tiles from the local thumbnails):\n");
        PrintPeak(peak, gallery.start());
        std::printf("  requests: %d (target 0): %s\n", fetched, Verdict(fetched == 0).c_str());
    }

    // 5. The first screen over the paced server.
    if (run("first")) {
        const QUrl page = write("paced.html", korvel::BuildGalleryPage(makeRows(paced, true)));
        GalleryView gallery;
        // A script sent before the page has replaced the blank one may go unanswered, so the checks
        // start once the page is there; the time runs from the start of the load.
        QElapsedTimer timer;
        timer.start();
        const qint64 loadMs = gallery.Load(page);
        // The tiles in the visible part of the page: each drawn into its canvas, or its picture loaded, and
        // the address it shows.
        const QString inView = QStringLiteral(
            "Array.from(document.images).map(i => { const c = i.previousElementSibling;"
            "return c instanceof HTMLCanvasElement ? { box: c, drawn: true, src: i.getAttribute('data-src') }"
            ": { box: i, drawn: i.complete && i.naturalWidth > 0, src: i.currentSrc }; })"
            ".filter(t => { const r = t.box.getBoundingClientRect(); return r.bottom > 0 && r.top < "
            "innerHeight; })");
        const QString painted =
            QStringLiteral("document.images.length > 0 && %1.every(t => t.drawn)").arg(inView);
        bool done = false;
        while (!(done = Evaluate(gallery.view(), painted).toBool()) && timer.elapsed() < 60'000) {
            Run(10);
        }
        // The renderer answers scripts late while it lays out a long page, so the time comes from the
        // page's own resource timing: when the last picture of the first screen had arrived, counted from
        // the start of the navigation.
        const double arrived =
            Evaluate(
                gallery.view(),
                QStringLiteral("Math.max(...%1.map(t => { const e = performance.getEntriesByName(t.src)[0];"
                               "return e ? e.responseEnd : Infinity; }))")
                    .arg(inView))
                .toDouble();
        std::printf(
            "first screen of tiles, each reply after 100 ms: its pictures arrived %.0f ms after the load "
            "started (target at most 1000 ms): %s\n",
            arrived, Verdict(done && arrived <= 1000).c_str());
        std::printf(
            "  the page itself loaded after %lld ms; all shown by a script's check after %lld ms; pictures "
            "asked for by then: %d\n",
            static_cast<long long>(loadMs), static_cast<long long>(done ? timer.elapsed() : -1),
            pacedRequests.load());
    }

    // 6. Copies that answer 404, shared: the picture at each place of a page stands at that place on all 20.
    if (run("missing")) {
        std::vector<korvel::ResultRow> rows = makeRows(server, true);
        for (int i = 0; i < kRows; ++i) {
            rows[i].source.thumbAddress = server.Url("/gone/thumb/" + std::to_string(i % 60) + ".jpg");
            rows[i].source.middleAddress = server.Url("/gone/middle/" + std::to_string(i % 60) + ".jpg");
        }
        const QUrl page = write("missing.html", korvel::BuildGalleryPage(rows));
        GalleryView gallery;
        const int before = requests.load();
        gallery.Load(page);
        Run(30'000);
        const int shown = requests.load() - before;
        std::printf(
            "copies answering 404, each address on 20 tiles: originals fetched 30 s after showing, without "
            "scrolling: %d (target at most 150): %s\n",
            shown, Verdict(shown <= 150).c_str());
        std::printf("  copy requests by then: %d; tiles showing a picture: %d\n", missingRequests.load(),
                    gallery.LoadedPictures());
        const TreeMemory peak = gallery.ScrollToBottom();
        std::printf("scrolled, copies answering 404: originals fetched %d\n", requests.load() - before);
        PrintPeak(peak, gallery.start());
    }
    return 0;
}
