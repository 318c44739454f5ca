// korvel-collect building a data set the size of a real one: 200 keywords of --limit 50 --download
// --manifest --captions (10,000 pictures) over 20 paced picture origins (40 ms round trip, 2 MB/s per
// connection), with the page waits at 0, against the same run of 10 keywords. Prints the peak memory and
// the time per picture of the two, the threads and open files of the 200-keyword run as its last keyword
// starts against as its second does, one --once look-up in a record of 1,000,000 pictures, and a pass's
// reconciling of a folder of 10,000 over that record; each with its target.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "download/download_record.h"
#include "download/folder_reconcile.h"
#include "download/picture_folder.h"
#include "imaging/vips_global.h"
#include "tests/support/paced_server.h"
#include "tests/support/result_page.h"
#include "tests/support/small_launcher.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPerKeyword = 50;
// The small batch is the base for the ratios printed at the end. The large one has twenty times
// its keywords, so a cost that grows with each keyword shows up.
constexpr int kSmallBatch = 10;
constexpr int kLargeBatch = 200;
constexpr int kOrigins = 20;
constexpr int kDistinctPictures = kPerKeyword;  // a folder's pictures differ; folders may share bytes
// Spread over the 100 folders this makes 10,000 rows each, as many as kFolderRows, so every row of
// f0 gets a file.
constexpr int kRecordRows = 1'000'000;
constexpr int kFolderRows = 10'000;
constexpr int kRecordFolders = 100;

// The search handler cuts off the two letters to get the number back.
std::string Keyword(int k) {
    return "kw" + std::to_string(k);
}

// Threads and open files of a process, as /proc tells them.
struct Handles {
    int threads = 0;
    int files = 0;
};

// Counts the entries of the process's task and fd directories. The error_code forms don't throw
// when the process is gone: the loop just ends, and a directory that can't be opened counts as 0.
// The thread that moves the watch on takes 0 threads to mean that nothing was noted yet.
Handles HandlesOf(pid_t pid) {
    Handles handles;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(proc / "task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++handles.threads;
    }
    for (auto it = std::filesystem::directory_iterator(proc / "fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++handles.files;
    }
    return handles;
}

// The running korvel-collect: the bench runs one at a time.
pid_t CollectProcess() {
    // Entries of /proc that are not processes mostly have no comm file and are passed over. Linux
    // cuts the name in comm to 15 characters; korvel-collect has 14, so it can be compared whole.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (comm && std::getline(comm, name) && name == "korvel-collect") {
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
        }
    }
    // HandlesOf then finds no /proc/-1 and returns zeros, which read as not noted yet.
    return -1;
}

// The memory and time are those of the whole run; the two Handles are filled by the search handler
// while the run goes on.
struct BatchRun {
    double seconds = 0;
    long peakKilobytes = 0;
    Handles second;  // as the second keyword's search starts
    Handles last;    // as the last one's does
};

}  // namespace

