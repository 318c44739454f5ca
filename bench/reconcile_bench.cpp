// Reconciling a folder of 5,000 pictures the record holds, as every download pass starts, and the same
// folder with 500 files that are not pictures, remembered from an earlier pass; and a pass's reconciling
// that prunes 100,000 rows of 20 folders deleted by hand. Prints the median time of each with its target.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "download/download_record.h"
#include "download/folder_reconcile.h"
#include "download/picture_folder.h"
#include "imaging/vips_global.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/small_launcher.h"
#include "tests/support/test_pictures.h"

namespace {

constexpr int kHeld = 5'000;
constexpr int kOthers = 500;
constexpr int kRounds = 7;
constexpr int kGoneFolders = 20;
constexpr int kGoneRows = 100'000;
constexpr int kPruneRounds = 5;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time in seconds of reconciling the folder, each round with a record opened afresh as a
// pass opens it.
double TimeReconcile(const std::filesystem::path& root, const std::filesystem::path& dir) {
    std::vector<double> seconds;
    for (int round = 0; round < kRounds; ++round) {
        korvel::DownloadRecord record(root / korvel::kRecordFileName);
        const auto start = std::chrono::steady_clock::now();
        const korvel::ReconcileCounts counts =
            korvel::ReconcileFolder(record, "cat", korvel::PictureFolder(dir));
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (counts.recorded + counts.dropped + counts.rejected != 0) {
            std::fprintf(stderr, "reconciling changed a folder it had already reconciled\n");
            std::exit(1);
        }
    }
    return Median(seconds);
}

// Rows of folders that are not there, each as a download records it: the folders one after another, as
// one pass after another fills them.
void RecordGoneFolders(const std::filesystem::path& root) {
    std::mt19937_64 random(kGoneRows);
    korvel::DownloadRecord record(root / korvel::kRecordFileName);
    record.Begin();
    for (int n = 0; n < kGoneRows; ++n) {
        const std::string folder = "gone-" + std::to_string(n / (kGoneRows / kGoneFolders));
        const std::string file = std::to_string(n % (kGoneRows / kGoneFolders) + 1) + ".jpg";
        const std::string address = "http://pictures" + std::to_string(n % 97) + ".example/" +
                                    korvel::test::RandomDigest(random) + ".jpg";
        record.Add({.folder = folder,
                    .file = file,
                    .address = address,
                    .sha256 = korvel::test::RandomDigest(random),
                    .type = "jpeg",
                    .width = 640,
                    .height = 480,
                    .bytes = 120'000,
                    .dhash = random(),
                    .rowId = std::to_string(n / 30 + 1) + "-" + std::to_string(n % 30 + 1),
                    .serviceWidth = "640",
                    .serviceHeight = "480",
                    .sourcePage =
                        "http://pages" + std::to_string(n % 89) + ".example/" + std::to_string(n) + ".html",
                    .title = "a picture's title",
                    .fetchedFrom = address});
    }
    record.Commit();
}

// The median time in seconds of a pass's reconciling of an empty folder of its own that prunes the rows of
// the gone folders, with the 5,000 held pictures of the folder cat kept; each round the rows are recorded
// again first.
double TimePrune(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "dog");
    std::vector<double> seconds;
    for (int round = 0; round < kPruneRounds; ++round) {
        RecordGoneFolders(root);
        korvel::DownloadRecord record(root / korvel::kRecordFileName);
        const auto start = std::chrono::steady_clock::now();
        const korvel::ReconcileCounts counts =
            korvel::ReconcileFolder(record, "dog", korvel::PictureFolder(root / "dog"));
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (counts.pruned != kGoneRows || counts.goneFolders != kGoneFolders ||
            record.Files("cat").size() != static_cast<std::size_t>(kHeld)) {
            std::fprintf(stderr, "pruning dropped %d rows of %d folders, and cat holds %zu\n", counts.pruned,
                         counts.goneFolders, record.Files("cat").size());
            std::exit(1);
        }
    }
    return Median(seconds);
}

}  // namespace

int main() {
    const korvel::VipsGlobal vips;
    const korvel::test::ScratchDirectory scratch;
    const std::filesystem::path root = scratch.path();
    const std::filesystem::path dir = root / "cat";
    std::filesystem::create_directories(dir);
    const std::string picture = korvel::test::TestPicture(1, ".jpg", 320, 240);
    {
        korvel::DownloadRecord record(root / korvel::kRecordFileName);
        record.Begin();
        for (int n = 1; n <= kHeld; ++n) {
            const std::string name = std::to_string(n) + ".jpg";
            std::ofstream(dir / name, std::ios::binary) << picture;
            record.Add({.folder = "cat",
                        .file = name,
                        .address = "http://pictures/" + name,
                        .sha256 = std::to_string(n),
                        .type = "jpeg",
                        .width = 320,
                        .height = 240,
                        .bytes = picture.size()});
        }
        record.Commit();
    }
    const double held = TimeReconcile(root, dir);

    for (int n = 1; n <= kOthers; ++n) {
        std::ofstream(dir / ("notes-" + std::to_string(n) + ".txt"), std::ios::binary)
            << "not a picture " << n;
    }
    {
        korvel::DownloadRecord record(root / korvel::kRecordFileName);
        korvel::ReconcileFolder(record, "cat", korvel::PictureFolder(dir));  // checks and remembers them
    }
    const double withOthers = TimeReconcile(root, dir);
    const double prune = TimePrune(root);

    std::printf("reconcile %d held pictures, median of %d: %.1f ms (target under 1000 ms)\n", kHeld, kRounds,
                held * 1000);
    std::printf("the same with %d remembered non-pictures, median of %d: %.1f ms (target under 1000 ms)\n",
                kOthers, kRounds, withOthers * 1000);
    std::printf(
        "prune %d rows of %d deleted folders as a pass reconciles, median of %d: %.1f ms (target "
        "under 1000 ms)\n",
        kGoneRows, kGoneFolders, kPruneRounds, prune * 1000);
    return held < 1.0 && withOthers < 1.0 && prune < 1.0 ? 0 : 1;
}
