// The window's speed figures:
//  - start-up to the window shown, against a bare Qt Widgets window of the same size and one holding only a
//    web view (child processes, alternated, medians and their ratios);
//  - idle memory 10 s after the window is shown, with its web engine's processes, against the bare web view
//    window;
//  - Show all with 1,200 rows: UI-thread time to ask for the page, and the longest turn until it shows;
//  - Show all of 1,200 saved pictures over a record of 10,000, their thumbnails not made yet: the longest
//    turn of the UI thread until the page shows and the thumbnails are made;
//  - 1,200 rows added one by one from a worker thread: the longest the UI thread is held at a time;
//  - Remove duplicates on 1,200 rows that are 80% duplicates: UI-thread time (target < 50 ms).
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/result_list_model.h"
#include "download/download_record.h"
#include "gallery/thumbnails.h"
#include "passes/pass_sinks.h"
#include "tests/app/headless_web_engine.h"
#include "tests/app/probed_window.h"
#include "tests/support/test_pictures.h"

namespace {

using Clock = std::chrono::steady_clock;

// Child side of the start-up and idle memory figures: show one kind of window, say so, and end, or with
// linger keep running until killed. "widgets" is a bare Qt Widgets window of the same size, "web" the same
// holding only a web view showing an empty page, "korvel" the window as main makes it.
int ShowWindowAndReport(const std::string& kind, bool linger) {
    int argc = 1;
    char name[] = "window_bench";
    char* argv[] = {name, nullptr};
    // The bare windows share OpenGL contexts as the web engine asks; Korvel's application does so itself.
    if (kind != "korvel") {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    const std::unique_ptr<QApplication> application =
        kind == "korvel" ? std::make_unique<korvel::WebEngineApplication>(argc, argv)  // as main makes it
                         : std::make_unique<QApplication>(argc, argv);
    std::unique_ptr<QMainWindow> window;
    if (kind == "korvel") {
        korvel::ApplySkin(*application);
        window = std::make_unique<ProbedWindow>();
    } else {
        window = std::make_unique<QMainWindow>();
        if (kind == "web") {
            auto* view = new QWebEngineView(window.get());
            view->setUrl(QUrl(QStringLiteral("about:blank")));
            window->setCentralWidget(view);
        } else {
            window->setCentralWidget(new QWidget(window.get()));
        }
        window->resize(1008, 750);
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        return 1;
    }
    std::cout << "shown" << std::endl;
    if (linger) {
        return QApplication::exec();
    }
    std::_Exit(0);  // the figure is taken; tearing the web engine down is not part of it
}

// A started child, killed with its web engine processes when it goes.
class Child {
  public:
    Child(const QString& self, const QString& kind, bool linger) {
        QStringList arguments{QStringLiteral("--show-window=") + kind};
        if (linger) {
            arguments.append(QStringLiteral("--linger"));
        }
        process_.start(self, arguments);
    }
    ~Child() {
        process_.kill();
        process_.waitForFinished();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for its "shown" line; false when none came.
    bool WaitUntilShown() {
        while (process_.waitForReadyRead(30'000)) {
            if (process_.readAll().contains("shown")) {
                return true;
            }
        }
        return false;
    }
    qint64 Pid() const { return process_.processId(); }

  private:
    QProcess process_;
};

// Milliseconds from starting a child to its "shown" line.
double TimeToShown(const QString& self, const QString& kind) {
    const auto start = Clock::now();
    Child child(self, kind, false);
    if (!child.WaitUntilShown()) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The proportional set size of a process in kB, 0 when it cannot be read.
long PssKb(long pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return 0;
}

// The PSS of a process and all its descendants (the web engine's processes), in MB.
double TreePssMb(long root) {
    std::vector<std::pair<long, long>> parents;  // pid, parent pid
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t afterName = text.rfind(')');
        if (afterName == std::string::npos) {
            continue;
        }
        std::istringstream fields(text.substr(afterName + 2));
        char state = 0;
        long parent = 0;
        fields >> state >> parent;
        parents.emplace_back(std::stol(name), parent);
    }
    std::vector<long> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    long totalKb = 0;
    for (const long pid : tree) {
        totalKb += PssKb(pid);
    }
    return static_cast<double>(totalKb) / 1024.0;
}

// MB of PSS the child and its web engine processes hold 10 s after it showed its window.
double IdlePssMb(const QString& self, const QString& kind) {
    Child child(self, kind, true);
    if (!child.WaitUntilShown()) {
        return -1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    return TreePssMb(child.Pid());
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void ReportStartup(const QString& self) {
    constexpr int kRuns = 7;
    std::vector<double> widgets;
    std::vector<double> web;
    std::vector<double> korvel;
    TimeToShown(self, "web");  // warms the disk cache for all
    for (int i = 0; i < kRuns; ++i) {
        widgets.push_back(TimeToShown(self, "widgets"));
        web.push_back(TimeToShown(self, "web"));
        korvel.push_back(TimeToShown(self, "korvel"));
    }
    const double widgetsMs = Median(widgets);
    const double webMs = Median(web);
    const double korvelMs = Median(korvel);
    std::cout << "start-up to window shown, median of " << kRuns << ": bare widgets window " << widgetsMs
              << " ms, bare web view window " << webMs << " ms, Korvel " << korvelMs
              << " ms; Korvel / widgets " << korvelMs / widgetsMs << " (target <= 1.5), Korvel / web view "
              << korvelMs / webMs << "\n";
    constexpr int kMemoryRuns = 3;
    std::vector<double> webMb;
    std::vector<double> korvelMb;
    for (int i = 0; i < kMemoryRuns; ++i) {
        webMb.push_back(IdlePssMb(self, "web"));
        korvelMb.push_back(IdlePssMb(self, "korvel"));
    }
    const double webIdle = Median(webMb);
    const double korvelIdle = Median(korvelMb);
    std::cout << "idle memory 10 s after shown (PSS with the web engine's processes), median of "
              << kMemoryRuns << ": bare web view window " << webIdle << " MB, Korvel " << korvelIdle
              << " MB, ratio " << korvelIdle / webIdle << " (target <= 1.1)\n";
}

// A window with n rows, inside a scratch directory that is the current directory.
struct WindowWithRows {
    explicit WindowWithRows(int n) {
        std::filesystem::create_directories(scratch);
        std::filesystem::current_path(scratch);
        // The window's start-up, its web engine and start page, comes before anything is timed.
        QObject started;
        bool loaded = false;
        QObject::connect(window.findChild<QWebEngineView*>(QStringLiteral("wb1")),
                         &QWebEngineView::loadFinished, &started, [&loaded] { loaded = true; });
        if (!QTest::qWaitFor([&loaded] { return loaded; }, 30'000)) {
            std::cerr << "the start page did not load\n";
        }
        window.port()->AddRows(Rows(n));
    }
    static std::vector<korvel::ResultRow> Rows(int n) {
        std::vector<korvel::ResultRow> rows;
        for (int i = 1; i <= n; ++i) {
            rows.push_back({std::to_string(1 + (i - 1) / 60) + "-" + std::to_string(1 + (i - 1) % 60),
                            "https://img.example.com/it/u=" + std::to_string(1000000000 + i) +
                                ",2966405519&fm=253&fmt=auto&app=138&f=JPEG.jpg",
                            std::to_string(300 + i % 900), std::to_string(200 + i % 700),
                            korvel::RowStatus::kNone});
        }
        return rows;
    }
    ~WindowWithRows() {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / "korvel-window-bench";
    ProbedWindow window;
};

// Until the preview page asked for last is shown, each turn of the UI thread's event loop timed; returns
// the longest turn in milliseconds. The thumbnails asked for meanwhile are waited for too when so told.
double LongestTurnUntilShown(const korvel::Tfrmlumra& window, bool withThumbnails) {
    double longestMs = 0;
    while (window.PreviewBeingMade() || (withThumbnails && window.ThumbnailsBeingMade() > 0)) {
        const auto turn = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longestMs =
            std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
    }
    return longestMs;
}

void BM_ShowAll1200Rows(benchmark::State& state) {
    WindowWithRows fixture(1200);
    double longestMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        fixture.window.btn2Click();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The page is written off the UI thread; the view then takes the load, as between clicks.
        longestMs = std::max(longestMs, LongestTurnUntilShown(fixture.window, false));
        QTest::qWait(20);
    }
    state.counters["longest_ui_turn_ms"] = longestMs;
}
BENCHMARK(BM_ShowAll1200Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Show all of 1,200 rows whose pictures are all saved, over a record of 10,000 held pictures, with none of
// their thumbnails made yet: the UI thread's time for the command, and its longest turn until the page is
// shown and every thumbnail made (target < 16 ms).
void BM_ShowAllOverHeldPictures(benchmark::State& state) {
    WindowWithRows fixture(0);
    fixture.window.findChild<QLineEdit*>(QStringLiteral("edt1"))->setText(QStringLiteral("cat"));
    const std::filesystem::path folder = fixture.scratch / "data" / "cat";
    std::filesystem::create_directories(folder);
    const std::string picture = korvel::test::TestPicture(1, ".jpg", 640, 480);
    std::vector<korvel::ResultRow> rows;
    {
        korvel::DownloadRecord record(fixture.scratch / "data" / "korvel.db");
        record.Begin();
        for (int i = 1; i <= 10'000; ++i) {
            const std::string file = std::to_string(i) + ".jpg";
            const std::string address = "http://127.0.0.1:9/img/" + file;
            std::ofstream(folder / file, std::ios::binary) << picture;
            record.Add({.folder = "cat", .file = file, .address = address, .sha256 = file, .type = "jpeg"});
            if (i % 8 == 0 && rows.size() < 1200) {
                rows.push_back({"1-" + std::to_string(rows.size() + 1), address, "640", "480",
                                korvel::RowStatus::kNone});
            }
        }
        record.Commit();
    }
    fixture.window.port()->AddRows(rows);
    const std::filesystem::path cache = fixture.scratch / "cache";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    double longestMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(cache);
        state.ResumeTiming();
        const auto start = Clock::now();
        fixture.window.btn2Click();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        longestMs = std::max(longestMs, LongestTurnUntilShown(fixture.window, true));
        if (!std::filesystem::exists(korvel::ThumbnailPath(folder / "8.jpg"))) {
            state.SkipWithError("the thumbnails were not made");
        }
    }
    ::unsetenv("XDG_CACHE_HOME");
    state.counters["longest_ui_turn_ms"] = longestMs;
}
BENCHMARK(BM_ShowAllOverHeldPictures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Boxes answered OK at once, so a handler's own work is what is timed.
class AnswerOk : public korvel::Dialogs {
  public:
    bool Confirm(const QString&, const QString&) override { return true; }
    void Notice(const QString&, const QString&) override {}
    void Error(const QString&) override {}
    QString SaveFileName(const QString&, const QString&) override { return {}; }
};

// Remove duplicates on 1,200 rows of 240 pictures, each listed five times (as overlapping result pages
// list them): UI-thread time of the whole command, Show all included.
void BM_RemoveDuplicates1200Rows(benchmark::State& state) {
    WindowWithRows fixture(0);
    fixture.window.SetDialogs(std::make_unique<AnswerOk>());
    std::vector<korvel::ResultRow> rows;
    for (int i = 0; i < 1200; ++i) {
        rows.push_back({"1-" + std::to_string(i + 1),
                        "https://img.example.com/it/u=" + std::to_string(1000000000 + i % 240) +
                            ",2966405519&fm=253&fmt=auto&app=138&f=JPEG.jpg",
                        "640", "480", korvel::RowStatus::kNone});
    }
    for (auto _ : state) {
        fixture.window.port()->ClearRows();
        fixture.window.port()->AddRows(rows);
        const auto start = Clock::now();
        fixture.window.RemoveDuplicatesClick();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (fixture.window.resultList().Count() != 240) {
            state.SkipWithError("duplicates were not removed");
        }
        QTest::qWait(20);
    }
}
BENCHMARK(BM_RemoveDuplicates1200Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Filter by width on 1,200 rows with widths 300 to 1,199 and the threshold 750, which drops half of
// them: UI-thread time of the whole command, Show all included.
void BM_FilterByWidth1200Rows(benchmark::State& state) {
    WindowWithRows fixture(0);
    fixture.window.SetDialogs(std::make_unique<AnswerOk>());
    fixture.window.findChild<QLineEdit*>(QStringLiteral("edtguolv"))->setText(QStringLiteral("750"));
    const std::vector<korvel::ResultRow> rows = WindowWithRows::Rows(1200);
    for (auto _ : state) {
        fixture.window.port()->ClearRows();
        fixture.window.port()->AddRows(rows);
        const auto start = Clock::now();
        fixture.window.btn4Click();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (fixture.window.resultList().Count() >= 1200) {
            state.SkipWithError("no row was filtered out");
        }
        QTest::qWait(20);
    }
}
BENCHMARK(BM_FilterByWidth1200Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Rows added from a worker once the window has started; every turn of the UI thread's event loop is timed.
void BM_AddRowsFromWorkerLongestStall(benchmark::State& state) {
    double longestMs = 0;
    for (auto _ : state) {
        WindowWithRows fixture(0);
        ProbedWindow& window = fixture.window;
        const std::shared_ptr<korvel::PassWindow> port = window.port();
        std::atomic<bool> done = false;
        const auto start = Clock::now();
        std::thread worker([&] {
            for (int i = 1; i <= 1200; ++i) {
                port->AddRows(
                    {{"1-" + std::to_string(i), "https://img.example.com/" + std::to_string(i) + ".jpg",
                      "640", "480", korvel::RowStatus::kNone}});
            }
            done = true;
        });
        while (!done || window.resultList().Count() < 1200) {
            const auto turn = Clock::now();
            QCoreApplication::processEvents();
            longestMs =
                std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
        }
        worker.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (window.resultList().Count() != 1200) {
            state.SkipWithError("rows went missing");
        }
    }
    state.counters["longest_ui_stall_ms"] = longestMs;
}
BENCHMARK(BM_AddRowsFromWorkerLongestStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char* argv[]) {
    PrepareHeadlessWebEngine();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--show-window=", 0) == 0) {
            const bool linger = i + 1 < argc && std::string(argv[i + 1]) == "--linger";
            return ShowWindowAndReport(argument.substr(14), linger);
        }
    }
    korvel::WebEngineApplication application(argc, argv);  // as main makes it
    ReportStartup(QCoreApplication::applicationFilePath());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
