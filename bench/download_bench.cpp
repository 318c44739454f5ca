// Downloads 600 pictures of 100 KB from a local server with the download pass (waits set to zero, so the
// time measured is the time beyond the 100 ms waits) and with the curl command-line tool fetching the
// same files one after another, and prints both times and their ratio. For comparison it also times
// DownloadFile called alone, one connection per picture. Each is run several times in turn; the medians
// are compared. korvel-collect --download, reading a one-page search of the same 600 pictures, is timed
// the same way against curl.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "download/download_gate.h"
#include "download/download_pass.h"
#include "results/pass_settings.h"
#include "tests/support/memory_window.h"
#include "tests/support/result_page.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_server.h"
#include "webutil/http.h"

extern char** environ;

namespace {

using korvel::test::ReadFile;

constexpr int kPictures = 600;
constexpr std::size_t kPictureBytes = 100 * 1024;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

std::string Picture(int n) {
    std::string bytes(kPictureBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(n) * 7) % 251);
    }
    return bytes;
}

// Runs the program with the arguments and waits for it; its exit status, or -1 when it did not start.
// Its output goes nowhere: the figures are what this program prints.
int Run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when every picture arrived whole as dir/<n>.jpg.
bool AllPresent(const std::filesystem::path& dir, const std::vector<std::string>& pictures) {
    for (int n = 1; n <= kPictures; ++n) {
        if (ReadFile(dir / (std::to_string(n) + ".jpg")) != pictures[static_cast<std::size_t>(n - 1)]) {
            return false;
        }
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const webutil::CurlGlobal curl;
    std::vector<std::string> pictures;
    for (int n = 1; n <= kPictures; ++n) {
        pictures.push_back(Picture(n));
    }
    korvel::test::TestServer service;
    service.server().Get(R"(/p/(\d+)\.jpg)",
                         [&pictures](const httplib::Request& request, httplib::Response& response) {
                             const int n = std::stoi(request.matches[1]);
                             response.set_content(pictures[static_cast<std::size_t>(n - 1)], "image/jpeg");
                         });
    std::vector<korvel::test::FixtureEntry> entries;
    for (int n = 1; n <= kPictures; ++n) {
        entries.push_back(
            {"http://" + std::string("127.0.0.1:%PORT%") + "/p/" + std::to_string(n) + ".jpg", "640", "480"});
    }
    std::string resultPage;
    service.server().Get("/search/flip", [&resultPage](const httplib::Request&, httplib::Response& response) {
        response.set_content(resultPage, "text/html; charset=utf-8");
    });
    service.Start();
    for (auto& entry : entries) {
        entry.address.replace(entry.address.find("%PORT%"), 6, std::to_string(service.port()));
    }
    resultPage = korvel::test::MakeResultPage(entries);
    setenv("KORVEL_SEARCH_HOST", service.host().c_str(), 1);

    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "korvel-download-bench";
    std::filesystem::remove_all(scratch);
    const std::vector<std::string> collectArguments = {
        KORVEL_COLLECT,   "--download", "--page-wait", "0",
        "--picture-wait", "0",          "-C",          (scratch / "cli").string(),
        "bench"};

    std::vector<korvel::ResultRow> rows;
    std::vector<std::string> curlArguments = {"curl", "--silent", "--fail", "--noproxy", "*"};
    for (int n = 1; n <= kPictures; ++n) {
        const std::string address = service.Url("/p/" + std::to_string(n) + ".jpg");
        rows.push_back({"1-" + std::to_string(n), address, "640", "480", "-"});
        curlArguments.insert(curlArguments.end(),
                             {"-o", (scratch / "curl" / (std::to_string(n) + ".jpg")).string(), address});
    }
    korvel::PassSettings settings;
    settings.pageWait = settings.downloadWait = std::chrono::milliseconds(0);

    std::vector<double> passSeconds;
    std::vector<double> curlSeconds;
    std::vector<double> plainSeconds;
    std::vector<double> collectSeconds;
    for (int round = 0; round < kRounds; ++round) {
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch / "curl");

        korvel::MemoryWindow window;
        window.SetRows(rows);
        window.SetKeyword("bench");
        korvel::DownloadGate gate;
        // Each run starts with no dirty pages left by the one before, so neither pays for the other's writes.
        ::sync();
        const auto passStart = Clock::now();
        korvel::RunDownloadPass(window, settings, {}, gate, scratch / "pass");
        passSeconds.push_back(std::chrono::duration<double>(Clock::now() - passStart).count());
        if (!AllPresent(scratch / "pass" / "data" / "bench", pictures) ||
            window.Log() != std::vector<std::string>{"所有数据全部下载成功！"}) {
            std::fprintf(stderr, "the download pass did not deliver every picture\n");
            return 1;
        }

        std::filesystem::create_directories(scratch / "cli");
        ::sync();
        const auto collectStart = Clock::now();
        const int collectStatus = Run(collectArguments);
        collectSeconds.push_back(std::chrono::duration<double>(Clock::now() - collectStart).count());
        if (collectStatus != 0 || !AllPresent(scratch / "cli" / "data" / "bench", pictures)) {
            std::fprintf(stderr, "korvel-collect did not deliver every picture (exit status %d)\n",
                         collectStatus);
            return 1;
        }

        std::filesystem::create_directories(scratch / "plain");
        ::sync();
        const auto plainStart = Clock::now();
        for (int n = 1; n <= kPictures; ++n) {
            webutil::DownloadFile(rows[static_cast<std::size_t>(n - 1)].address,
                                  scratch / "plain" / (std::to_string(n) + ".jpg"));
        }
        plainSeconds.push_back(std::chrono::duration<double>(Clock::now() - plainStart).count());
        ::sync();
        const auto curlStart = Clock::now();
        const int curlStatus = Run(curlArguments);
        curlSeconds.push_back(std::chrono::duration<double>(Clock::now() - curlStart).count());
        if (curlStatus != 0 || !AllPresent(scratch / "curl", pictures)) {
            std::fprintf(stderr, "curl did not deliver every picture (exit status %d)\n", curlStatus);
            return 1;
        }
    }
    std::filesystem::remove_all(scratch);

    const double pass = Median(passSeconds);
    const double reference = Median(curlSeconds);
    std::printf("%d pictures of %zu KB from 127.0.0.1, median of %d rounds\n", kPictures,
                kPictureBytes / 1024, kRounds);
    std::printf("download pass, waits excluded: %8.3f s\n", pass);
    std::printf("DownloadFile, no shared conn.: %8.3f s\n", Median(plainSeconds));
    std::printf("curl, one after another:       %8.3f s\n", reference);
    std::printf("korvel-collect --download:     %8.3f s\n", Median(collectSeconds));
    std::printf("ratio pass/curl:               %8.2f (target at most 1.20)\n", pass / reference);
    std::printf("ratio korvel-collect/curl:     %8.2f (target at most 1.20)\n",
                Median(collectSeconds) / reference);
    return 0;
}
