// The passes through the real window, against a local server, with the mandated waits set to zero:
//  - a 20-page search of 60 entries a page (fetch, extraction, 1,200 rows, Show all): its time against
//    the 20 x 500 ms of waits a real pass adds, and the longest the UI thread is held at a time;
//  - a download pass over 600 rows of 100 KB pictures, 8 at once: the longest UI stall while it runs;
//  - the same download while the UI thread is held 250 ms out of every second, against its time without:
//    the pass must not wait for the window. The thread is held asleep, as a long wait on the UI thread
//    would hold it, so that the figure tells waiting apart from two passes sharing the machine's cores;
//  - 12 cycles of a 300-row search, its download, Show all and the folder deleted, in the one window: the
//    main process's PSS after each cycle and its growth a cycle from the second on.
// Parts run by name (search download soak), all when none is named.
// The window runs its real event loop; each dispatch is timed from the return of the loop's poll to the
// next poll, and the longest is told with the UI thread's own processor time in it, the time the thread
// waited for a core and the time it was blocked, so that a stall that is the machine's and one that is
// the window's can be told apart. Every picture is made before any timing starts.
// Beside it, a thread posts a probe to the UI thread every 2 ms, and the longest time from posting to
// handling is told as the input delay: what a key press would wait. Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include <fcntl.h>
#include <unistd.h>
// clang-format off
// Before Qt, whose signals keyword GLib uses as a name.
#include <glib.h>
// clang-format on
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <span>
#include <sstream>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>

#include "app/app_settings.h"
#include "app/result_list_model.h"
#include "app/workers.h"
#include "imaging/vips_global.h"
#include "passes/pass_settings.h"
#include "tests/app/headless_web_engine.h"
#include "tests/app/probed_window.h"
#include "tests/support/result_page.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"
#include "webutil/http.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes the download root's open request in place of a file manager.
class IgnoreOpenFolder : public QObject {
    Q_OBJECT

  public:
    IgnoreOpenFolder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~IgnoreOpenFolder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  public slots:
    void Open(const QUrl&) {}
};

struct PassFigures {
    double elapsedMs = 0;
    // The longest a probe posted to the UI thread waited to be handled: what a key press would wait.
    double longestInputDelayMs = 0;
    // The longest turn of the UI thread: its wall time, the thread's own processor time in it, and the
    // time it was ready to run but waited for a core.
    double longestStallMs = 0;
    double longestStallCpuMs = 0;
    double longestStallWaitMs = 0;
    // The UI thread's own processor time in its busiest turn.
    double busiestTurnCpuMs = 0;
    long dispatches = 0;
    long dispatchesOverAFrame = 0;
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// This process's proportional set size in MB: in all, and its anonymous and file-backed parts. The
// file-backed part, mostly the web engine's libraries, shrinks and grows as other processes on the machine
// map the same files; the anonymous part, the heap above all, is the process's own.
struct PssMb {
    double total = 0;
    double anonymous = 0;
    double file = 0;
};
PssMb OwnPssMb() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    PssMb pss;
    const auto field = [](const std::string& line, std::string_view name, double& to) {
        if (line.starts_with(name)) {
            to = std::stod(line.substr(name.size())) / 1024.0;
        }
    };
    for (std::string line; std::getline(rollup, line);) {
        field(line, "Pss:", pss.total);
        field(line, "Pss_Anon:", pss.anonymous);
        field(line, "Pss_File:", pss.file);
    }
    return pss;
}

// The slope of the least-squares line through the figures, taken one step apart.
double Slope(std::span<const double> figures) {
    const double n = static_cast<double>(figures.size());
    const double meanX = (n - 1) / 2;
    double meanY = 0;
    for (const double y : figures) {
        meanY += y / n;
    }
    double covariance = 0;
    double variance = 0;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const double dx = static_cast<double>(i) - meanX;
        covariance += dx * (figures[i] - meanY);
        variance += dx * dx;
    }
    return variance > 0 ? covariance / variance : 0;
}

// How long the calling thread has waited on a run queue in all: the second figure of its schedstat, read
// through a descriptor kept open so that a read costs the UI thread a few microseconds.
class RunQueueWait {
  public:
    RunQueueWait() : fd_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~RunQueueWait() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    RunQueueWait(const RunQueueWait&) = delete;
    RunQueueWait& operator=(const RunQueueWait&) = delete;

    double Ms() const {
        std::array<char, 128> text{};
        const ssize_t read = fd_ >= 0 ? pread(fd_, text.data(), text.size() - 1, 0) : -1;
        if (read <= 0) {
            return 0;
        }
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        std::sscanf(text.data(), "%llu %llu", &running, &waiting);
        return static_cast<double>(waiting) / 1e6;
    }

  private:
    int fd_;
};