int main() {
    // Forked while this process is small, so that their children's peaks are their own.
    const auto launchers = korvel::test::StartLaunchers(2);
    const korvel::VipsGlobal vips;
    std::vector<std::string> pictures;
    for (int n = 0; n < kDistinctPictures; ++n) {
        pictures.push_back(korvel::test::TestPicture(n + 1, ".jpg", 320, 240, 60));
    }
    // Numbers that differ by 50 get the same bytes. A keyword's 50 numbers in a row still cover
    // each remainder once, so the pictures within one folder all differ: 51 to 100 give 1 to 49
    // and then 0.
    korvel::test::PacedServer origins(kOrigins, {}, [&pictures](int n) -> const std::string& {
        return pictures[static_cast<std::size_t>(n % kDistinctPictures)];
    });

    // Keyword k's first page lists its 50 pictures, k * 50 + 1 to k * 50 + 50; later pages are empty.
    // Asked for keyword watchFor, the service notes the running korvel-collect's threads and files.
    std::mutex watchMutex;
    // No keyword has the number -1, so nothing is noted outside a run. Both watch variables are
    // shared by the server's threads, the mover thread and main, and are touched under watchMutex
    // once the service runs.
    int watchFor = -1;
    Handles* watchInto = nullptr;
    korvel::test::TestServer service;
    service.server().Get("/search/flip", [&](const httplib::Request& request, httplib::Response& response) {
        const int k = std::stoi(request.get_param_value("word").substr(2));
        // The first page's offset is accepted in both spellings; any other offset gets an empty
        // page.
        const bool first = request.get_param_value("pn") == "0" || request.get_param_value("pn") == "00";
        {
            const std::lock_guard lock(watchMutex);
            // The count is taken before the page is answered, so korvel-collect is still running
            // and waiting for this reply. The lock is held meanwhile, so the watch can't move to
            // the other target halfway through.
            if (first && k == watchFor && watchInto != nullptr) {
                *watchInto = HandlesOf(CollectProcess());
            }
        }
        std::vector<korvel::test::FixtureEntry> entries;
        if (first) {
            for (int i = 1; i <= kPerKeyword; ++i) {
                entries.push_back({origins.Url(k * kPerKeyword + i), "320", "240"});
            }
        }
        response.set_content(korvel::test::MakeResultPage(entries), "text/html; charset=utf-8");
    });
    service.Start();

    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "korvel-dataset-bench";
    // Runs one batch from an empty folder and returns its figures, or ends the bench if a picture
    // is missing. The runs must not overlap, as they share the folder and the watch.
    const auto runBatch = [&](int keywords, korvel::test::SmallLauncher& launcher) {
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        ::sync();
        std::vector<std::string> arguments = {"/usr/bin/env",
                                              "KORVEL_SEARCH_HOST=" + service.host(),
                                              KORVEL_COLLECT,
                                              "--limit",
                                              std::to_string(kPerKeyword),
                                              "--download",
                                              "--manifest",
                                              "--captions",
                                              "--page-wait",
                                              "0",
                                              "-C",
                                              scratch.string()};
        for (int k = 0; k < keywords; ++k) {
            arguments.push_back(Keyword(k));
        }
        BatchRun run;
        // The second keyword's first page is asked before the last one's: the watch moves on between them.
        std::atomic<bool> ended = false;
        // Sets the watch on keyword 1, the second one, and once that has been noted moves it to
        // the last: 9 in the small batch, 199 in the large. It looks every 5 ms, which leaves it
        // all the keywords in between to make the move.
        std::thread mover([&] {
            {
                const std::lock_guard lock(watchMutex);
                watchFor = 1;
                watchInto = &run.second;
            }
            while (!ended) {
                {
                    const std::lock_guard lock(watchMutex);
                    // The handler writes these counts under the same mutex, so they are read here
                    // complete.
                    if (watchFor == 1 && run.second.threads > 0) {
                        watchFor = keywords - 1;
                        watchInto = &run.last;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto start = Clock::now();
        // Blocks until the batch has ended; meanwhile the server's threads and the mover fill
        // run.second and run.last.
        const int status = launcher.Run(arguments, &run.peakKilobytes);
        run.seconds = korvel::test::SecondsSince(start);
        ended = true;
        // The mover holds references to run and ended, so it must have finished before they go out
        // of scope.
        mover.join();
        {
            const std::lock_guard lock(watchMutex);
            // Clears the watch before run goes, so that a late request can't write through a
            // pointer to it.
            watchFor = -1;
            watchInto = nullptr;
        }
        int held = 0;
        for (int k = 0; k < keywords; ++k) {
            for (const auto& entry : std::filesystem::directory_iterator(scratch / "data" / Keyword(k))) {
                // The manifest and captions may lie in the same folder, so only the .jpg files are
                // counted.
                held += entry.path().extension() == ".jpg";
            }
        }
        // The small batch must hold 500 pictures and the large one 10,000; otherwise the times and
        // peaks would describe less work than the report claims.
        if (status != 0 || held != keywords * kPerKeyword) {
            std::fprintf(stderr, "the batch of %d keywords did not deliver (status %d, %d pictures)\n",
                         keywords, status, held);
            std::exit(1);
        }
        return run;
    };
    // Each batch has its own launcher, so the peak of one is not mixed with the peak of the other.
    const BatchRun small = runBatch(kSmallBatch, *launchers[0]);
    const BatchRun large = runBatch(kLargeBatch, *launchers[1]);
    std::filesystem::remove_all(scratch);

    // A record of 1,000,000 pictures in 100 folders, one of them a folder of 10,000 whose files are there.
    std::filesystem::create_directories(scratch);
    const std::filesystem::path folder = scratch / "f0";
    std::vector<std::string> digests;
    {
        for (int f = 0; f < kRecordFolders; ++f) {
            std::filesystem::create_directories(scratch / ("f" + std::to_string(f)));
        }
        // A fixed seed gives the same record in each run of the bench. The digests and the dhash
        // values are drawn from it in turn, so another draw in the loop would change all that
        // follow.
        std::mt19937_64 random(7);
        korvel::DownloadRecord record(scratch / korvel::kRecordFileName);
        record.Begin();
        const int perFolder = kRecordRows / kRecordFolders;
        for (int n = 0; n < kRecordRows; ++n) {
            // Rows fill one folder after the other: row 25,000 is 5001.jpg in f2.
            const int f = n / perFolder;
            const std::string file = std::to_string(n % perFolder + 1) + ".jpg";
            // Only f0 gets files, since it is the one folder reconciled below; the other folders
            // stay empty on disk.
            if (f == 0 && n < kFolderRows) {
                std::ofstream(folder / file, std::ios::binary) << "held";
            }
            std::string digest = korvel::test::RandomDigest(random);
            // Keeps one digest in a thousand, 1,000 in all and spread over the whole record, for
            // the look-ups that must succeed.
            if (n % 1000 == 0) {
                digests.push_back(digest);
            }
            // Built before the digest is moved into the row below, and a string of its own because
            // the row uses it twice.
            const std::string address = "http://p" + std::to_string(n % 97) + ".example/" + digest + ".jpg";
            record.Add({.folder = "f" + std::to_string(f),
                        .file = file,
                        .address = address,
                        .sha256 = std::move(digest),
                        .type = "jpeg",
                        .width = 640,
                        .height = 480,
                        .bytes = 120'000,
                        .dhash = random(),
                        .rowId = "1-" + std::to_string(n % 60 + 1),
                        .sourcePage = "http://pages.example/" + std::to_string(n) + ".html",
                        .title = "a picture's title",
                        .fetchedFrom = address});
        }
        record.Commit();
    }
    double lookupMicros = 0;
    {
        // A record opened anew; the block above has closed the one that wrote the rows.
        korvel::DownloadRecord record(scratch / korvel::kRecordFileName);
        // A seed other than the one the record was filled with, so the digests drawn for the
        // misses are not a repeat of the recorded ones.
        std::mt19937_64 random(99);
        constexpr int kLookups = 4000;
        int found = 0;
        const auto start = Clock::now();
        // Even rounds take the kept digests in order, so each of the 1,000 is asked for twice: i =
        // 0 and i = 2000 both use the first. Odd rounds draw a new digest, whose making is part of
        // the time. The check below expects exactly 2,000 found.
        for (int i = 0; i < kLookups; ++i) {
            // Half of them held, half not.
            found += record
                         .HolderOf(i % 2 == 0 ? digests[static_cast<std::size_t>(i / 2) % digests.size()]
                                              : korvel::test::RandomDigest(random))
                         .has_value();
        }
        lookupMicros = korvel::test::SecondsSince(start) * 1e6 / kLookups;
        if (found != kLookups / 2) {
            std::fprintf(stderr, "the look-ups found %d of %d\n", found, kLookups / 2);
            return 1;
        }
    }
    std::vector<double> reconcileSeconds;
    for (int round = 0; round < 5; ++round) {
        // Opened before the clock starts, so the time covers reading the folder and reconciling it
        // but not opening the record.
        korvel::DownloadRecord record(scratch / korvel::kRecordFileName);
        const auto start = Clock::now();
        // The first round may still change rows. From the second on, all three counts must be 0,
        // because nothing touches the folder or the record in between.
        const korvel::ReconcileCounts counts =
            korvel::ReconcileFolder(record, "f0", korvel::PictureFolder(folder));
        reconcileSeconds.push_back(korvel::test::SecondsSince(start));
        // The folder's rows past the files it holds go in the first round.
        if (round > 0 && counts.dropped + counts.recorded + counts.pruned != 0) {
            std::fprintf(stderr, "reconciling changed a record it had already reconciled\n");
            return 1;
        }
    }
    std::filesystem::remove_all(scratch);

    const auto perPicture = [](const BatchRun& run, int keywords) {
        // Milliseconds for each picture: a large batch of 50 s over its 10,000 pictures gives 5
        // ms.
        return run.seconds * 1000 / (keywords * kPerKeyword);
    };
    std::printf("--limit %d --download --manifest --captions, page waits 0, %d paced origins\n", kPerKeyword,
                kOrigins);
    std::printf("%3d keywords: %7.1f s, %.2f ms a picture, peak memory %.0f MB\n", kSmallBatch, small.seconds,
                perPicture(small, kSmallBatch), small.peakKilobytes / 1024.0);
    std::printf("%3d keywords: %7.1f s, %.2f ms a picture, peak memory %.0f MB\n", kLargeBatch, large.seconds,
                perPicture(large, kLargeBatch), large.peakKilobytes / 1024.0);
    std::printf("peak memory, %d keywords / %d: %.2f (target at most 1.2)\n", kLargeBatch, kSmallBatch,
                static_cast<double>(large.peakKilobytes) / static_cast<double>(small.peakKilobytes));
    std::printf("time a picture, %d keywords / %d: %.2f (target at most 1.1)\n", kLargeBatch, kSmallBatch,
                perPicture(large, kLargeBatch) / perPicture(small, kSmallBatch));
    // Both readings come from the large run with 198 keywords between them, so one thread or file
    // left open by each keyword would add about 198 to the second reading.
    std::printf(
        "threads and open files as keyword %d starts / as keyword 2 does: %d / %d = %.2f, %d / %d = %.2f "
        "(target 1.0)\n",
        kLargeBatch, large.last.threads, large.second.threads,
        static_cast<double>(large.last.threads) / large.second.threads, large.last.files, large.second.files,
        static_cast<double>(large.last.files) / large.second.files);
    std::printf("--once look-up in a record of %d pictures: %.1f us (target under 1,000)\n", kRecordRows,
                lookupMicros);
    // The median keeps a single slow round, such as the first, from deciding the figure.
    std::printf(
        "a pass's reconciling of a folder of %d over a record of %d, median of 5: %.0f ms (target under "
        "1,000)\n",
        kFolderRows, kRecordRows, korvel::test::Median(reconcileSeconds) * 1000);
    return 0;
}
