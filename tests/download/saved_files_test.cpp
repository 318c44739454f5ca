/*
 * Checks how result rows are matched to the files already saved in one keyword's folder. The
 * fixture puts pictures on disk and enters them in korvel.db under the same root; SavedFiles then
 * gives one entry per row, in row order, and an empty one where nothing matches. A match takes a
 * recorded address, the right folder and a file that still exists. The lookup must leave the disk
 * as it found it, even without a usable record.
 */
#include "download/saved_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "download/download_record.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"

namespace {

namespace fs = std::filesystem;
using korvel::ResultRow;

// The file name doubles as the hash, so 1.jpg and 2.jpg differ in it although SavePicture writes
// the same picture to both.
korvel::RecordedPicture Recorded(const std::string& folder, const std::string& file,
                                 const std::string& address) {
    return {.folder = folder, .file = file, .address = address, .sha256 = file, .type = "jpeg"};
}

// A download root with a record and pictures in the keyword folders "cat" and "dog".
class SavedFilesTest : public testing::Test {
  protected:
    // Makes the root along with the folders; an ofstream creates no folder, so the pictures could
    // not be written without this.
    void SetUp() override {
        fs::create_directories(root / "cat");
        fs::create_directories(root / "dog");
    }

    // The stream is a temporary, so the file is complete and closed before its row is added. An
    // empty folder name puts the file straight into the root.
    void SavePicture(const std::string& folder, const std::string& file, const std::string& address) {
        std::ofstream(root / folder / file, std::ios::binary)
            << korvel::test::TestPicture(1, ".jpg", 400, 300);
        korvel::DownloadRecord(root / "korvel.db").Add(Recorded(folder, file, address));
    }

    // Must stay declared before root, whose initialiser calls scratch.path().
    korvel::test::ScratchDirectory scratch;
    fs::path root = scratch.path() / "data";
};

TEST_F(SavedFilesTest, EachRowGetsTheFileItsAddressSaved) {
    SavePicture("cat", "1.jpg", "http://p/1.jpg");
    SavePicture("cat", "2.jpg", "http://p/2.jpg");
    SavePicture("dog", "1.jpg", "http://p/3.jpg");
    SavePicture("cat", "4.jpg", "http://p/4.jpg");
    fs::remove(root / "cat" / "4.jpg");  // deleted by the user since
    const std::vector<ResultRow> rows = {
        {"1-1", "http://p/1.jpg", "1", "1", korvel::RowStatus::kNone},
        {"1-2", "http://p/3.jpg", "1", "1", korvel::RowStatus::kNone},  // another folder's
        {"1-3", R"(http:\/\/p\/2.jpg)", "1", "1",
         korvel::RowStatus::kNone},  // as extracted, read as the download reads it
        {"1-4", "http://p/4.jpg", "1", "1", korvel::RowStatus::kNone},
        {"1-5", "http://p/5.jpg", "1", "1", korvel::RowStatus::kNone},
    };
    // Row 2 stays empty because its address was saved under "dog", row 4 because its file is gone
    // though still recorded, and row 5 because its address was never recorded.
    const std::vector<korvel::SavedFile> expected = {
        {root / "cat" / "1.jpg"}, {}, {root / "cat" / "2.jpg"}, {}, {}};
    EXPECT_EQ(korvel::SavedFiles(root, "cat", rows), expected);
    // The root itself is the folder of an empty keyword.
    SavePicture("", "9.jpg", "http://p/1.jpg");
    // The address of rows[0] is now recorded for both cat/1.jpg and 9.jpg, so the folder asked for
    // decides which file is given.
    EXPECT_EQ(korvel::SavedFiles(root, "", rows)[0].file, root / "9.jpg");
}

// A file fetched from one of the service's copies is told apart from an original, by what the record says
// gave it.
TEST_F(SavedFilesTest, AFileSavedFromTheServicesCopySaysSo) {
    // Differs from SavePicture in also setting fetchedFrom, the field the copy flag is worked out
    // from.
    const auto save = [&](const std::string& file, const std::string& address, const std::string& from) {
        std::ofstream(root / "cat" / file, std::ios::binary)
            << korvel::test::TestPicture(1, ".jpg", 400, 300);
        korvel::RecordedPicture picture = Recorded("cat", file, address);
        picture.fetchedFrom = from;
        korvel::DownloadRecord(root / "korvel.db").Add(picture);
    };
    save("1.jpg", "http://p/1.jpg", "http://p/1.jpg");
    save("2.jpg", "http://p/2.jpg", "http://thumb/2.jpg");
    save("3.jpg", "http://p/3.jpg", "");  // recorded before the record said where a file came from
    const std::vector<ResultRow> rows = {{"1-1", "http://p/1.jpg", "1", "1", korvel::RowStatus::kNone},
                                         {"1-2", "http://p/2.jpg", "1", "1", korvel::RowStatus::kNone},
                                         {"1-3", "http://p/3.jpg", "1", "1", korvel::RowStatus::kNone}};

    // Only 2.jpg is flagged, since its two addresses differ. An empty fetchedFrom also differs
    // from the address but must not count as a copy.
    EXPECT_EQ(korvel::SavedFiles(root, "cat", rows),
              (std::vector<korvel::SavedFile>{{root / "cat" / "1.jpg", false},
                                              {root / "cat" / "2.jpg", true},
                                              {root / "cat" / "3.jpg", false}}));
}

TEST_F(SavedFilesTest, WithoutAUsableRecordNothingIsSavedAndNoRecordIsMade) {
    // The picture is there under a plausible name but no record lists it, and a file alone must
    // not count as saved.
    std::ofstream(root / "cat" / "1.jpg") << korvel::test::TestPicture(1);
    const std::vector<ResultRow> rows = {{"1-1", "http://p/1.jpg", "1", "1", korvel::RowStatus::kNone}};

    // The expected vector holds one default entry, not none: a row without a file still has its
    // place in the answer.
    EXPECT_EQ(korvel::SavedFiles(root, "cat", rows), std::vector<korvel::SavedFile>(1));
    EXPECT_FALSE(fs::exists(root / "korvel.db"));

    // From here korvel.db exists but is no database. The lookup must treat it like a missing
    // record and leave its text unchanged.
    std::ofstream(root / "korvel.db") << "not a database, but the user's file";
    EXPECT_EQ(korvel::SavedFiles(root, "cat", rows), std::vector<korvel::SavedFile>(1));
    EXPECT_EQ(korvel::test::ReadFile(root / "korvel.db"), "not a database, but the user's file");

    // A root that does not exist at all.
    EXPECT_EQ(korvel::SavedFiles(scratch.path() / "none", "cat", rows), std::vector<korvel::SavedFile>(1));
    // Opening a record must not create the folder it would lie in.
    EXPECT_FALSE(fs::exists(scratch.path() / "none"));
}

}  // namespace