// Times each dispatch of the UI thread's event loop: from the return of the main GLib context's poll,
// which Qt's dispatcher uses on the main thread, to the next call of that poll, when the pass is over and
// the loop looks for more to do. A dispatch's wall time splits into the thread's own processor time, its
// wait for a core (schedstat) and the rest, when it was blocked. The baselines are read before the wall
// clock starts and the wall clock first at the end, so that a preemption between the reads falls inside.
class TurnTimer {
  public:
    TurnTimer() : context_(g_main_context_default()), originalPoll_(g_main_context_get_poll_func(context_)) {
        active_ = this;
        g_main_context_set_poll_func(context_, &Poll);
    }
    ~TurnTimer() {
        g_main_context_set_poll_func(context_, originalPoll_);
        active_ = nullptr;
    }
    TurnTimer(const TurnTimer&) = delete;
    TurnTimer& operator=(const TurnTimer&) = delete;

    // The figures since the last take. A dispatch under way starts again from here, so that what the
    // bench itself did before is not counted in it.
    PassFigures Take() {
        PassFigures figures = std::exchange(figures_, {});
        figures.dispatches = std::exchange(dispatches_, 0);
        if (inDispatch_) {
            Begin();
        }
        return figures;
    }

  private:
    static gint Poll(GPollFD* fds, guint count, gint timeout) {
        active_->End();
        const gint ready = active_->originalPoll_(fds, count, timeout);
        active_->Begin();
        return ready;
    }

    void Begin() {
        cpuStart_ = ThreadCpuMs();
        waitStart_ = wait_.Ms();
        start_ = Clock::now();
        inDispatch_ = true;
    }
    void End() {
        if (!inDispatch_) {
            return;
        }
        inDispatch_ = false;
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
        const double cpu = ThreadCpuMs() - cpuStart_;
        const double wait = wait_.Ms() - waitStart_;
        ++dispatches_;
        if (wall >= 16) {
            ++figures_.dispatchesOverAFrame;
        }
        if (wall > figures_.longestStallMs) {
            figures_.longestStallMs = wall;
            figures_.longestStallCpuMs = cpu;
            figures_.longestStallWaitMs = wait;
        }
        figures_.busiestTurnCpuMs = std::max(figures_.busiestTurnCpuMs, cpu);
    }

    static inline TurnTimer* active_ = nullptr;
    GMainContext* context_;
    GPollFunc originalPoll_;
    RunQueueWait wait_;
    PassFigures figures_;
    long dispatches_ = 0;
    bool inDispatch_ = false;
    Clock::time_point start_;
    double cpuStart_ = 0;
    double waitStart_ = 0;
};

// From a thread of its own, posts a probe to the UI thread every 2 ms, and keeps the longest time from a
// probe's posting to its handling there.
class InputDelayProbe {
  public:
    InputDelayProbe() : poster_([this](std::stop_token stop) { Post(stop); }) {}

    // UI thread: the longest delay since the last take, in milliseconds.
    double TakeLongestMs() { return std::exchange(longestMs_, 0.0); }

