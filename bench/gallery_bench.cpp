// The gallery of a 20-page search of large pictures (1,200 rows of 3000 x 2000 JPEGs from a local
// server), shown in a web view as the window shows it: once with every picture loaded at once (eager) and
// once with the gallery page as Korvel writes it (lazy). Prints, for each, the picture requests the
// server answered and the peak memory of this process and its web engine processes, and the lazy/eager
// ratios. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "results/preview_page.h"
#include "tests/app/headless_web_engine.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"

namespace {

constexpr int kRows = 1200;

// A 3000 x 2000 JPEG with enough detail to be a few hundred KB, as photographs are.
std::string LargeJpeg() {
    QImage image(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = qRgb((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

// Resident memory of this process and every process below it, in bytes.
long long TreeResidentBytes() {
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
    long long bytes = 0;
    for (const auto& [pid, parent] : parents) {
        if (!inTree(pid)) {
            continue;
        }
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) {
                bytes += std::stoll(line.substr(6)) * 1024;
            }
        }
    }
    return bytes;
}

struct Figures {
    int requests = 0;
    long long peakBytes = 0;
};

// Shows the page and waits until no picture was asked for during three seconds (two minutes at most),
// sampling the memory all the while.
Figures Show(const std::filesystem::path& page, const std::atomic<int>& requests) {
    const int before = requests.load();
    QWebEngineView view;
    view.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    view.resize(666, 640);  // the window's preview area
    view.show();
    Figures figures;
    view.load(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    auto quietSince = std::chrono::steady_clock::now();
    int seen = requests.load();
    while (std::chrono::steady_clock::now() < deadline) {
        QTest::qWait(100);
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

}  // namespace

int main(int argc, char* argv[]) {
    PrepareHeadlessWebEngine();
    QApplication application(argc, argv);

    const std::string picture = LargeJpeg();
    std::atomic<int> requests = 0;
    korvel::test::TestServer server;
    server.server().Get(R"(/pic/(\d+)\.jpg)", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content(picture, "image/jpeg");
    });
    server.Start();

    std::vector<korvel::ResultRow> rows;
    for (int i = 0; i < kRows; ++i) {
        rows.push_back({std::to_string(i / 60 + 1) + "-" + std::to_string(i % 60 + 1),
                        server.Url("/pic/" + std::to_string(i) + ".jpg"), "3000", "2000", "-"});
    }
    const korvel::test::ScratchDirectory folder;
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

    const auto mb = [](long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    std::printf("gallery of %d rows, %zu KB JPEGs of 3000 x 2000 from 127.0.0.1\n", kRows,
                picture.size() / 1024);
    std::printf("memory before either page:     %8.0f MB\n", mb(idle));
    std::printf("eager: picture requests %5d, peak memory %8.0f MB\n", eager.requests, mb(eager.peakBytes));
    std::printf("lazy:  picture requests %5d, peak memory %8.0f MB\n", lazy.requests, mb(lazy.peakBytes));
    std::printf("lazy/eager requests: %.3f (target at most 0.10)\n",
                eager.requests > 0 ? static_cast<double>(lazy.requests) / eager.requests : 0.0);
    std::printf("lazy/eager peak memory: %.2f (target at most 0.60)\n",
                eager.peakBytes > 0
                    ? static_cast<double>(lazy.peakBytes) / static_cast<double>(eager.peakBytes)
                    : 0.0);
    return 0;
}
