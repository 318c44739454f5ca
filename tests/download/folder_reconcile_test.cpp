#include "download/folder_reconcile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "download/file_digest.h"
#include "imaging/vips_global.h"
#include "tests/support/record_query.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"

namespace {

using korvel::DownloadRecord;
using korvel::PictureFolder;
using korvel::ReconcileCounts;
using korvel::test::QueryRecord;
using korvel::test::TestPicture;

const korvel::VipsGlobal kVips;

void Write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class FolderReconcileTest : public testing::Test {
  protected:
    FolderReconcileTest() { std::filesystem::create_directories(Dir()); }

    std::filesystem::path Dir() const { return scratch.path() / "cat"; }
    std::filesystem::path RecordFile() const { return scratch.path() / korvel::kRecordFileName; }

    // Reconciles the folder as a pass would, noting the files the progress reports.
    ReconcileCounts Reconcile(std::stop_token stop = {}) {
        reported.clear();
        return korvel::ReconcileFolder(
            record, "cat", PictureFolder(Dir()), stop,
            [this](std::size_t checked, std::size_t toCheck) { reported.emplace_back(checked, toCheck); });
    }

    std::vector<std::string> Rejected() const {
        return QueryRecord(RecordFile(), "SELECT file FROM rejected WHERE folder = 'cat' ORDER BY file");
    }

    korvel::test::ScratchDirectory scratch;
    DownloadRecord record{RecordFile()};
    std::vector<std::pair<std::size_t, std::size_t>> reported;
};

TEST_F(FolderReconcileTest, PicturesAreRecordedAndANonPictureIsCheckedOnlyUntilItChanges) {
    Write(Dir() / "1.jpg", TestPicture(1));
    Write(Dir() / "2.png", TestPicture(2, ".png", 40, 30));
    Write(Dir() / "notes.txt", "not a picture");
    const ReconcileCounts first = Reconcile();
    EXPECT_EQ(first.recorded, 2);
    EXPECT_EQ(first.rejected, 1);
    EXPECT_FALSE(first.stopped);
    EXPECT_EQ(reported, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(Rejected(), std::vector<std::string>{"notes.txt"});
    // Each found picture is recorded with what its check and digest found, and no address.
    const auto entry = [this](const std::string& file, const std::string& facts) {
        const std::optional<korvel::FileDigest> digest = korvel::DigestFile(Dir() / file);
        return file + " " + facts + " " + std::to_string(digest->bytes) + " " + digest->sha256 + " []";
    };
    EXPECT_EQ(
        QueryRecord(RecordFile(),
                    "SELECT file || ' ' || type || ' ' || width || 'x' || height || ' ' || (dhash <> 0) || "
                    "' ' || bytes || ' ' || sha256 || ' [' || ifnull(address, '') || ']' FROM pictures ORDER "
                    "BY file"),
        (std::vector<std::string>{entry("1.jpg", "jpeg 96x64 1"), entry("2.png", "png 40x30 1")}));

    // Nothing new: nothing is checked again.
    const ReconcileCounts second = Reconcile();
    EXPECT_EQ(second.recorded + second.rejected + second.dropped, 0);
    EXPECT_TRUE(reported.empty());

    // A changed file is checked again; one that became a picture is recorded and no longer rejected.
    Write(Dir() / "notes.txt", "not a picture, longer");
    EXPECT_EQ(Reconcile().rejected, 1);
    EXPECT_EQ(reported.size(), 1u);
    Write(Dir() / "notes.txt", TestPicture(3));
    EXPECT_EQ(Reconcile().recorded, 1);
    EXPECT_TRUE(Rejected().empty());
    EXPECT_EQ(record.Files("cat").size(), 3u);
}

TEST_F(FolderReconcileTest, RowsOfFilesThatWentAreDropped) {
    Write(Dir() / "1.jpg", TestPicture(1));
    Write(Dir() / "2.jpg", TestPicture(2));
    Write(Dir() / "a.txt", "text");
    Reconcile();
    std::filesystem::remove(Dir() / "1.jpg");
    std::filesystem::remove(Dir() / "a.txt");
    const ReconcileCounts counts = Reconcile();
    EXPECT_EQ(counts.dropped, 1);
    EXPECT_EQ(record.Files("cat"), std::vector<std::string>{"2.jpg"});
    EXPECT_TRUE(Rejected().empty());
}

TEST_F(FolderReconcileTest, AStopEndsTheChecksAndKeepsWhatWasDone) {
    Write(Dir() / "1.jpg", TestPicture(1));
    Write(Dir() / "2.jpg", TestPicture(2));
    Write(Dir() / "3.jpg", TestPicture(3));
    Write(Dir() / "gone.jpg", TestPicture(4));
    Reconcile();
    std::filesystem::remove(Dir() / "gone.jpg");
    Write(Dir() / "4.jpg", TestPicture(5));
    Write(Dir() / "5.jpg", TestPicture(6));

    std::stop_source stop;
    const ReconcileCounts counts = korvel::ReconcileFolder(
        record, "cat", PictureFolder(Dir()), stop.get_token(),
        [&](std::size_t, std::size_t) { stop.request_stop(); });  // after the first check
    EXPECT_TRUE(counts.stopped);
    EXPECT_EQ(counts.recorded, 1);
    EXPECT_EQ(counts.dropped, 1);
    EXPECT_EQ(record.Files("cat").size(), 4u);
    // The next pass takes up the rest.
    EXPECT_EQ(Reconcile().recorded, 1);
}

// Each pass also prunes the rows of the folders under the record's root that are gone, and only theirs.
TEST_F(FolderReconcileTest, RowsOfFoldersThatWentAreDroppedAndThoseOfFoldersThereKept) {
    const std::filesystem::path root = scratch.path();
    std::filesystem::create_directories(root / "dog");
    std::filesystem::create_directories(root / "empty");
    std::filesystem::create_directories(root / "bird");
    Write(Dir() / "1.jpg", TestPicture(1));
    Write(Dir() / "2.jpg", TestPicture(2));
    Write(root / "dog" / "1.jpg", TestPicture(3));
    Write(root / "bird" / "1.jpg", TestPicture(4));
    Write(root / "bird" / "a.txt", "text");
    Write(root / "0.jpg", TestPicture(5));  // a picture of the root itself, the folder of an empty keyword
    Write(root / "fish", "a file where a folder was");
    Reconcile();
    for (const auto& [folder, dir] : {std::pair<std::string, std::filesystem::path>{"dog", root / "dog"},
                                      {"bird", root / "bird"},
                                      {"", root}}) {
        korvel::ReconcileFolder(record, folder, PictureFolder(dir));
    }
    // Rows of folders as the record may hold them: of a folder emptied by hand, of a file, of none.
    record.Add({.folder = "empty", .file = "1.jpg", .sha256 = "aa", .type = "jpeg"});
    record.Add({.folder = "fish", .file = "1.jpg", .sha256 = "bb", .type = "jpeg"});
    record.Add({.folder = "ghost", .file = "1.jpg", .sha256 = "cc", .type = "jpeg"});
    record.AddRejected("ghost", {"b.txt", 1, 1});
    record.AddRejected("moth", {"c.txt", 1, 1});  // only a rejected file
    EXPECT_EQ(record.Folders(),
              (std::vector<std::string>{"", "bird", "cat", "dog", "empty", "fish", "ghost", "moth"}));

    // The user deletes the folder bird, and a picture of the pass's own folder.
    std::filesystem::remove_all(root / "bird");
    std::filesystem::remove(Dir() / "2.jpg");
    Write(Dir() / "3.jpg", TestPicture(6));
    const ReconcileCounts counts = Reconcile();
    EXPECT_EQ(counts.goneFolders, 4);  // bird, fish, ghost and moth
    EXPECT_EQ(counts.pruned, 3);       // bird's 1.jpg, fish's and ghost's
    // The pass's own folder is reconciled as before.
    EXPECT_EQ(counts.dropped, 1);
    EXPECT_EQ(counts.recorded, 1);
    EXPECT_EQ(QueryRecord(RecordFile(), "SELECT folder || '/' || file FROM pictures ORDER BY folder, file"),
              (std::vector<std::string>{"/0.jpg", "cat/1.jpg", "cat/3.jpg", "dog/1.jpg", "empty/1.jpg"}));
    EXPECT_EQ(QueryRecord(RecordFile(), "SELECT folder || '/' || file FROM rejected ORDER BY folder, file"),
              std::vector<std::string>{"/fish"});  // the root's file, not a picture
    EXPECT_EQ(record.Folders(), (std::vector<std::string>{"", "cat", "dog", "empty"}));

    // Nothing more is gone: the next pass prunes nothing.
    const ReconcileCounts again = Reconcile();
    EXPECT_EQ(again.goneFolders + again.pruned + again.dropped + again.recorded, 0);
}

// The pass's own folder is never pruned, even when it is gone: its rows go by reconciling, one by one.
TEST_F(FolderReconcileTest, APassIntoAFolderThatIsGoneDropsItsRowsByReconcilingIt) {
    Write(Dir() / "1.jpg", TestPicture(1));
    Reconcile();
    std::filesystem::remove_all(Dir());
    const ReconcileCounts counts = Reconcile();
    EXPECT_EQ(counts.dropped, 1);
    EXPECT_EQ(counts.goneFolders, 0);
    EXPECT_TRUE(record.Folders().empty());
}

// A pass into the download root itself prunes the folders under it that are gone.
TEST_F(FolderReconcileTest, APassIntoTheRootPrunesTheFoldersUnderIt) {
    Write(Dir() / "1.jpg", TestPicture(1));
    Reconcile();
    record.Add({.folder = "gone", .file = "1.jpg", .sha256 = "aa", .type = "jpeg"});
    const ReconcileCounts counts = korvel::ReconcileFolder(record, "", PictureFolder(scratch.path()));
    EXPECT_EQ(counts.goneFolders, 1);
    EXPECT_EQ(counts.pruned, 1);
    EXPECT_EQ(record.Folders(), std::vector<std::string>{"cat"});
}

// A record of the first schema, as earlier versions wrote it, is brought up to date with its rows.
TEST(RecordSchemaTest, AnOlderRecordIsBroughtUpToDate) {
    korvel::test::ScratchDirectory scratch;
    const auto file = scratch.path() / korvel::kRecordFileName;
    {
        DownloadRecord record(file);
        record.Add({.folder = "cat", .file = "1.jpg", .sha256 = "aa", .type = "jpeg"});
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(db, "DROP TABLE rejected; DROP TABLE captions; PRAGMA user_version = 1;", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    DownloadRecord record(file);
    EXPECT_EQ(QueryRecord(file, "PRAGMA user_version"), std::vector<std::string>{"4"});
    EXPECT_EQ(record.Files("cat"), std::vector<std::string>{"1.jpg"});
    record.AddRejected("cat", {"a.txt", 4, 17});
    record.AddRejected("cat", {"a.txt", 5, 18});  // replaces
    record.AddRejected("dog", {"b.txt", 1, 1});
    EXPECT_EQ(record.RejectedFiles("cat"), (std::vector<korvel::RejectedFile>{{"a.txt", 5, 18}}));
    record.DropRejected("cat", "a.txt");
    EXPECT_TRUE(record.RejectedFiles("cat").empty());
}

}  // namespace