  private:
    void Post(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const Clock::time_point posted = Clock::now();
            QMetaObject::invokeMethod(
                &receiver_,
                [this, posted] {
                    longestMs_ = std::max(
                        longestMs_, std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QObject receiver_;      // on the UI thread; probes still queued go with it
    double longestMs_ = 0;  // UI thread only
    std::jthread poster_;   // last: stopped and joined before the rest goes
};

// Runs the window's event loop until done says so, looking every few milliseconds.
PassFigures RunUntil(TurnTimer& turns, InputDelayProbe& probe, const std::function<bool()>& done) {
    turns.Take();
    probe.TakeLongestMs();
    const auto start = Clock::now();
    QEventLoop loop;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    PassFigures figures = turns.Take();
    figures.longestInputDelayMs = probe.TakeLongestMs();
    figures.elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return figures;
}

std::string Describe(const PassFigures& figures) {
    const double blocked = figures.longestStallMs - figures.longestStallCpuMs - figures.longestStallWaitMs;
    std::ostringstream out;
    if (figures.dispatches == 0) {
        out << "(no dispatch was timed: the event dispatcher does not poll through GLib's main context) ";
    }
    out << "longest input delay " << figures.longestInputDelayMs << " ms (target < 16 ms); "
        << "longest UI stall " << figures.longestStallMs << " ms, the longest of " << figures.dispatches
        << " dispatches (target < 16 ms: " << figures.longestStallCpuMs
        << " ms of it the UI thread's own work, " << figures.longestStallWaitMs << " ms waiting for a core, "
        << std::max(0.0, blocked) << " ms blocked; " << figures.dispatchesOverAFrame
        << " dispatches of 16 ms or more); busiest turn " << figures.busiestTurnCpuMs
        << " ms of UI-thread CPU (target at most 3 ms)";
    return out.str();
}

}  // namespace

int main(int argc, char* argv[]) {
    PrepareHeadlessWebEngine();
    korvel::WebEngineApplication application(argc, argv);  // as the program does
    korvel::ApplySkin(application);                        // as the program does
    // The parts to run, by name: search download soak; all when none is named.
    const std::vector<std::string> named(argv + 1, argv + argc);
    const auto wanted = [&](const std::string& part) {
        return named.empty() || std::find(named.begin(), named.end(), part) != named.end();
    };
    webutil::CurlGlobal curl;
    const korvel::VipsGlobal vips(argv[0]);
    IgnoreOpenFolder ignoreOpenFolder;

    // A JPEG of about 100 KB, a different one for each address; the 600 the download asks for are made
    // before any timing, so that making them takes no core from the pass, and outlive the server.
    std::map<int, std::string> pictures;
    for (int page = 1; page <= 10; ++page) {
        for (int i = 1; i <= 60; ++i) {
            const int n = page * 1000 + i;
            pictures[n] = korvel::test::TestPicture(n, ".jpg", 320, 240, 60);
        }
    }
    korvel::test::TestServer server;
    server.server().Get(
        "/search/flip", [&server](const httplib::Request& request, httplib::Response& response) {
            const int page = std::stoi(request.get_param_value("pn")) / 10 + 1;
            response.set_content(
                korvel::test::MakeResultPage(korvel::test::MakeEntries(page, 60, server.Url(""))),
                "text/html; charset=utf-8");
        });
    server.server().Get(R"(/img/(\d+)-(\d+)\.jpg)", [&pictures](const httplib::Request& request,
                                                                httplib::Response& response) {
        const int n = std::stoi(request.matches[1]) * 1000 + std::stoi(request.matches[2]);
        if (const auto made = pictures.find(n); made != pictures.end()) {
            korvel::test::ReplyWithBytes(response, made->second, "image/jpeg");
        } else {
            response.set_content(korvel::test::TestPicture(n, ".jpg", 320, 240, 60), "image/jpeg");
        }
    });
    server.Start();

    const auto scratch = std::filesystem::temp_directory_path() / "korvel-passes-bench";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);

    ProbedWindow window;
    // The window's start-up is no part of a pass: its first paint and the start page come first.
    bool startPageLoaded = false;
    QObject::connect(window.findChild<QWebEngineView*>(QStringLiteral("wb1")), &QWebEngineView::loadFinished,
                     [&] { startPageLoaded = true; });
    if (!qEnvironmentVariableIsSet("BENCH_HIDDEN")) {
        window.show();
    }
    const auto startDeadline = Clock::now() + std::chrono::seconds(30);
    while ((!startPageLoaded || (window.isVisible() && !window.windowHandle()->isExposed())) &&
           Clock::now() < startDeadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    window.findChild<QLineEdit*>(QStringLiteral("edt1"))->setText(QStringLiteral("cat"));
    window.findChild<QComboBox*>(QStringLiteral("cbbpage"))->setCurrentIndex(4);
    const korvel::PassSettings noWaits{.pageWait = std::chrono::milliseconds(0),
                                       .downloadWait = std::chrono::milliseconds(0)};
    korvel::Workers workers;
    const std::shared_ptr<korvel::WindowPort> queued = window.port()->Port();

    TurnTimer turns;
    InputDelayProbe probe;
    // A search ends with its gallery written and handed to the view.
    // Once the workers have ended, a marker posted through the port runs after every call they posted.
    bool markerPosted = false;
    bool markerRan = false;
    const auto allEnded = [&] {
        if (!workers.AllEnded()) {
            return false;
        }
        if (!markerPosted) {
            markerPosted = true;
            queued->Post([&markerRan] { markerRan = true; });
        }
        if (!markerRan || window.PreviewBeingMade()) {
            return false;
        }
        markerPosted = markerRan = false;  // ready for the next pass
        return true;
    };
    // One search of the depth the page box shows, ended as the window ends a search: with the gallery of
    // all rows.
    const auto search = [&] {
        workers.StartSearch(queued, window.SearchInputs(), server.host(), noWaits,
                            [&window](korvel::CollectionOutcome) { window.btn2Click(); });
        return RunUntil(turns, probe, allEnded);
    };
    if (wanted("search")) {
        constexpr int kRuns = 5;
        std::vector<double> searchMs;
        for (int run = 0; run < kRuns; ++run) {
            const PassFigures figures = search();
            if (window.resultList().Count() != 1200) {
                std::cerr << "search found " << window.resultList().Count() << " rows, not 1200\n";
                return 1;
            }
            searchMs.push_back(figures.elapsedMs);
            std::cout << "20-page search " << run + 1 << ": " << Describe(figures) << "\n";
        }
        std::sort(searchMs.begin(), searchMs.end());
        const double medianMs = searchMs[kRuns / 2];
        const double waitsMs = 20 * 500.0;
        std::cout << "20-page search, 1,200 rows, median of " << kRuns << ": " << medianMs
                  << " ms of work beside 10,000 ms of waits = " << 100.0 * medianMs / (medianMs + waitsMs)
                  << "% of the pass (target < 5%)\n";
    }

    // One download of the window's rows into an empty folder, timed to its park; with busyUi, the UI
    // thread is held 250 ms at the start of every second of it.
    const auto download = [&](bool busyUi) {
        std::filesystem::remove_all(scratch / "data");
        const auto hold = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
        QTimer busy;
        busy.setInterval(1000);
        QObject::connect(&busy, &QTimer::timeout, hold);
        if (busyUi) {
            busy.start();
            QTimer::singleShot(0, &busy, hold);
        }
        workers.StartDownload(queued, window.DownloadInputs(), noWaits, [](xiazai::PassEnd) {});
        const PassFigures figures = RunUntil(turns, probe, [&] {
            return workers.CurrentDownload()->State() == korvel::DownloadState::kParked;
        });
        busy.stop();
        workers.StopAll();
        RunUntil(turns, probe, allEnded);
        return figures;
    };
    if (wanted("download")) {
        // The 600 rows of the search's first ten pages; searched for here when the search part did not run.
        if (window.resultList().Count() < 600) {
            search();
        }
        while (window.resultList().Count() > 600) {
            window.port()->DeleteRow(window.resultList().Count() - 1);
        }
        const PassFigures first = download(false);
        std::cout << "download pass, 600 pictures of 100 KB, 8 at once: " << first.elapsedMs << " ms; "
                  << Describe(first) << "\n";
        std::vector<double> freeMs;
        std::vector<double> busyMs;
        for (int run = 0; run < 3; ++run) {
            freeMs.push_back(download(false).elapsedMs);
            busyMs.push_back(download(true).elapsedMs);
        }
        std::sort(freeMs.begin(), freeMs.end());
        std::sort(busyMs.begin(), busyMs.end());
        std::cout << "download with the UI thread busy 250 ms a second: " << busyMs[1] / freeMs[1]
                  << "× its time without (target ≤ 1.1; medians of 3: " << busyMs[1] << " ms against "
                  << freeMs[1] << " ms)\n";
    }

    if (wanted("soak")) {
        // In the one window, cycles of a 300-row search ended with its gallery, the download of its rows,
        // Show all and the folder deleted; the main process's PSS after each, and its growth a cycle from
        // the second on, when the first cycle's one-time costs are behind: end to end, and as the slope of
        // a least-squares line through every cycle from the second, which one noisy cycle moves less.
        window.findChild<QComboBox*>(QStringLiteral("cbbpage"))->setCurrentIndex(2);  // 5 pages
        const auto settle = [&](std::chrono::milliseconds time) {
            const auto until = Clock::now() + time;
            RunUntil(turns, probe, [until] { return Clock::now() >= until; });
        };
        // SOAK_CYCLES sets the number of cycles, at least 3; 12 when unset.
        const int cycles = std::max(
            3, qEnvironmentVariableIsSet("SOAK_CYCLES") ? qEnvironmentVariableIntValue("SOAK_CYCLES") : 12);
        std::vector<double> pssMb;
        std::vector<double> anonymousMb;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            search();
            settle(std::chrono::seconds(1));
            download(false);
            window.btn2Click();
            RunUntil(turns, probe, allEnded);
            settle(std::chrono::seconds(2));
            std::filesystem::remove_all(scratch / "data" / "cat");
            const PssMb pss = OwnPssMb();
            pssMb.push_back(pss.total);
            anonymousMb.push_back(pss.anonymous);
            std::cout << "cycle " << cycle << ": main process PSS " << pss.total << " MB (anonymous "
                      << pss.anonymous << " MB, file-backed " << pss.file << " MB)" << std::endl;
        }
        const auto growth = [cycles](const std::vector<double>& mb) {
            std::ostringstream out;
            out << (mb.back() - mb[1]) / (cycles - 2) << " MB";
            return out.str();
        };
        const auto fitted = [](const std::vector<double>& mb) {
            return Slope(std::span<const double>(mb.begin() + 1, mb.end()));
        };
        std::cout << "main process PSS growth a cycle from the second cycle on: " << growth(pssMb)
                  << " (target at most 0.3 MB); fitted over cycles 2.." << cycles << ": " << fitted(pssMb)
                  << " MB\n";
        std::cout << "  of it the anonymous part's: " << growth(anonymousMb)
                  << "; fitted: " << fitted(anonymousMb) << " MB\n";
    }

    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(scratch);
    return 0;
}

#include "passes_bench.moc"
