// The passes through the real window, against a local server, with the mandated waits set to zero:
//  - a 20-page search of 60 entries a page (fetch, extraction, 1,200 rows, Show all): its time against
//    the 20 x 500 ms of waits a real pass adds, and the longest the UI thread is held at a time;
//  - a download pass over 600 rows of 100 KB pictures: the longest UI stall while it runs.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "app/Unitlumra.h"
#include "app/queued_window_port.h"
#include "app/result_list_model.h"
#include "app/workers.h"
#include "download/vips_global.h"
#include "tests/app/headless_web_engine.h"
#include "tests/support/result_page.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"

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
    double longestStallMs = 0;
    // The UI thread's own processor time in its busiest turn: the part of a stall that is the window's
    // work, not the thread waiting for a core (the machine may be shared).
    double busiestTurnCpuMs = 0;
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One turn of the event loop, its time added to the figures.
void TimedTurn(PassFigures& figures) {
    const auto turn = Clock::now();
    const double cpu = ThreadCpuMs();
    QCoreApplication::processEvents();
    figures.longestStallMs = std::max(figures.longestStallMs,
                                      std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
    figures.busiestTurnCpuMs = std::max(figures.busiestTurnCpuMs, ThreadCpuMs() - cpu);
}

// Turns the event loop until every worker has ended and the window has run their last calls, timing
// each turn.
PassFigures RunUntilEnded(const Workers& workers, const korvel::QueuedWindowPort& port) {
    PassFigures figures;
    const auto start = Clock::now();
    while (!workers.AllEnded() || port.QueuedCalls() != 0) {
        TimedTurn(figures);
    }
    figures.elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return figures;
}

// The parked download worker never ends on its own: wait for its closing line, then stop it.
PassFigures RunDownloadUntilParked(Workers& workers, const korvel::QueuedWindowPort& port) {
    PassFigures figures;
    const auto start = Clock::now();
    while (workers.CurrentDownload()->State() != korvel::DownloadState::Parked) {
        TimedTurn(figures);
    }
    figures.elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    workers.StopAll();
    RunUntilEnded(workers, port);
    return figures;
}

}  // namespace

int main(int argc, char* argv[]) {
    PrepareHeadlessWebEngine();
    QApplication application(argc, argv);
    webutil::CurlGlobal curl;
    const korvel::VipsGlobal vips(argv[0]);
    IgnoreOpenFolder ignoreOpenFolder;

    korvel::test::TestServer server;
    server.server().Get(
        "/search/flip", [&server](const httplib::Request& request, httplib::Response& response) {
            const int page = std::stoi(request.get_param_value("pn")) / 10 + 1;
            response.set_content(
                korvel::test::MakeResultPage(korvel::test::MakeEntries(page, 60, server.Url(""))),
                "text/html; charset=utf-8");
        });
    // A JPEG of about 100 KB, a different one for each address.
    server.server().Get(
        R"(/img/(\d+)-(\d+)\.jpg)", [](const httplib::Request& request, httplib::Response& response) {
            const int n = std::stoi(request.matches[1]) * 1000 + std::stoi(request.matches[2]);
            response.set_content(korvel::test::TestPicture(n, ".jpg", 320, 240, 60), "image/jpeg");
        });
    server.Start();

    const auto scratch = std::filesystem::temp_directory_path() / "korvel-passes-bench";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);

    Tfrmlumra window;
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
    Workers workers;
    const std::shared_ptr<korvel::QueuedWindowPort> queued =
        std::dynamic_pointer_cast<korvel::QueuedWindowPort>(window.port());
    const korvel::QueuedWindowPort& port = *queued;

    constexpr int kRuns = 5;
    std::vector<double> searchMs;
    double searchStallMs = 0;
    double searchCpuMs = 0;
    for (int run = 0; run < kRuns; ++run) {
        workers.StartSearch(queued, server.host(), noWaits);
        const PassFigures figures = RunUntilEnded(workers, port);
        if (window.resultList().Count() != 1200) {
            std::cerr << "search found " << window.resultList().Count() << " rows, not 1200\n";
            return 1;
        }
        searchMs.push_back(figures.elapsedMs);
        searchStallMs = std::max(searchStallMs, figures.longestStallMs);
        searchCpuMs = std::max(searchCpuMs, figures.busiestTurnCpuMs);
    }
    std::sort(searchMs.begin(), searchMs.end());
    const double medianMs = searchMs[kRuns / 2];
    const double waitsMs = 20 * 500.0;
    std::cout << "20-page search, 1,200 rows, median of " << kRuns << ": " << medianMs
              << " ms of work beside 10,000 ms of waits = " << 100.0 * medianMs / (medianMs + waitsMs)
              << "% of the pass (target < 5%); longest UI stall " << searchStallMs
              << " ms (target < 16 ms); busiest turn " << searchCpuMs << " ms of UI-thread CPU\n";

    while (window.resultList().Count() > 600) {
        window.port()->DeleteRow(window.resultList().Count() - 1);
    }
    workers.StartDownload(queued, noWaits);
    const PassFigures download = RunDownloadUntilParked(workers, port);
    std::cout << "download pass, 600 pictures of 100 KB: " << download.elapsedMs << " ms; longest UI stall "
              << download.longestStallMs << " ms (target < 16 ms); busiest turn " << download.busiestTurnCpuMs
              << " ms of UI-thread CPU\n";

    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(scratch);
    return 0;
}

#include "passes_bench.moc"
#include "results/pass_settings.h"
#include "webutil/http.h"
