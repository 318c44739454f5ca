#include "download/captions.h"

#include <gtest/gtest.h>

#include <fstream>

#include "download/dataset_files.h"
#include "download/download_record.h"
#include "download/file_digest.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"

namespace {

using korvel::test::ReadFile;

TEST(CaptionText, IsTheTitleAsPlainTextOnOneLineOrTheKeyword) {
    const struct {
        const char* title;
        const char* caption;
    } cases[] = {
        {"<strong>猫</strong>的 图片", "猫的 图片"},
        {"Tom &amp; Jerry &lt;3 &#x1F431;", "Tom & Jerry <3 \xF0\x9F\x90\xB1"},
        {"  two\r\n lines\tand&nbsp;a\xE3\x80\x80wide space ", "two lines and a wide space"},
        {"", "keyword"},
        {"<img src=x>", "keyword"},
        {" &#32; ", "keyword"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvel::CaptionText(c.title, "keyword"), c.caption) << c.title;
    }
}

class CaptionFiles : public testing::Test {
  protected:
    CaptionFiles() { std::filesystem::create_directories(folder); }

    // A picture in the folder, recorded with its title.
    void Hold(int n, const std::string& title) {
        const std::string file = std::to_string(n) + ".jpg";
        std::ofstream(folder / file, std::ios::binary) << korvel::test::TestPicture(n);
        korvel::DownloadRecord record(root / korvel::kRecordFileName);
        const std::optional<korvel::FileDigest> digest = korvel::DigestFile(folder / file);
        ASSERT_TRUE(digest);
        record.Add({.folder = "cat",
                    .file = file,
                    .address = "http://p/" + file,
                    .sha256 = digest->sha256,
                    .type = "jpeg",
                    .width = 96,
                    .height = 64,
                    .title = title});
    }

    korvel::CaptionCounts Write() {
        return korvel::WriteDatasetFiles(root, "cat", "cat", {.captions = true});
    }

    korvel::test::ScratchDirectory scratch;
    std::filesystem::path root = scratch.path() / "data";
    std::filesystem::path folder = root / "cat";
};

// Korvel replaces only the captions it wrote and that still read as it wrote them; a caption of a picture
// that went goes with it.
TEST_F(CaptionFiles, OnlyKorvelsOwnUnchangedCaptionsAreReplaced) {
    Hold(1, "one");
    Hold(2, "two");
    Hold(3, "three");
    std::ofstream(folder / "4.txt") << "the user's";
    Hold(4, "four");
    const korvel::CaptionCounts first = Write();
    EXPECT_EQ(first.written, 3);
    EXPECT_EQ(first.kept, 1);
    EXPECT_EQ(ReadFile(folder / "1.txt"), "one");
    EXPECT_EQ(ReadFile(folder / "4.txt"), "the user's");

    Hold(1, "one, retitled");
    std::ofstream(folder / "2.txt") << "changed by the user";
    std::filesystem::remove(folder / "3.jpg");
    const korvel::CaptionCounts second = Write();
    EXPECT_EQ(second.written, 1);
    EXPECT_EQ(second.kept, 2);
    EXPECT_EQ(second.removed, 1);
    EXPECT_EQ(ReadFile(folder / "1.txt"), "one, retitled");
    EXPECT_EQ(ReadFile(folder / "2.txt"), "changed by the user");
    EXPECT_FALSE(std::filesystem::exists(folder / "3.txt"));
    EXPECT_EQ(ReadFile(folder / "4.txt"), "the user's");

    // Nothing changed: nothing written, and the caption files are not taken for pictures.
    const korvel::CaptionCounts third = Write();
    EXPECT_EQ(third.written, 0);
    korvel::DownloadRecord record(root / korvel::kRecordFileName);
    EXPECT_EQ(record.Files("cat").size(), 3u);
}

}  // namespace
