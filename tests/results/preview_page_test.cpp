#include "results/preview_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"

using korvel::ResultRow;

namespace {

using korvel::test::ReadFile;

const std::string kHeader =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
    "<style>body{margin-top:0;margin-left:0;border: 0px;}</style>";

// A fresh directory of its own, removed at the end.
class PreviewPageFile : public testing::Test {
  protected:
    korvel::test::ScratchDirectory scratch;
    std::filesystem::path dir = scratch.path();
};

}  // namespace

TEST(PreviewPage, GalleryBytes) {
    const std::vector<ResultRow> rows = {
        {"1-1", "http://a.example/1.jpg", "640", "480", "-"},
        {"1-2", "http://a.example/2.jpg", "300", "200", "OK"},
    };
    EXPECT_EQ(korvel::BuildGalleryPage({}), kHeader + "\r\n");
    EXPECT_EQ(korvel::BuildGalleryPage(std::span(rows).first(1)),
              kHeader +
                  "<img src=\"http://a.example/1.jpg\" height=\"200\" width=\"200\" loading=\"lazy\" "
                  "title=\"1-1\" />\r\n");
    EXPECT_EQ(korvel::BuildGalleryPage(rows), kHeader +
                                                  "<img src=\"http://a.example/1.jpg\" height=\"200\" "
                                                  "width=\"200\" loading=\"lazy\" title=\"1-1\" />\r\n" +
                                                  "<img src=\"http://a.example/2.jpg\" height=\"200\" "
                                                  "width=\"200\" loading=\"lazy\" title=\"1-2\" />\r\n");
}

TEST(PreviewPage, SingleViewBytes) {
    const ResultRow row{"2-17", "http://a.example/x.png", "1024", "768", "-"};
    EXPECT_EQ(korvel::BuildSinglePage(row, 632),
              kHeader + "<img src=\"http://a.example/x.png\" max-width=\"632\" title=\"2-17\" />\r\n");
}

TEST(PreviewPage, AttributeTextCannotLeaveItsAttribute) {
    EXPECT_EQ(korvel::EscapeAttribute(R"(a&b<c>d"e)"), "a&amp;b&lt;c&gt;d&quot;e");
    const ResultRow row{"1-1\"><script>", "http://a.example/p?x=1&y=\"2\"", "1", "1", "-"};
    const std::string gallery = korvel::BuildGalleryPage(std::span(&row, 1));
    EXPECT_EQ(gallery,
              kHeader +
                  "<img src=\"http://a.example/p?x=1&amp;y=&quot;2&quot;\" height=\"200\" width=\"200\" "
                  "loading=\"lazy\" title=\"1-1&quot;&gt;&lt;script&gt;\" />\r\n");
    EXPECT_EQ(korvel::BuildSinglePage(row, 10).find("<script>"), std::string::npos);
}

TEST(PreviewPage, PathIsTheCurrentDirectoryWithAForwardSlash) {
    EXPECT_EQ(korvel::PreviewPagePath().string(), std::filesystem::current_path().string() + "/yulan.html");
}

TEST_F(PreviewPageFile, WriteReplacesTheWholeFileAndLeavesNoTemporary) {
    const auto file = dir / "yulan.html";
    korvel::WritePreviewPage(file, "a much longer first page\r\n");
    korvel::WritePreviewPage(file, "short\r\n");
    EXPECT_EQ(ReadFile(file), "short\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(PreviewPageFile, FailedWriteKeepsTheOldPageAndNamesTheFile) {
    const auto file = dir / "yulan.html";
    korvel::WritePreviewPage(file, "old page\r\n");
    try {
        // A size cap makes the write fail part way, as a full disk would, whatever the process's rights.
        const korvel::test::FileSizeLimit cap(1024);
        korvel::WritePreviewPage(file, std::string(100'000, 'x'));
        ADD_FAILURE() << "write succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("File too large"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadFile(file), "old page\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(PreviewPageFile, FailedWriteIntoAMissingDirectoryThrows) {
    EXPECT_THROW(korvel::WritePreviewPage(dir / "missing" / "yulan.html", "x"), std::runtime_error);
}
