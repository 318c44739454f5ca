#include "download/held_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "download/download_record.h"
#include "download/thumbnails.h"
#include "download/vips_global.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"

namespace {

namespace fs = std::filesystem;
using korvel::HeldPicture;
using korvel::ResultRow;
using korvel::WithThumbnails;

const korvel::VipsGlobal kVips;

korvel::RecordedPicture Recorded(const std::string& folder, const std::string& file,
                                 const std::string& address) {
    return {.folder = folder, .file = file, .address = address, .sha256 = file, .type = "jpeg"};
}

// A download root with a record, pictures in the keyword folder "cat", and thumbnails in a cache of the
// test's own.
class HeldPicturesTest : public testing::Test {
  protected:
    void SetUp() override {
        if (const char* previous = std::getenv("XDG_CACHE_HOME")) {
            previous_ = previous;
        }
        ::setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
        fs::create_directories(root / "cat");
        fs::create_directories(root / "dog");
    }
    void TearDown() override {
        if (previous_) {
            ::setenv("XDG_CACHE_HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    void SavePicture(const std::string& folder, const std::string& file, const std::string& address) {
        std::ofstream(root / folder / file, std::ios::binary)
            << korvel::test::TestPicture(1, ".jpg", 400, 300);
        korvel::DownloadRecord(root / "korvel.db").Add(Recorded(folder, file, address));
    }

    korvel::test::ScratchDirectory scratch;
    fs::path root = scratch.path() / "data";

  private:
    std::optional<std::string> previous_;
};

TEST_F(HeldPicturesTest, EachRowGetsTheFileItsAddressSavedAndItsThumbnail) {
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
    const std::vector<HeldPicture> plain = korvel::FindHeldPictures(root, "cat", rows, WithThumbnails::kNo);
    const std::vector<HeldPicture> expected = {
        {.file = root / "cat" / "1.jpg"}, {}, {.file = root / "cat" / "2.jpg"}, {}, {}};
    ASSERT_EQ(plain.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(plain[i].file, expected[i].file);
        EXPECT_EQ(plain[i].thumbnail, fs::path());
    }
    EXPECT_FALSE(fs::exists(korvel::ThumbnailFolder())) << "no thumbnail made without being asked";

    const std::vector<HeldPicture> withThumbnails =
        korvel::FindHeldPictures(root, "cat", rows, WithThumbnails::kYes);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(withThumbnails[i].file, expected[i].file);
        EXPECT_EQ(withThumbnails[i].thumbnail,
                  expected[i].file.empty() ? fs::path() : korvel::ThumbnailPath(expected[i].file));
        EXPECT_EQ(withThumbnails[i].thumbnail.empty() || fs::exists(withThumbnails[i].thumbnail), true);
    }
    // The root itself is the folder of an empty keyword.
    SavePicture("", "9.jpg", "http://p/1.jpg");
    EXPECT_EQ(korvel::FindHeldPictures(root, "", rows, WithThumbnails::kNo)[0].file, root / "9.jpg");
}

TEST_F(HeldPicturesTest, WithoutAUsableRecordNothingIsHeldAndNoRecordIsMade) {
    std::ofstream(root / "cat" / "1.jpg") << korvel::test::TestPicture(1);
    const std::vector<ResultRow> rows = {{"1-1", "http://p/1.jpg", "1", "1", korvel::RowStatus::kNone}};

    const std::vector<HeldPicture> none = korvel::FindHeldPictures(root, "cat", rows, WithThumbnails::kYes);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].file, fs::path());
    EXPECT_FALSE(fs::exists(root / "korvel.db"));

    std::ofstream(root / "korvel.db") << "not a database, but the user's file";
    EXPECT_EQ(korvel::FindHeldPictures(root, "cat", rows, WithThumbnails::kYes)[0].file, fs::path());
    EXPECT_EQ(korvel::test::ReadFile(root / "korvel.db"), "not a database, but the user's file");

    // A root that does not exist at all.
    EXPECT_EQ(korvel::FindHeldPictures(scratch.path() / "none", "cat", rows, WithThumbnails::kNo)[0].file,
              fs::path());
    EXPECT_FALSE(fs::exists(scratch.path() / "none"));
}

}  // namespace
