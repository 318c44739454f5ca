#include "download/download_record.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <thread>

#include "tests/support/record_query.h"
#include "tests/support/scratch_directory.h"

namespace {

using korvel::DownloadRecord;
using korvel::RecordedPicture;
using korvel::RecordError;
using korvel::test::ReadFile;
using korvel::test::ScratchDirectory;

RecordedPicture Picture(const std::string& folder, const std::string& file, const std::string& address,
                        const std::string& sha256, std::uint64_t dhash) {
    return {.folder = folder,
            .file = file,
            .address = address,
            .sha256 = sha256,
            .type = "jpeg",
            .width = 640,
            .height = 480,
            .bytes = 1234,
            .dhash = dhash,
            .rowId = "1-1",
            .serviceWidth = "640",
            .serviceHeight = "480"};
}

class DownloadRecordTest : public testing::Test {
  protected:
    std::filesystem::path File() const { return scratch.path() / "korvel.db"; }
    ScratchDirectory scratch;
};

TEST_F(DownloadRecordTest, KeepsPicturesPerFolderAcrossOpenings) {
    {
        DownloadRecord record(File());
        record.Add(Picture("cat", "1.jpg", "http://p/1.jpg", "aa", 0x00ff00ff00ff00ffull));
        record.Add(Picture("cat", "2.png", "http://p/2.png", "bb", 0xf000000000000000ull));
        record.Add(Picture("dog", "1.jpg", "http://p/3.jpg", "cc", 0));
    }
    DownloadRecord record(File());
    EXPECT_TRUE(record.HoldsAddress("cat", "http://p/1.jpg"));
    EXPECT_FALSE(record.HoldsAddress("dog", "http://p/1.jpg"));  // another folder's
    EXPECT_FALSE(record.HoldsAddress("cat", "http://p/1.jpeg"));
    EXPECT_TRUE(record.HoldsContent("cat", "bb"));
    EXPECT_FALSE(record.HoldsContent("cat", "cc"));
    // Hashes are kept bit for bit, the top bit included.
    EXPECT_TRUE(record.HoldsSimilar("cat", 0xf000000000000000ull, 0));
    EXPECT_TRUE(record.HoldsSimilar("cat", 0x00ff00ff00ff00feull, 1));
    EXPECT_FALSE(record.HoldsSimilar("cat", 0x00ff00ff00ff0000ull, 7));
    EXPECT_TRUE(record.HoldsSimilar("cat", 0x00ff00ff00ff0000ull, 8));
    EXPECT_FALSE(record.HoldsSimilar("bird", 0, 64));

    auto files = record.Files("cat");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"1.jpg", "2.png"}));
    record.Drop("cat", "1.jpg");
    EXPECT_EQ(record.Files("cat"), std::vector<std::string>{"2.png"});
    EXPECT_FALSE(record.HoldsAddress("cat", "http://p/1.jpg"));
}

