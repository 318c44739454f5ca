// korvel-collect as a data-set builder: a batch of 10 keywords, --limit 100 --download, over 20 paced
// picture origins (40 ms round trip, 2 MB/s per connection) and a stand-in search service whose pages hold
// 60 entries overlapping the page before by 50, with the usual 500 ms page wait. Prints the batch's time
// against the larger of its page waits and curl --parallel --parallel-max 8 fetching the same 1,000
// addresses; the batch's peak memory against one keyword's; writing the manifest of a folder of 10,000
// held pictures; and one --once look-up in a record of 100,000 pictures.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "download/dataset_files.h"
#include "download/download_record.h"
#include "imaging/vips_global.h"
#include "tests/support/paced_server.h"
#include "tests/support/result_page.h"
#include "tests/support/small_launcher.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ten keywords of 100 pictures make the 1,000 addresses that both the batch and curl fetch, 50 for
// each of the 20 origins if they are spread evenly.
constexpr int kKeywords = 10;
constexpr int kPerKeyword = 100;
constexpr int kPageEntries = 60;
// Each page starts 10 entries after the one before it, so of its 60 entries 50 were already listed
// there.
constexpr int kNewPerPage = 10;
constexpr int kOrigins = 20;

// The search handler in main reads the number back by skipping the two letters, so the prefix must
// stay two characters long.
std::string Keyword(int k) {
    return "kw" + std::to_string(k);
}

// A hex text of 64 digits for n, as a SHA-256 stands in the record.
std::string FakeSha(int n) {
    // 64 digits and the closing null.
    char text[65];
    // The product is unsigned, so it wraps modulo 2^32 instead of overflowing. The multiplier is
    // odd, so two different values of n below 2^32 give two different texts. The look-ups in main
    // rely on that: a number that was not recorded can't match one that was. For n = 1 the text is
    // 56 zeros and then 9e3779b1.
    std::snprintf(text, sizeof text, "%064x", n * 2654435761u);
    return text;
}

}  // namespace

