// Downloads 300 JPEG pictures of 60 to 400 KB from 20 local origins paced as a real network is (40 ms
// round trip, two more for a new connection, 2 MB/s per connection): korvel-collect --download with its
// defaults, the window's download pass, korvel-collect --jobs 1, and curl --parallel --parallel-max 8 on
// the same addresses; prints the times, their ratios and the most transfers one origin had at once.
// The same korvel-collect run through a local HTTP proxy (tinyproxy) and a SOCKS 5 one (microsocks).
// Then: a second korvel-collect run over the folder it filled, where it skips every picture; the check
// and hash of one 3000 x 2000 JPEG; and korvel-collect's peak memory with 3000 x 2000 pictures 8 at a time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "download/download_gate.h"
#include "download/download_pass.h"
#include "download/file_digest.h"
#include "imaging/picture_check.h"
#include "imaging/vips_global.h"
#include "passes/pass_settings.h"
#include "tests/support/memory_window.h"
#include "tests/support/paced_server.h"
#include "tests/support/real_proxy.h"
#include "tests/support/result_page.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/small_launcher.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"
#include "webutil/http.h"

namespace {

using korvel::test::ReadFile;

// Pictures are numbered from 1 to this count everywhere: in the file names, the addresses and the
// row labels. Picture n stands at index n - 1 of its vector, so every lookup subtracts one.
constexpr int kPictures = 300;
constexpr int kOrigins = 20;
constexpr int kLargePictures = 60;
// Rounds of each timed comparison. The run with --jobs 1 is made once, and the check and the
// memory measurement have loop counts of their own.
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

// A JPEG of 60 to 400 KB, a different picture for each n.
std::string Picture(int n) {
    // Widths run from 240 to 639: n = 1 gives 277, and n = 11 gives 240 + 407 % 400 = 247. Since
    // 37 and 400 share no factor, the 300 numbers give 300 different widths.
    const int width = 240 + (n * 37) % 400;
    // The height is three quarters of the width, rounded down: 277 wide gives 831 / 4 = 207.
    return korvel::test::TestPicture(n, ".jpg", width, width * 3 / 4, 60);
}

// A photograph-sized JPEG of 3000 x 2000, about 1.5 MB.
std::string LargePicture(int n) {
    return korvel::test::TestPicture(n, ".jpg", 3000, 2000, 8);
}

// True when every picture arrived whole as dir/<n>.jpg.
bool AllPresent(const std::filesystem::path& dir, const std::vector<std::string>& pictures) {
    // Compares whole contents, so a cut-off file or a picture saved under another's number fails.
    // Further files in the folder go unnoticed here; the skip run below counts the entries for
    // that.
    for (int n = 1; n <= kPictures; ++n) {
        if (ReadFile(dir / (std::to_string(n) + ".jpg")) != pictures[static_cast<std::size_t>(n - 1)]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Sets up the pictures, the servers and the argument lists once, then measures one thing after
// another. The first run that fails or delivers wrong files ends the program with 1, before any
// figure is printed, so the printed figures come only from complete runs.
int main() {
    // The launchers start before anything else, while this process is small.
    std::vector<std::unique_ptr<korvel::test::SmallLauncher>> launchers;
    // One launcher for each round of the memory measurement near the end, which picks them by
    // round number. The two loop counts have to stay equal.
    for (int round = 0; round < 3; ++round) {
        launchers.push_back(std::make_unique<korvel::test::SmallLauncher>());
    }
    const webutil::CurlGlobal curl;
    const korvel::VipsGlobal vips;
    // Every picture is made before any timing starts.
    std::vector<std::string> pictures;
    // Starts at the largest value so that the first picture's size replaces it.
    std::size_t smallest = SIZE_MAX;
    std::size_t largest = 0;
    for (int n = 1; n <= kPictures; ++n) {
        pictures.push_back(Picture(n));
        smallest = std::min(smallest, pictures.back().size());
        largest = std::max(largest, pictures.back().size());
    }
    std::vector<std::string> largePictures;
    for (int n = 1; n <= kLargePictures; ++n) {
        largePictures.push_back(LargePicture(n));
    }
    // The lambda names its return type so that it hands out a reference; without that it would
    // return a copy of the picture on each call. The vector has to stay unchanged while the server
    // lives, and n has to lie between 1 and kPictures, as the index is not checked.
    korvel::test::PacedServer origins(kOrigins, {}, [&pictures](int n) -> const std::string& {
        return pictures[static_cast<std::size_t>(n - 1)];
    });
    korvel::test::TestServer service;
    // The captured digits are the picture's number, again counted from 1: /large/1.jpg answers
    // with largePictures[0].
    service.server().Get(R"(/large/(\d+)\.jpg)", [&largePictures](const httplib::Request& request,
                                                                  httplib::Response& response) {
        const int n = std::stoi(request.matches[1]);
        response.set_content(largePictures[static_cast<std::size_t>(n - 1)], "image/jpeg");
    });
    std::vector<korvel::test::FixtureEntry> entries;
    std::vector<korvel::ResultRow> rows;
    // Positions 3 and 4, --noproxy and its *, keep the direct run clear of any proxy set in the
    // environment. The proxy runs below overwrite exactly these two by index, so options added
    // here have to go after them. With --fail, an HTTP error makes curl report a failure instead
    // of saving the error page as a picture.
    std::vector<std::string> curlArguments = {"curl", "--silent",   "--fail",         "--noproxy",
                                              "*",    "--parallel", "--parallel-max", "8"};
    // The name is fixed and fresh() deletes the whole folder, so two runs of this bench at the
    // same time would remove each other's files.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "korvel-download-bench";
    // Puts each address into the three forms the contenders take: an entry of the result page for
    // korvel-collect, a row for the download pass, and an -o and address pair for curl. All of
    // them therefore fetch the same pictures under the same file names.
    for (int n = 1; n <= kPictures; ++n) {
        const std::string address = origins.Url(n);
        entries.push_back({address, "640", "480"});
        rows.push_back({"1-" + std::to_string(n), address, "640", "480", korvel::RowStatus::kNone});
        curlArguments.insert(curlArguments.end(),
                             {"-o", (scratch / "curl" / (std::to_string(n) + ".jpg")).string(), address});
    }
    // Still empty when the search handler below captures it by reference. It is filled once the
    // service has started and the large pictures' addresses can be built, which is before the
    // first search is made.
    std::string largePage;
    const std::string resultPage = korvel::test::MakeResultPage(entries);
    // The search word chooses the page: "large" gets the 3000 x 2000 pictures, any other word,
    // such as "bench", the 300 small ones.
    service.server().Get("/search/flip", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_param_value("word") == "large" ? largePage : resultPage,
                             "text/html; charset=utf-8");
    });
    service.Start();
    std::vector<korvel::test::FixtureEntry> largeEntries;
    for (int n = 1; n <= kLargePictures; ++n) {
        largeEntries.push_back({service.Url("/large/" + std::to_string(n) + ".jpg"), "3000", "2000"});
    }
    largePage = korvel::test::MakeResultPage(largeEntries);
    // Points the korvel-collect runs at the local service, replacing any value already set. The
    // launchers were started earlier, so the memory runs pass the variable themselves.
    setenv("KORVEL_SEARCH_HOST", service.host().c_str(), 1);

    // Builds a korvel-collect command line with the extra options ahead of the folder and the
    // search word. For example, {"--jobs", "1"} gives --download --page-wait 0 --jobs 1 -C
    // <scratch>/cli bench. The pictures then land in cli/data/bench, where the checks look.
    const auto collect = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {KORVEL_COLLECT, "--download", "--page-wait", "0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"-C", (scratch / "cli").string(), "bench"});
        return arguments;
    };
    // Empties the whole scratch folder, not just the one named, so a run's files have to be
    // checked before the next call. It is called before the clock is read, which keeps the
    // deleting and syncing out of the measured times.
    const auto fresh = [&](const std::string& folder) {
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch / folder);
        // Each run starts with no dirty pages left by the one before, so none pays for another's writes.
        ::sync();
    };

    std::vector<double> collectSeconds;
    std::vector<double> passSeconds;
    std::vector<double> curlSeconds;
    std::vector<double> skipSeconds;
    for (int round = 0; round < kRounds; ++round) {
        fresh("cli");
        const auto collectStart = Clock::now();
        const int collectStatus = korvel::test::RunQuietly(collect({}));
        collectSeconds.push_back(korvel::test::SecondsSince(collectStart));
        if (collectStatus != 0 || !AllPresent(scratch / "cli" / "data" / "bench", pictures)) {
            std::fprintf(stderr, "korvel-collect did not deliver every picture (exit status %d)\n",
                         collectStatus);
            return 1;
        }
        // The same search again, with the usual waits: every picture is held already.
        const auto skipStart = Clock::now();
        // Spelled out instead of using collect(), which would set the page wait to 0. There is no
        // fresh() before it either, since the run needs the files the first one left.
        const int skipStatus = korvel::test::RunQuietly(
            {KORVEL_COLLECT, "--download", "-C", (scratch / "cli").string(), "bench"});
        skipSeconds.push_back(korvel::test::SecondsSince(skipStart));
        // The folder has to hold exactly kPictures entries: a picture fetched again and saved
        // under a new name would make it 301.
        if (skipStatus != 0 ||
            std::distance(std::filesystem::directory_iterator(scratch / "cli" / "data" / "bench"),
                          std::filesystem::directory_iterator()) != kPictures) {
            std::fprintf(stderr,
                         "the second korvel-collect run did not skip every picture (exit status %d)\n",
                         skipStatus);
            return 1;
        }

        fresh("pass");
        // The window and the gate are new in each round, so no row status, log line or gate state
        // carries over from the round before.
        korvel::MemoryWindow window;
        window.SetRows(rows);
        korvel::DownloadGate gate;
        const auto passStart = Clock::now();
        // Runs inside this process, so unlike the korvel-collect and curl times this one includes
        // no program start.
        korvel::RunDownloadPass(window.Sinks(), {.keyword = "bench"}, korvel::PassSettings{}, {}, gate,
                                scratch / "pass");
        passSeconds.push_back(korvel::test::SecondsSince(passStart));
        // The log has to consist of this one line, which says that everything was downloaded. Any
        // additional message fails the round, even when all files are right.
        if (!AllPresent(scratch / "pass" / "data" / "bench", pictures) ||
            window.Log() != std::vector<std::string>{"所有数据全部下载成功！"}) {
            std::fprintf(stderr, "the download pass did not deliver every picture\n");
            return 1;
        }
    }
    // Read before curl starts, so that curl's own transfers to the same origins do not enter the
    // figure. It covers the korvel-collect and download pass rounds above.
    const int mostAtOnce = origins.MostAtOnceOnOneOrigin();
    for (int round = 0; round < kRounds; ++round) {
        // curl does not create the folders of its -o paths by itself, so the folder has to exist
        // before it runs.
        fresh("curl");
        const auto curlStart = Clock::now();
        const int curlStatus = korvel::test::RunQuietly(curlArguments);
        curlSeconds.push_back(korvel::test::SecondsSince(curlStart));
        if (curlStatus != 0 || !AllPresent(scratch / "curl", pictures)) {
            std::fprintf(stderr, "curl did not deliver every picture (exit status %d)\n", curlStatus);
            return 1;
        }
    }
    // Through each proxy: the same run, and what the origins saw of it.
    struct Proxied {
        std::vector<double> seconds;
        // Highest over all rounds through this proxy, because the origins' counters are reset once
        // per proxy and not per round.
        int mostOnOneOrigin = 0;
        int mostInAll = 0;
        std::size_t connections = 0;      // to the origins, as the proxy's log counts them
        std::vector<double> curlSeconds;  // curl --parallel through the same proxy
    };
    Proxied http;
    Proxied socks;
    // Each pair holds a pointer, so although the loop copies the pair, the results are written
    // into http and socks themselves.
    for (auto [kind, proxied] : {std::pair{korvel::test::RealProxy::Kind::kHttp, &http},
                                 std::pair{korvel::test::RealProxy::Kind::kSocks5, &socks}}) {
        const korvel::test::RealProxy proxy(kind);
        // Drops the peaks left by the direct runs and by the previous proxy.
        origins.ResetMostAtOnce();
        for (int round = 0; round < kRounds; ++round) {
            fresh("cli");
            const auto start = Clock::now();
            const int status = korvel::test::RunQuietly(collect({"--proxy", proxy.Address()}));
            proxied->seconds.push_back(korvel::test::SecondsSince(start));
            if (status != 0 || !AllPresent(scratch / "cli" / "data" / "bench", pictures)) {
                std::fprintf(stderr,
                             "korvel-collect through %s did not deliver every picture (exit status %d)\n",
                             proxy.Address().c_str(), status);
                return 1;
            }
        }
        // The words each proxy writes to its log when it has connected to a server; the loop below
        // counts them.
        const std::string said =
            kind == korvel::test::RealProxy::Kind::kHttp ? "Established connection" : "connected to";
        // The log is taken before curl goes through the same proxy, so the count holds
        // korvel-collect's connections only, added up over the rounds.
        const std::string log = proxy.Log();
        // Each search resumes one character past the last hit; resuming at the hit itself would
        // find it again without end.
        for (std::size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) {
            ++proxied->connections;
        }
        // Both peaks are read here for the same reason as the log: the curl rounds below would
        // raise them.
        proxied->mostOnOneOrigin = origins.MostAtOnceOnOneOrigin();
        proxied->mostInAll = origins.MostAtOnceInAll();
        // curl on the same addresses through the same proxy (tunnelled, as Korvel goes through an HTTP
        // one): what the proxy itself costs.
        std::vector<std::string> proxiedCurl = curlArguments;
        // Replaces --noproxy and * in the copy, leaving the pictures and the limit of 8 as in the
        // direct run.
        proxiedCurl[3] = "--proxy";
        proxiedCurl[4] = proxy.Address();
        if (kind == korvel::test::RealProxy::Kind::kHttp) {
            // Inserted right behind the proxy's address, at position 5. SOCKS needs no such
            // option, since it passes the connection through as it is.
            proxiedCurl.insert(proxiedCurl.begin() + 5, "--proxytunnel");
        }
        for (int round = 0; round < kRounds; ++round) {
            fresh("curl");
            const auto start = Clock::now();
            if (korvel::test::RunQuietly(proxiedCurl) != 0 || !AllPresent(scratch / "curl", pictures)) {
                std::fprintf(stderr, "curl through %s failed\n", proxy.Address().c_str());
                return 1;
            }
            proxied->curlSeconds.push_back(korvel::test::SecondsSince(start));
        }
    }

    fresh("cli");
    const auto oneStart = Clock::now();
    // A single run, so the ratio printed from it compares a median with one measurement.
    const int oneStatus = korvel::test::RunQuietly(collect({"--jobs", "1"}));
    const double oneAtATime = korvel::test::SecondsSince(oneStart);
    if (oneStatus != 0 || !AllPresent(scratch / "cli" / "data" / "bench", pictures)) {
        std::fprintf(stderr, "korvel-collect --jobs 1 did not deliver every picture (exit status %d)\n",
                     oneStatus);
        return 1;
    }

    // One large picture checked and hashed, as the pass does after its transfer.
    fresh("");
    const std::filesystem::path large = scratch / "large.part";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first check opens it.
    std::ofstream(large, std::ios::binary) << largePictures[0];
    std::vector<double> checkSeconds;
    for (int round = 0; round < 20; ++round) {
        const auto checkStart = Clock::now();
        const korvel::PictureCheck check = korvel::CheckPicture(large);
        const auto digest = korvel::DigestFile(large);
        checkSeconds.push_back(korvel::test::SecondsSince(checkStart));
        // Tested after the time is taken, and both results are needed: a picture rejected early
        // would otherwise count as a fast check.
        if (!check.facts || !digest) {
            std::fprintf(stderr, "the large picture did not pass its check\n");
            return 1;
        }
    }

    // korvel-collect's peak memory over the large pictures, 8 in flight.
    std::vector<double> peakMegabytes;
    for (int round = 0; round < 3; ++round) {
        // Clears only this folder and does not sync as fresh() does, since memory is measured here
        // and not time. Without the clearing, later rounds would find the pictures already held
        // and skip them.
        std::filesystem::remove_all(scratch / "large");
        std::filesystem::create_directories(scratch / "large");
        long peak = 0;
        // The service's address goes through env because the launchers started before setenv was
        // called. The word "large" selects the page of large pictures.
        const int largeStatus = launchers[static_cast<std::size_t>(round)]->Run(
            {"/usr/bin/env", "KORVEL_SEARCH_HOST=" + service.host(), KORVEL_COLLECT, "--download",
             "--page-wait", "0", "-C", (scratch / "large").string(), "large"},
            &peak);
        if (largeStatus != 0) {
            std::fprintf(stderr, "korvel-collect failed on the large pictures (exit status %d)\n",
                         largeStatus);
            return 1;
        }
        // From kilobytes to megabytes: a peak of 204800 becomes 200.
        peakMegabytes.push_back(static_cast<double>(peak) / 1024.0);
    }
    // Reached only when everything succeeded; after a failure the files stay in place until the
    // next run's first fresh().
    std::filesystem::remove_all(scratch);

    // Median of the direct curl rounds, the divisor of every ratio to direct curl below.
    const double reference = korvel::test::Median(curlSeconds);
    // Median of the direct korvel-collect rounds; the proxy runs are divided by it to show what
    // going through a proxy adds.
    const double collected = korvel::test::Median(collectSeconds);
    std::printf(
        "%d JPEG pictures of %zu to %zu KB on %d origins, 40 ms round trip, 2 MB/s per connection; "
        "median of %d rounds\n",
        kPictures, smallest / 1024, largest / 1024, kOrigins, kRounds);
    std::printf("korvel-collect --download (8 at once, 100 ms per host): %7.2f s\n", collected);
    std::printf("download pass of the window (the same settings):        %7.2f s\n",
                korvel::test::Median(passSeconds));
    std::printf("korvel-collect --download --jobs 1 (one run):           %7.2f s\n", oneAtATime);
    std::printf("curl --parallel --parallel-max 8:                       %7.2f s\n", reference);
    std::printf("ratio korvel-collect / curl:        %5.2f (target at most 1.2)\n", collected / reference);
    // 0.125 is one eighth, the ratio that 8 transfers at once would reach if they sped the run up
    // by the full factor of 8.
    std::printf("ratio korvel-collect / --jobs 1:    %5.3f (target at most 0.125)\n", collected / oneAtATime);
    std::printf("ratio download pass / curl:         %5.2f (target at most 1.2)\n",
                korvel::test::Median(passSeconds) / reference);
    std::printf("most transfers one origin had at once: %d (target at most 4)\n", mostAtOnce);
    std::printf(
        "through a local HTTP proxy (tinyproxy): %7.2f s, ratio to direct %5.2f (target at most 1.15)\n",
        korvel::test::Median(http.seconds), korvel::test::Median(http.seconds) / collected);
    std::printf(
        "through a local SOCKS 5 proxy (microsocks): %7.2f s, ratio to direct %5.2f (target at most 1.15)\n",
        korvel::test::Median(socks.seconds), korvel::test::Median(socks.seconds) / collected);
    std::printf(
        "curl --parallel-max 8 through the same proxies: HTTP (tunnelled) %.2f s, ratio to direct curl %.2f; "
        "SOCKS 5 %.2f s, ratio %.2f\n",
        korvel::test::Median(http.curlSeconds), korvel::test::Median(http.curlSeconds) / reference,
        korvel::test::Median(socks.curlSeconds), korvel::test::Median(socks.curlSeconds) / reference);
    // Both sides pay for the same proxy here, so these ratios compare the programs without the
    // proxy's cost being charged to one of them.
    std::printf("korvel-collect / curl, both through the proxy: HTTP %.2f, SOCKS 5 %.2f\n",
                korvel::test::Median(http.seconds) / korvel::test::Median(http.curlSeconds),
                korvel::test::Median(socks.seconds) / korvel::test::Median(socks.curlSeconds));
    // Totals over all rounds, not medians. With 3 rounds of 300 pictures, a figure below 900 means
    // that connections were used for more than one picture.
    std::printf(
        "connections the proxies opened to the origins in %d rounds of %d pictures: HTTP %zu, SOCKS 5 %zu\n",
        kRounds, kPictures, http.connections, socks.connections);
    std::printf(
        "most transfers one origin had at once through the HTTP proxy: %d, with %d in flight in all "
        "(target at most 4, with 8 in flight); through SOCKS 5: %d, with %d\n",
        http.mostOnOneOrigin, http.mostInAll, socks.mostOnOneOrigin, socks.mostInAll);
    std::printf("second korvel-collect run, all %d skipped, usual waits: %.3f s (target under 2)\n",
                kPictures, korvel::test::Median(skipSeconds));
    // The times are kept in seconds, hence the factor of 1000 for milliseconds.
    std::printf("check and hash of one 3000 x 2000 JPEG (%zu KB), median of 20: %.1f ms (target under 40)\n",
                largePictures[0].size() / 1024, korvel::test::Median(checkSeconds) * 1000);
    std::printf(
        "korvel-collect peak memory, %d pictures of 3000 x 2000, 8 in flight, median of 3: %.0f MB "
        "(target under 250)\n",
        kLargePictures, korvel::test::Median(peakMegabytes));
    return 0;
}