TEST_F(DownloadRecordTest, WritesItsSchemaAndEveryField) {
    {
        DownloadRecord record(File());
        record.Add(Picture("cat", "1.jpg", "http://p/1.jpg", "ab12", ~std::uint64_t{0}));
        auto found = Picture("cat", "2.jpg", "", "cd34", 5);
        found.rowId.clear();
        record.Add(found);
    }
    EXPECT_EQ(korvel::test::QueryRecord(File(), "PRAGMA user_version"), std::vector<std::string>{"4"});
    EXPECT_EQ(korvel::test::QueryRecord(File(), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(korvel::test::QueryRecord(
                  File(),
                  "SELECT folder || '|' || file || '|' || address || '|' || sha256 || '|' || type || '|' || "
                  "width || '|' || height || '|' || bytes || '|' || dhash || '|' || row_id || '|' || "
                  "service_width || '|' || service_height FROM pictures WHERE file = '1.jpg'"),
              std::vector<std::string>{"cat|1.jpg|http://p/1.jpg|ab12|jpeg|640|480|1234|-1|1-1|640|480"});
    // A picture found in the folder has no address and no row.
    EXPECT_EQ(korvel::test::QueryRecord(
                  File(),
                  "SELECT coalesce(address, 'NULL') || coalesce(row_id, 'NULL') FROM pictures "
                  "WHERE file = '2.jpg'"),
              std::vector<std::string>{"NULLNULL"});
    const auto savedAt =
        korvel::test::QueryRecord(File(), "SELECT saved_at FROM pictures WHERE file = '1.jpg'");
    ASSERT_EQ(savedAt.size(), 1u);
    EXPECT_EQ(savedAt[0].size(), std::string("2026-01-01T00:00:00.000Z").size()) << savedAt[0];
}

TEST_F(DownloadRecordTest, AddingTheSameFileAgainReplacesItsRow) {
    DownloadRecord record(File());
    record.Add(Picture("cat", "1.jpg", "", "aa", 1));
    record.Add(Picture("cat", "1.jpg", "http://p/1.jpg", "aa", 1));
    EXPECT_EQ(record.Files("cat").size(), 1u);
    EXPECT_TRUE(record.HoldsAddress("cat", "http://p/1.jpg"));
}

// The folders the record has rows of, each once, and folders' rows dropped together; the record's own
// folder is where its folder names lie.
TEST_F(DownloadRecordTest, ListsItsFoldersAndDropsWholeOnes) {
    DownloadRecord record(File());
    EXPECT_TRUE(record.Folders().empty());
    EXPECT_EQ(record.Dir(), std::filesystem::absolute(scratch.path()));
    record.Add(Picture("dog", "1.jpg", "http://p/1.jpg", "aa", 1));
    record.Add(Picture("dog", "2.jpg", "http://p/2.jpg", "bb", 2));
    record.Add(Picture("", "1.jpg", "http://p/3.jpg", "cc", 3));
    record.Add(Picture("cat", "1.jpg", "http://p/4.jpg", "dd", 4));
    record.AddRejected("dog", {"a.txt", 1, 1});
    record.AddRejected("bird", {"b.txt", 1, 1});
    EXPECT_EQ(record.Folders(), (std::vector<std::string>{"", "bird", "cat", "dog"}));
    EXPECT_EQ(record.DropFolders({"dog", "bird", "nothing"}), 2);
    EXPECT_EQ(record.DropFolders({}), 0);
    EXPECT_EQ(record.Folders(), (std::vector<std::string>{"", "cat"}));
    EXPECT_TRUE(record.RejectedFiles("dog").empty());
    EXPECT_EQ(record.Files("cat"), std::vector<std::string>{"1.jpg"});

    // More folders than one statement takes.
    std::vector<std::string> many;
    record.Begin();
    for (int n = 0; n < 450; ++n) {
        many.push_back("folder " + std::to_string(n));
        record.Add(Picture(many.back(), "1.jpg", "http://p/" + std::to_string(n), "ee", 5));
        record.AddRejected(many.back(), {"a.txt", 1, 1});
    }
    record.Commit();
    EXPECT_EQ(record.Folders().size(), 452u);
    EXPECT_EQ(record.DropFolders(many), 450);
    EXPECT_EQ(record.Folders(), (std::vector<std::string>{"", "cat"}));
}

// A record that cannot be used is left byte for byte as it was.
TEST_F(DownloadRecordTest, AnUnusableRecordIsLeftUntouched) {
    // A valid database holding something else, and one of a newer schema.
    const auto makeDatabase = [](const std::filesystem::path& file, const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    ScratchDirectory other;
    makeDatabase(other.path() / "korvel.db",
                 "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine');");
    ScratchDirectory newer;
    makeDatabase(newer.path() / "korvel.db", "PRAGMA user_version = 7; CREATE TABLE pictures (x);");
    // A record whose table pages were overwritten after its header.
    ScratchDirectory damaged;
    {
        DownloadRecord record(damaged.path() / "korvel.db");
        for (int i = 0; i < 200; ++i) {
            record.Add(Picture("cat", std::to_string(i) + ".jpg", "http://p/" + std::to_string(i), "aa", 1));
        }
    }
    {
        std::string bytes = ReadFile(damaged.path() / "korvel.db");
        ASSERT_GT(bytes.size(), 8192u);
        std::fill(bytes.begin() + 4096 + 100, bytes.begin() + 8192, '\x5a');
        std::ofstream(damaged.path() / "korvel.db", std::ios::binary) << bytes;
    }
    ScratchDirectory garbage;
    std::ofstream(garbage.path() / "korvel.db", std::ios::binary)
        << std::string(5000, '\x07') << "not a database";

    for (const auto* dir : {&other, &newer, &damaged, &garbage}) {
        const auto file = dir->path() / "korvel.db";
        SCOPED_TRACE(file.string());
        const std::string before = ReadFile(file);
        try {
            DownloadRecord record(file);
            ADD_FAILURE() << "opened";
        } catch (const RecordError& error) {
            EXPECT_FALSE(std::string(error.what()).empty());
        }
        EXPECT_EQ(ReadFile(file), before);
    }
    // SQLite's extended code stays in the account.
    try {
        DownloadRecord record(garbage.path() / "korvel.db");
    } catch (const RecordError& error) {
        EXPECT_STREQ(error.what(), "file is not a database (code 26)");
    }
}

// A read-only open takes the file as it is: a record of an older schema is read without being brought
// up to date, nothing is written, and a missing file is not made.
TEST_F(DownloadRecordTest, AReadOnlyOpenReadsWithoutUpgradingWritingOrCreating) {
    {
        sqlite3* db = nullptr;
        sqlite3_open(File().c_str(), &db);
        sqlite3_exec(
            db,
            "CREATE TABLE pictures (folder TEXT, file TEXT, address TEXT, fetched_from TEXT);"
            "PRAGMA user_version = 1;"
            "INSERT INTO pictures (folder, file, address) VALUES ('cat', '1.jpg', 'http://p/1.jpg');",
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string before = ReadFile(File());
    {
        DownloadRecord record(File(), DownloadRecord::Access::kReadOnly);
        EXPECT_EQ(record.FileFor("cat", "http://p/1.jpg").value().file, "1.jpg");
        EXPECT_EQ(record.FileFor("cat", "http://p/2.jpg"), std::nullopt);
        EXPECT_THROW(record.Add(Picture("cat", "2.jpg", "http://p/2.jpg", "bb", 0)), RecordError);
    }
    EXPECT_EQ(ReadFile(File()), before);

    const std::filesystem::path missing = scratch.path() / "none.db";
    EXPECT_THROW(DownloadRecord(missing, DownloadRecord::Access::kReadOnly), RecordError);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Every query leaves its statement reset, even one that returns at its first row: a statement left
// running would hold its snapshot of the record, and the rows other connections add would not be seen.
TEST_F(DownloadRecordTest, AQueryThatStopsEarlyLeavesLaterOnesSeeingOtherWriters) {
    DownloadRecord record(File());
    record.Add(Picture("cat", "1.jpg", "http://p/1.jpg", "aa", 0));
    record.Add(Picture("cat", "2.jpg", "http://p/2.jpg", "bb", 0));
    ASSERT_TRUE(record.HoldsSimilar("cat", 0, 0));  // at the first row
    ASSERT_TRUE(record.HoldsAddress("cat", "http://p/1.jpg"));
    DownloadRecord(File()).Add(Picture("cat", "3.jpg", "http://p/3.jpg", "cc", 0));
    EXPECT_TRUE(record.HoldsAddress("cat", "http://p/3.jpg"));
    EXPECT_TRUE(record.HoldsContent("cat", "cc"));
    EXPECT_EQ(record.Files("cat").size(), 3u);
}

TEST_F(DownloadRecordTest, SeveralConnectionsWriteAtOnce) {
    DownloadRecord first(File());  // created before the writers start
    std::vector<std::jthread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([this, w] {
            DownloadRecord record(File());
            for (int i = 0; i < 50; ++i) {
                const std::string name = std::to_string(w) + "-" + std::to_string(i) + ".jpg";
                record.Add(Picture("cat", name, "http://p/" + name, name, 0));
            }
        });
    }
    writers.clear();
    EXPECT_EQ(first.Files("cat").size(), 200u);
    EXPECT_EQ(korvel::test::QueryRecord(File(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace

// Switching a record to WAL needs it to itself for a moment, and SQLite answers busy at once rather than
// waiting when another connection is writing: as when two processes open a new record together. The
// record still opens, in WAL mode, once the writer is done.
TEST_F(DownloadRecordTest, ARecordAnotherProcessHoldsForAMomentStillOpensInWal) {
    { DownloadRecord created(File()); }
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::jthread release([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    });

    DownloadRecord record(File());
    record.Add({.folder = "cat", .file = "1.jpg", .sha256 = "aa", .type = "jpeg"});

    release.join();
    EXPECT_EQ(korvel::test::QueryRecord(File(), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(record.Files("cat"), std::vector<std::string>{"1.jpg"});
}