int main() {
    // Forked while this process is small, so that their children's peaks are their own.
    const auto launchers = korvel::test::StartLaunchers(2);
    const korvel::VipsGlobal vips;
    const int total = kKeywords * kPerKeyword;
    std::vector<std::string> pictures;
    for (int n = 1; n <= total; ++n) {
        // Widths run from 240 to 639 and the height is three quarters of that, rounded down: n = 1
        // gives 277 by 207. The sizes vary so that the transfers are not all alike.
        const int width = 240 + (n * 37) % 400;
        pictures.push_back(korvel::test::TestPicture(n, ".jpg", width, width * 3 / 4, 60));
    }
    // Picture numbers start at 1, the vector at 0. The callback hands out references into
    // pictures, so that vector must be complete by now and must not change while the origins
    // serve.
    korvel::test::PacedServer origins(kOrigins, {}, [&pictures](int n) -> const std::string& {
        return pictures[static_cast<std::size_t>(n - 1)];
    });

    // Keyword k's results are pictures k * 100 + 1 to k * 100 + 100; page p lists entries 10 p to 10 p + 59.
    std::vector<std::string> resultPages;
    for (int k = 0; k < kKeywords; ++k) {
        // The bound allows pages 0 to 10, eleven for each keyword. Pages 0 to 4 list 60 entries,
        // page 5 lists 50, page 9 lists 10, and page 10 lists none, which marks the end of the
        // results.
        for (int page = 0; page * kNewPerPage + kPageEntries <= kPerKeyword + kPageEntries; ++page) {
            std::vector<korvel::test::FixtureEntry> entries;
            // The upper bound is cut at the keyword's 100 pictures, so a late page gets shorter
            // and doesn't run into the next keyword's pictures.
            for (int i = page * kNewPerPage; i < std::min(page * kNewPerPage + kPageEntries, kPerKeyword);
                 ++i) {
                entries.push_back({origins.Url(k * kPerKeyword + i + 1), "640", "480"});
            }
            resultPages.push_back(korvel::test::MakeResultPage(entries));
        }
    }
    // Every keyword adds the same number of pages, 110 in all and 11 each. The handler below finds
    // a page at k * 11 + page, which holds only while that is so.
    const int pagesPerKeyword = static_cast<int>(resultPages.size()) / kKeywords;
    // Atomic because the handler counts on the server's threads while main reads the total.
    std::atomic<int> pagesAsked = 0;
    korvel::test::TestServer service;
    service.server().Get("/search/flip", [&](const httplib::Request& request, httplib::Response& response) {
        ++pagesAsked;
        // "kw7" gives 7.
        const int k = std::stoi(request.get_param_value("word").substr(2));
        // pn is the offset of the page's first entry, so 30 means page 3. A page past the last one
        // built is answered with an empty result page, not with an error.
        const int page = std::stoi(request.get_param_value("pn")) / 10;
        response.set_content(page < pagesPerKeyword
                                 ? resultPages[static_cast<std::size_t>(k * pagesPerKeyword + page)]
                                 : korvel::test::MakeResultPage({}),
                             "text/html; charset=utf-8");
    });
    service.Start();

    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "korvel-batch-bench";
    const auto fresh = [&] {
        // Emptying the folder takes the download record with it, so no run finds pictures held
        // from the run before. The sync then keeps writes still pending from earlier work out of
        // the next timing.
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        ::sync();
    };
    const auto collect = [&](std::vector<std::string> keywords) {
        // env puts the search host into the child's environment alone and then becomes
        // korvel-collect, so the process measured is the collector.
        std::vector<std::string> arguments = {"/usr/bin/env",
                                              "KORVEL_SEARCH_HOST=" + service.host(),
                                              KORVEL_COLLECT,
                                              "--limit",
                                              std::to_string(kPerKeyword),
                                              "--download",
                                              "-C",
                                              scratch.string()};
        arguments.insert(arguments.end(), keywords.begin(), keywords.end());
        return arguments;
    };

    // The batch, and its page waits as asked.
    std::vector<std::string> all;
    for (int k = 0; k < kKeywords; ++k) {
        all.push_back(Keyword(k));
    }
    fresh();
    long batchPeak = 0;
    const auto batchStart = Clock::now();
    const int batchStatus = launchers[0]->Run(collect(all), &batchPeak);
    const double batchSeconds = korvel::test::SecondsSince(batchStart);
    // Read before the single-keyword run, which asks the same service and would add its own pages
    // to the count.
    const int batchPages = pagesAsked.load();
    int saved = 0;
    for (int k = 0; k < kKeywords; ++k) {
        // Without --manifest or --captions each entry in a keyword's folder is counted as a
        // picture.
        saved +=
            static_cast<int>(std::distance(std::filesystem::directory_iterator(scratch / "data" / Keyword(k)),
                                           std::filesystem::directory_iterator()));
    }
    // A batch that saved less would also look faster, so its figures count only when all 1,000
    // pictures are there.
    if (batchStatus != 0 || saved != total) {
        std::fprintf(stderr, "the batch did not deliver every picture (status %d, %d saved)\n", batchStatus,
                     saved);
        return 1;
    }
    fresh();
    long onePeak = 0;
    // Only the peak memory of this run is used. It has a launcher of its own, apart from the
    // batch's.
    if (launchers[1]->Run(collect({Keyword(0)}), &onePeak) != 0) {
        std::fprintf(stderr, "the single keyword failed\n");
        return 1;
    }

    // curl on the same addresses, median of three.
    std::vector<std::string> curlArguments = {"curl", "--silent",   "--fail",         "--noproxy",
                                              "*",    "--parallel", "--parallel-max", "8"};
    // One -o and one address for each picture; curl matches them in order, so picture 7 goes to
    // 7.jpg.
    for (int n = 1; n <= total; ++n) {
        curlArguments.insert(
            curlArguments.end(),
            {"-o", (scratch / "curl" / (std::to_string(n) + ".jpg")).string(), origins.Url(n)});
    }
    std::vector<double> curlSeconds;
    for (int round = 0; round < 3; ++round) {
        fresh();
        // fresh has just removed this folder along with the rest, so each round makes it again,
        // before the clock starts.
        std::filesystem::create_directories(scratch / "curl");
        const auto start = Clock::now();
        if (korvel::test::RunQuietly(curlArguments) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlSeconds.push_back(korvel::test::SecondsSince(start));
    }

    // The manifest and captions of 10,000 held pictures, and one look-up among 100,000 by content. Each
    // recorded picture has its file, so reconciling keeps every row.
    fresh();
    std::filesystem::create_directories(scratch / "data" / "cat");
    for (int folder = 0; folder < 90; ++folder) {
        std::filesystem::create_directories(scratch / "data" / ("f" + std::to_string(folder)));
    }
    // Four bytes stand for each picture. The names 1.jpg to 10000.jpg must match the rows recorded
    // below for the folder cat.
    for (int n = 0; n < 10'000; ++n) {
        std::ofstream(scratch / "data" / "cat" / (std::to_string(n + 1) + ".jpg")) << "held";
    }
    std::vector<double> manifestSeconds;
    double lookupMicros = 0;
    {
        // The block closes this record before WriteDatasetFiles works on the same folder.
        korvel::DownloadRecord record(scratch / "data" / korvel::kRecordFileName);
        record.Begin();
        // The first 10,000 rows belong to cat, whose files exist; the rest are spread over f0 to
        // f89. Row 10,000, for example, is 10001.jpg in f10.
        for (int n = 0; n < 100'000; ++n) {
            record.Add(
                {.folder = n < 10'000 ? "cat" : "f" + std::to_string(n % 90),
                 .file = std::to_string(n + 1) + ".jpg",
                 .address = "http://p" + std::to_string(n % 20) + ".example/" + std::to_string(n) + ".jpg",
                 .sha256 = FakeSha(n),
                 .type = "jpeg",
                 .width = 640,
                 .height = 480,
                 .bytes = 123456,
                 .dhash = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull,
                 .rowId = "1-" + std::to_string(n % 60 + 1),
                 .sourcePage = "http://www.example.com/pages/" + std::to_string(n) + ".html",
                 .title = "猫的图片 " + std::to_string(n),
                 .fetchedFrom = "http://p.example/" + std::to_string(n) + ".jpg"});
        }
        record.Commit();
        constexpr int kLookups = 2000;
        const auto start = Clock::now();
        int found = 0;
        // An even i asks for row i * 37, at most 73,926 and so recorded. An odd i asks for a
        // number from 200,001 up, past the last row. Exactly 1,000 of the 2,000 must therefore be
        // found. Making the digest text is part of the time measured.
        for (int i = 0; i < kLookups; ++i) {
            // Half of them held, half not.
            found += record.HolderOf(FakeSha(i % 2 == 0 ? i * 37 % 100'000 : 200'000 + i)).has_value();
        }
        lookupMicros = korvel::test::SecondsSince(start) * 1e6 / kLookups;
        if (found != kLookups / 2) {
            std::fprintf(stderr, "the look-ups found %d of %d\n", found, kLookups / 2);
            return 1;
        }
    }
    // The first round writes into a folder without these files, the later ones over what it left,
    // so the first is also printed by itself.
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        korvel::WriteDatasetFiles(scratch / "data", "cat", "cat", {.metadata = true, .captions = true});
        manifestSeconds.push_back(korvel::test::SecondsSince(start));
    }
    std::filesystem::remove_all(scratch);

    // Half a second for each page the batch asked for: 60 pages would make 30 s.
    const double pageWaits = batchPages * 0.5;
    const double curl = korvel::test::Median(curlSeconds);
    // The batch can't beat its own page waits, and curl shows what the transfers take. With waits
    // of 30 s and curl at 20 s, a batch of 33 s gives 1.10.
    const double floor = std::max(pageWaits, curl);
    std::printf(
        "%d keywords, --limit %d --download, pages of %d entries overlapping by %d, 500 ms page wait\n",
        kKeywords, kPerKeyword, kPageEntries, kPageEntries - kNewPerPage);
    std::printf(
        "batch: %.2f s; its page waits: %d pages = %.1f s; curl --parallel-max 8 on the %d addresses: %.2f "
        "s\n",
        batchSeconds, batchPages, pageWaits, total, curl);
    std::printf("batch time / the larger of the two: %.2f (target at most 1.15)\n", batchSeconds / floor);
    // The launchers report kilobytes, hence the division by 1024.
    std::printf("peak memory: batch %.0f MB, one keyword %.0f MB: %.2f (target at most 1.1)\n",
                batchPeak / 1024.0, onePeak / 1024.0,
                static_cast<double>(batchPeak) / static_cast<double>(onePeak));
    std::printf(
        "metadata.jsonl and captions of a folder of 10,000 held pictures: first %.0f ms, median of 5 %.0f ms "
        "(target under 1,000)\n",
        manifestSeconds.front() * 1000, korvel::test::Median(manifestSeconds) * 1000);
    std::printf("--once look-up in a record of 100,000 pictures: %.1f us (target under 1,000)\n",
                lookupMicros);
    return 0;
}
