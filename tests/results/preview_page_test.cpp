/*
 * Compares the HTML of the gallery and of the single view byte for byte with what is expected,
 * then tests how a page is written to disk. Each picture becomes one img line with its addresses
 * in order of preference: the first is shown, the others stand in data-fallback attributes that a
 * script in the page walks through. The rows give the remote addresses, HeldPicture the local
 * files, and LocalFolders the places such files may come from. PictureLines takes header and
 * script off a page, so that the tests can compare the lines alone.
 */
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

// Must match the header of the built pages byte for byte: PictureLines and other tests cut it off
// by its length alone.
const std::string kHeader =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
    "<style>body{margin-top:0;margin-left:0;border: 0px;}</style>";

// A fresh directory of its own, removed at the end.
class PreviewPageFile : public testing::Test {
  protected:
    // Must stay above dir, which is initialised from it: members are built in the order of their
    // declaration.
    korvel::test::ScratchDirectory scratch;
    std::filesystem::path dir = scratch.path();
};

}  // namespace

TEST(PreviewPage, GalleryBytes) {
    // The tiles below are 200 by 200 whatever size the row gives, and the status of the second row
    // leaves no trace in its line.
    const std::vector<ResultRow> rows = {
        {"1-1", "http://a.example/1.jpg", "640", "480", korvel::RowStatus::kNone},
        {"1-2", "http://a.example/2.jpg", "300", "200", korvel::RowStatus::kOk},
    };
    // Only a page without rows has a line end right behind the header; otherwise the first img
    // follows directly.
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
    const ResultRow row{"2-17", "http://a.example/x.png", "1024", "768", korvel::RowStatus::kNone};
    EXPECT_EQ(korvel::BuildSinglePage(row, 632),
              kHeader + "<img src=\"http://a.example/x.png\" max-width=\"632\" title=\"2-17\" />\r\n");
}

TEST(PreviewPage, AttributeTextCannotLeaveItsAttribute) {
    const ResultRow row{"1-1\"><script>", "http://a.example/p?x=1&y=\"2\"", "1", "1",
                        korvel::RowStatus::kNone};
    // A single row is viewed as a span of length one, without a copy. Its address tries to end the
    // attribute with a quote, its title to open an element.
    const std::string gallery = korvel::BuildGalleryPage(std::span(&row, 1));
    EXPECT_EQ(gallery,
              kHeader +
                  "<img src=\"http://a.example/p?x=1&amp;y=&quot;2&quot;\" height=\"200\" width=\"200\" "
                  "loading=\"lazy\" title=\"1-1&quot;&gt;&lt;script&gt;\" />\r\n");
    // The row has one address and so no fallback script of its own; a <script> found here could
    // only have come from the title.
    EXPECT_EQ(korvel::BuildSinglePage(row, 10).find("<script>"), std::string::npos);
}

// The picture lines of a page: what follows the header and the fallback script, if any, cut at CR LF.
std::vector<std::string> PictureLines(const std::string& page) {
    std::string rest = page.substr(kHeader.size());
    // The position is used only if the rest begins with the script, so pages without one pass
    // through unchanged. 9 is the length of "</script>".
    if (const auto script = rest.find("</script>"); rest.starts_with("<script>")) {
        rest = rest.substr(script + 9);
    }
    std::vector<std::string> lines;
    // Each round takes the text up to the next CR LF and drops it with those 2 characters:
    // "a\r\nb\r\n" gives "a" and "b" and leaves nothing. A last line without its CR LF stays in
    // rest and fails the check below.
    for (std::size_t at; (at = rest.find("\r\n")) != std::string::npos; rest = rest.substr(at + 2)) {
        lines.push_back(rest.substr(0, at));
    }
    EXPECT_EQ(rest, "") << "text after the last line end";
    return lines;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Builds a row that has copies on the server beside its original. An empty string means that there
// is no such copy; the source page stays empty until a test sets it.
ResultRow WithCopies(std::string id, std::string address, std::string thumb, std::string middle,
                     std::string hover = "") {
    ResultRow row{std::move(id), std::move(address), "3000", "2000", korvel::RowStatus::kNone};
    row.source.thumbAddress = std::move(thumb);
    row.source.middleAddress = std::move(middle);
    row.source.hoverAddress = std::move(hover);
    return row;
}

// Held files reach a page only from below these two folders, so the paths in the tests are chosen
// inside or outside them. Nothing is read from disk there.
const korvel::LocalFolders kFolders{.downloadRoot = "/home/u/work/data",
                                    .thumbnails = "/home/u/.cache/thumbnails/large"};

TEST(PreviewPage, EachTileShowsTheSmallestGoodPictureAndFallsBackInOrder) {
    const korvel::HeldPicture saved{.file = "/home/u/work/data/cat/1.jpg",
                                    .thumbnail = "/home/u/.cache/thumbnails/large/0123abcd.png"};
    struct Case {
        std::string name;
        ResultRow row;
        korvel::HeldPicture held;
        std::string line;
    };
    // The order in the gallery is local thumbnail, thumb, middle, original. The hover copy is
    // never used for a tile: "1-2" has one, and its line does not name it. Addresses that repeat
    // are written once, and the numbers of the fallbacks run on without a gap.
    const Case cases[] = {
        {"no copies, not held: as always",
         {"1-1", "http://o/1.jpg", "1", "1", korvel::RowStatus::kNone},
         {},
         R"(<img src="http://o/1.jpg" height="200" width="200" loading="lazy" title="1-1" />)"},
        {"thumb and middle",
         WithCopies("1-2", "http://o/2.jpg", "http://t/2.jpg", "http://m/2.jpg", "http://h/2.jpg"),
         {},
         R"(<img data-src="http://t/2.jpg" height="200" width="200" loading="lazy" title="1-2" )"
         R"(data-fallback-1="http://m/2.jpg" data-fallback-2="http://o/2.jpg" />)"},
        {"middle only",
         WithCopies("1-3", "http://o/3.jpg", "", "http://m/3.jpg"),
         {},
         R"(<img data-src="http://m/3.jpg" height="200" width="200" loading="lazy" title="1-3" )"
         R"(data-fallback-1="http://o/3.jpg" />)"},
        {"the same copy twice is one address",
         WithCopies("1-4", "http://o/4.jpg", "http://c/4.jpg", "http://c/4.jpg"),
         {},
         R"(<img data-src="http://c/4.jpg" height="200" width="200" loading="lazy" title="1-4" )"
         R"(data-fallback-1="http://o/4.jpg" />)"},
        {"held: the local thumbnail first",
         WithCopies("1-5", "http://o/5.jpg", "http://t/5.jpg", "http://m/5.jpg"), saved,
         R"(<img data-src="file:///home/u/.cache/thumbnails/large/0123abcd.png" height="200" width="200" )"
         R"(loading="lazy" title="1-5" data-fallback-1="http://t/5.jpg" data-fallback-2="http://m/5.jpg" )"
         R"(data-fallback-3="http://o/5.jpg" />)"},
        {"held without copies",
         {"1-6", "http://o/6.jpg", "1", "1", korvel::RowStatus::kNone},
         saved,
         R"(<img data-src="file:///home/u/.cache/thumbnails/large/0123abcd.png" height="200" width="200" )"
         R"(loading="lazy" title="1-6" data-fallback-1="http://o/6.jpg" />)"},
        {"held, its thumbnail could not be made",
         WithCopies("1-7", "http://o/7.jpg", "http://t/7.jpg", ""),
         {.file = saved.file},
         R"(<img data-src="http://t/7.jpg" height="200" width="200" loading="lazy" title="1-7" )"
         R"(data-fallback-1="http://o/7.jpg" />)"},
        {"escaped as any attribute",
         WithCopies("1-8", "http://o/8.jpg?a=1&b=2", "http://t/8.jpg?s=\"x\"", ""),
         {},
         R"(<img data-src="http://t/8.jpg?s=&quot;x&quot;" height="200" width="200" loading="lazy" )"
         R"(title="1-8" )"
         R"(data-fallback-1="http://o/8.jpg?a=1&amp;b=2" />)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page =
            korvel::BuildGalleryPage(std::span(&c.row, 1), std::span(&c.held, 1), kFolders);
        EXPECT_EQ(PictureLines(page), std::vector<std::string>{c.line});
        // The script comes only with fallbacks to walk, right after the header; with it, no address is
        // in src: the tile waits until it is near the view.
        const bool fallbacks = c.line.find("data-fallback-") != std::string::npos;
        // The script and the fallbacks must come together: without the script nothing would move
        // the addresses from data-src to src, and the tiles would stay blank.
        EXPECT_EQ(page.substr(kHeader.size()).starts_with("<script>"), fallbacks);
        EXPECT_EQ(Count(page, "<script>"), fallbacks ? 1 : 0);
        EXPECT_EQ(Count(page, "<img src=\""), fallbacks ? 0 : 1);
    }
}

TEST(PreviewPage, TilesKeepTheirRowsOrderAndHeldPicturesMatchTheirRows) {
    const std::vector<ResultRow> rows = {
        WithCopies("1-1", "http://o/1.jpg", "http://t/1.jpg", ""),
        {"1-2", "http://o/2.jpg", "1", "1", korvel::RowStatus::kNone},
        WithCopies("1-3", "http://o/3.jpg", "http://t/3.jpg", ""),
        {"1-4", "http://o/4.jpg", "1", "1", korvel::RowStatus::kNone},
    };
    // Only the second row is held; a list of held pictures shorter than the rows holds none beyond it.
    // Beside the others, a tile with its original alone waits as they do.
    const std::vector<korvel::HeldPicture> held = {{},
                                                   {.thumbnail = "/home/u/.cache/thumbnails/large/b.png"}};
    // Held pictures are matched to rows by position, so the empty first entry is needed to bring
    // the thumbnail to the second row.
    const std::vector<std::string> lines = PictureLines(korvel::BuildGalleryPage(rows, held, kFolders));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with(R"(<img data-src="http://t/1.jpg" )")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(R"(<img data-src="file:///home/u/.cache/thumbnails/large/b.png" )"))
        << lines[1];
    // The third row has no entry in held at all and must be treated like one with an empty entry.
    EXPECT_TRUE(lines[2].starts_with(R"(<img data-src="http://t/3.jpg" )")) << lines[2];
    // One address and no fallback, yet data-src: the other rows bring the script into the page,
    // and then all its tiles wait. Alone on a page this row would have src.
    EXPECT_EQ(lines[3],
              R"(<img data-src="http://o/4.jpg" height="200" width="200" loading="lazy" title="1-4" />)");
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(lines[i].find("title=\"1-" + std::to_string(i + 1) + "\""), std::string::npos);
    }
}

TEST(PreviewPage, LocalFilesAreWrittenAsEncodedFileAddressesOnlyFromTheirFolders) {
    const ResultRow row{"1-1", "http://o/1.jpg", "1", "1", korvel::RowStatus::kNone};
    struct Case {
        std::string thumbnail;
        std::string src;  // empty: the thumbnail is not written, the original leads
    };
    // The first three lie in the thumbnail folder and have their special characters
    // percent-encoded, 猫 as its three UTF-8 bytes. The others must be refused: one climbs out with
    // "..", one is the folder itself, and "larger" merely begins with the same letters, so
    // comparing text alone would let it in.
    const Case cases[] = {
        {"/home/u/.cache/thumbnails/large/a b#c?d%e.png",
         "file:///home/u/.cache/thumbnails/large/a%20b%23c%3Fd%25e.png"},
        {"/home/u/.cache/thumbnails/large/猫.png", "file:///home/u/.cache/thumbnails/large/%E7%8C%AB.png"},
        {"/home/u/.cache/thumbnails/large/x\"><script>.png",
         "file:///home/u/.cache/thumbnails/large/x%22%3E%3Cscript%3E.png"},
        {"/home/u/.cache/thumbnails/large/../../../.ssh/id_rsa", ""},
        {"/etc/passwd", ""},
        {"/home/u/.cache/thumbnails/large", ""},
        {"/home/u/.cache/thumbnails/larger/a.png", ""},
        {"relative/a.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thumbnail);
        const korvel::HeldPicture held{.thumbnail = c.thumbnail};
        const std::vector<std::string> lines =
            PictureLines(korvel::BuildGalleryPage(std::span(&row, 1), std::span(&held, 1), kFolders));
        // Stops the test before lines[0] is read from an empty list.
        ASSERT_EQ(lines.size(), 1u);
        // A local thumbnail waits in data-src until its tile comes near the visible part of the page.
        const std::string start =
            c.src.empty() ? "<img src=\"http://o/1.jpg\" " : "<img data-src=\"" + c.src + "\" ";
        EXPECT_TRUE(lines[0].starts_with(start)) << lines[0];
        EXPECT_EQ(lines[0].find("file://") != std::string::npos, !c.src.empty()) << lines[0];
    }
    // Without folders to trust, no file is written at all.
    const korvel::HeldPicture held{.thumbnail = cases[0].thumbnail};
    // The same thumbnail was accepted above, so it is the missing folders that keep it out.
    EXPECT_EQ(korvel::BuildGalleryPage(std::span(&row, 1), std::span(&held, 1)).find("file:"),
              std::string::npos);
}

TEST(PreviewPage, HostileAddressesStayInertAttributeText) {
    // Every address that reaches the page, as a remote page could write it.
    const std::string hostile[] = {
        R"(http://o/a"onerror="alert(1).jpg)",
        R"(http://o/a'onerror='alert(1)'.jpg)",
        R"(http://o/a</script><script>alert(1)</script>.jpg)",
        R"(http://o/a.jpg?x=1&y=2&lt;)",
        R"(javascript:alert(1))",
        R"(JavaScript:alert(1)//http://o/a.jpg)",
        R"( javascript:alert(1))",
        R"(data:text/html,<script>alert(1)</script>)",
        R"(file:///etc/passwd)",
        R"(//o/protocol-relative.jpg)",
    };
    std::vector<ResultRow> rows;
    // Each address is put in all four places of a row, so that no place can be handled less
    // strictly than the others. The ids run from 1-1 to 1-10.
    for (const std::string& address : hostile) {
        rows.push_back(
            WithCopies("1-" + std::to_string(rows.size() + 1), address, address, address, address));
    }
    // A tile whose copies are hostile still shows its good original, and the other way round.
    rows.push_back(WithCopies("2-1", "http://o/good.jpg", "javascript:alert(1)", hostile[0]));
    // Here the original is the one that may not be written, and the thumb has to lead.
    rows.push_back(WithCopies("2-2", "javascript:alert(1)", hostile[1], ""));

    const std::string gallery = korvel::BuildGalleryPage(rows);
    // The single pages are joined into one string, each with its own header, and searched in one
    // go.
    std::string singles;
    for (const ResultRow& row : rows) {
        singles += korvel::BuildSinglePage(row, 600);
    }
    // The fixed scripts, the gallery's and the single view's, which name no address.
    const auto firstScript = [](const std::string& page) {
        const std::size_t start = page.find("<script>");
        return page.substr(start, page.find("</script>") + 9 - start);
    };
    // Row 2-1 has an address that may be written and another behind it, which brings the script
    // into both the gallery and the single pages.
    const std::string scripts[] = {firstScript(gallery), firstScript(singles)};
    for (const std::string& script : scripts) {
        // The scripts are about to be cut out of the pages by exact match, so whatever they
        // contained would escape the search. Hence they are looked at first. An empty script would
        // also keep the loop that removes them from ending.
        ASSERT_TRUE(script.starts_with("<script>")) << script;
        EXPECT_EQ(script.find("http"), std::string::npos) << script;
        EXPECT_EQ(script.find("o/"), std::string::npos) << script;
    }
    EXPECT_TRUE(gallery.substr(kHeader.size()).starts_with(scripts[0]));
    for (std::string page : {gallery, singles}) {
        // Without those scripts, every element left is the header's or a picture line's.
        for (const std::string& script : scripts) {
            // There is no step in the loop: each removal shortens the page, and the search starts
            // again until nothing is found.
            for (std::size_t at; (at = page.find(script)) != std::string::npos;) {
                page.erase(at, script.size());
            }
        }
        // Addresses and titles have their < written as &lt;, so a bare one begins an element, and
        // only the kinds listed here may occur.
        for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
            const std::string_view tag = std::string_view(page).substr(at);
            EXPECT_TRUE(tag.starts_with("<!DOCTYPE") || tag.starts_with("<style>") ||
                        tag.starts_with("</style>") || tag.starts_with("<img src=\"") ||
                        tag.starts_with("<img data-src=\""))
                << tag.substr(0, 40);
        }
        // With its quote escaped the text reads onerror=&quot; and stays part of the address; a
        // bare quote would have made it an attribute.
        EXPECT_EQ(Count(page, "onerror=\""), 0);
        for (const char* scheme : {"javascript:", "JavaScript:", "data:", "file:", "//o/"}) {
            // A quote directly before the scheme would mean that an attribute value begins with
            // it. Further inside a web address the same words do no harm.
            EXPECT_EQ(page.find(std::string("\"") + scheme), std::string::npos) << scheme;
        }
    }
    const std::vector<std::string> lines = PictureLines(gallery);
    ASSERT_EQ(lines.size(), rows.size());
    EXPECT_TRUE(lines[0].starts_with(R"(<img data-src="http://o/a&quot;onerror=&quot;alert(1).jpg" )"))
        << lines[0];
    // Single quotes are left as they are, since the attributes are enclosed in double quotes.
    EXPECT_TRUE(lines[1].starts_with(R"(<img data-src="http://o/a'onerror='alert(1)'.jpg" )")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with(
        R"(<img data-src="http://o/a&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;.jpg" )"))
        << lines[2];
    // The &lt; of the address is escaped once more to &amp;lt;, so that the browser reads back
    // exactly the text that was given.
    EXPECT_TRUE(lines[3].starts_with(R"(<img data-src="http://o/a.jpg?x=1&amp;y=2&amp;lt;" )")) << lines[3];
    // Nothing may be written for the rest: the tile stands, broken, as one that does not load.
    for (std::size_t i = 4; i < std::size(hostile); ++i) {
        EXPECT_EQ(lines[i], "<img src=\"\" height=\"200\" width=\"200\" loading=\"lazy\" title=\"1-" +
                                std::to_string(i + 1) + "\" />");
    }
    // The thumb is dropped, so the middle copy moves up to lead and the original becomes the first
    // fallback.
    EXPECT_EQ(lines[std::size(hostile)],
              R"(<img data-src="http://o/a&quot;onerror=&quot;alert(1).jpg" height="200" width="200" )"
              R"(loading="lazy" title="2-1" data-fallback-1="http://o/good.jpg" />)");
    EXPECT_EQ(lines[std::size(hostile) + 1],
              R"(<img data-src="http://o/a'onerror='alert(1)'.jpg" height="200" width="200" )"
              R"(loading="lazy" title="2-2" />)");
}

TEST(PreviewPage, TheSingleViewShowsTheSavedFileThenTheOriginalThenTheLargestCopyAndSaysSo) {
    const ResultRow copies =
        WithCopies("1-8", "http://o/8.jpg", "http://t/8.jpg", "http://m/8.jpg", "http://h/8.jpg");
    // The thumbnail is set too, but the single view never shows it: none of the lines below names
    // it. The path has a space and a character outside ASCII to show the encoding.
    const korvel::HeldPicture saved{.file = "/home/u/work/data/猫 cat/8.jpg",
                                    .thumbnail = "/home/u/.cache/thumbnails/large/8.png"};
    struct Case {
        std::string name;
        ResultRow row;
        korvel::HeldPicture held;
        std::string line;
    };
    // The order here is saved file, original, hover, middle, thumb, and the first goes into src
    // even when others follow. The title must say when a copy from the server is on view:
    // data-fallback-title holds that wording for the copies, and data-fallback-title-1 gives the
    // original its plain title when it comes right behind the saved file. With no writable
    // original behind the file, the first fallback is a copy and title-1 is left out.
    const Case cases[] = {
        {"no copies: as always",
         {"1-1", "http://o/1.jpg", "1", "1", korvel::RowStatus::kNone},
         {},
         R"(<img src="http://o/1.jpg" max-width="632" title="1-1" />)"},
        {"the original, then hover, middle and thumb",
         copies,
         {},
         R"(<img src="http://o/8.jpg" max-width="632" title="1-8" data-fallback-1="http://h/8.jpg" )"
         R"(data-fallback-2="http://m/8.jpg" data-fallback-3="http://t/8.jpg" )"
         R"(data-fallback-title="1-8（服务端副本）" />)"},
        {"the saved file, then the original under its own title, then the copies", copies, saved,
         R"(<img src="file:///home/u/work/data/%E7%8C%AB%20cat/8.jpg" max-width="632" title="1-8" )"
         R"(data-fallback-1="http://o/8.jpg" data-fallback-2="http://h/8.jpg" data-fallback-3="http://m/8.jpg" )"
         R"(data-fallback-4="http://t/8.jpg" data-fallback-title-1="1-8" data-fallback-title="1-8（服务端副本）" />)"},
        {"a saved copy says so, and the original stands behind it",
         {"1-8", "http://o/8.jpg", "1", "1", korvel::RowStatus::kNone},
         {.file = saved.file, .copy = true},
         R"(<img src="file:///home/u/work/data/%E7%8C%AB%20cat/8.jpg" max-width="632" title="1-8（服务端副本）" )"
         R"(data-fallback-1="http://o/8.jpg" data-fallback-title-1="1-8" />)"},
        {"a saved file whose original may not be written: the copies behind it",
         WithCopies("1-9", "javascript:alert(1)", "http://t/9.jpg", "", ""),
         {.file = saved.file},
         R"(<img src="file:///home/u/work/data/%E7%8C%AB%20cat/8.jpg" max-width="632" title="1-9" )"
         R"(data-fallback-1="http://t/9.jpg" data-fallback-title="1-9（服务端副本）" />)"},
        {"a saved file outside the download root is not shown",
         copies,
         {.file = "/home/u/elsewhere/8.jpg"},
         R"(<img src="http://o/8.jpg" max-width="632" title="1-8" data-fallback-1="http://h/8.jpg" )"
         R"(data-fallback-2="http://m/8.jpg" data-fallback-3="http://t/8.jpg" )"
         R"(data-fallback-title="1-8（服务端副本）" />)"},
        {"an original that may not be written: a copy from the start",
         WithCopies("1-9", "javascript:alert(1)", "http://t/9.jpg", "", ""),
         {},
         R"(<img src="http://t/9.jpg" max-width="632" title="1-9（服务端副本）" />)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = korvel::BuildSinglePage(c.row, 632, c.held, kFolders);
        EXPECT_EQ(PictureLines(page), std::vector<std::string>{c.line});
        // A lone address needs no script, so the last case, which starts with a copy and has
        // nothing behind it, must come without one.
        EXPECT_EQ(Count(page, "<script>"), c.line.find("data-fallback-1") != std::string::npos ? 1 : 0);
    }
}

TEST(PreviewPage, ThroughTheProgramEveryWebPictureIsASchemeAddressWithItsSourcePage) {
    // The slashes of the original are escaped as in JSON and must come out plain before they are
    // encoded. The middle copy may not be written and must leave no gap in the numbering.
    ResultRow row =
        WithCopies("1-5", "http:\\/\\/o\\/5.jpg?a=1&b=2", "http://t/5.jpg", "javascript:alert(1)");
    row.source.sourcePage = "http://s/page.html";
    const korvel::HeldPicture held{.file = "/home/u/work/data/cat/5.jpg",
                                   .thumbnail = "/home/u/.cache/thumbnails/large/0123abcd.png"};
    using korvel::WebPictures;
    // Only the web addresses change to the scheme; the local thumbnail stays a file address. The &
    // of the original becomes %26, so nothing is left in it for the HTML to escape.
    EXPECT_EQ(
        PictureLines(korvel::BuildGalleryPage(std::span(&row, 1), std::span(&held, 1), kFolders,
                                              WebPictures::kThroughProgram)),
        std::vector<std::string>{
            R"(<img data-src="file:///home/u/.cache/thumbnails/large/0123abcd.png" height="200" )"
            R"(width="200" loading="lazy" title="1-5" )"
            R"(data-fallback-1="korvel-picture:http%3A%2F%2Ft%2F5.jpg?from=http%3A%2F%2Fs%2Fpage.html" )"
            R"(data-fallback-2="korvel-picture:http%3A%2F%2Fo%2F5.jpg%3Fa%3D1%26b%3D2)"
            R"(?from=http%3A%2F%2Fs%2Fpage.html" />)"});
    EXPECT_EQ(
        PictureLines(korvel::BuildSinglePage(row, 632, {}, kFolders, WebPictures::kThroughProgram)),
        std::vector<std::string>{
            R"(<img src="korvel-picture:http%3A%2F%2Fo%2F5.jpg%3Fa%3D1%26b%3D2)"
            R"(?from=http%3A%2F%2Fs%2Fpage.html" max-width="632" title="1-5" )"
            R"(data-fallback-1="korvel-picture:http%3A%2F%2Ft%2F5.jpg?from=http%3A%2F%2Fs%2Fpage.html" )"
            R"(data-fallback-title="1-5（服务端副本）" />)"});
    // Without a source page, no Referer; the pages of the direct way are as they were.
    row.source.sourcePage.clear();
    // An empty list of held pictures is allowed and means that none is held. at(0) throws if the
    // page has no line, which fails the test instead of reading past the end.
    EXPECT_EQ(
        PictureLines(korvel::BuildGalleryPage(std::span(&row, 1), {}, kFolders, WebPictures::kThroughProgram))
            .at(0)
            .find("from="),
        std::string::npos);
    // Leaving the last argument out must mean the direct way, so that callers who do not name it
    // keep their pages.
    EXPECT_EQ(korvel::BuildGalleryPage(std::span(&row, 1), {}, kFolders, WebPictures::kDirect),
              korvel::BuildGalleryPage(std::span(&row, 1), {}, kFolders));
}

TEST(PreviewPage, PathIsTheCurrentDirectoryWithAForwardSlash) {
    EXPECT_EQ(korvel::PreviewPagePath().string(), std::filesystem::current_path().string() + "/yulan.html");
}

TEST_F(PreviewPageFile, WriteReplacesTheWholeFileAndLeavesNoTemporary) {
    const auto file = dir / "yulan.html";
    korvel::WritePreviewPage(file, "a much longer first page\r\n");
    // The second page is shorter on purpose: written over the first in place, it would leave the
    // tail of the longer text behind.
    korvel::WritePreviewPage(file, "short\r\n");
    EXPECT_EQ(ReadFile(file), "short\r\n");
    // One entry in the directory means that the page is there and nothing else was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(PreviewPageFile, FailedWriteKeepsTheOldPageAndNamesTheFile) {
    const auto file = dir / "yulan.html";
    korvel::WritePreviewPage(file, "old page\r\n");
    try {
        // A size cap makes the write fail part way, as a full disk would, whatever the process's rights.
        const korvel::test::FileSizeLimit cap(1024);
        // 100,000 bytes against a cap of 1024. The exception leaves the block and destroys cap
        // before the handler runs.
        korvel::WritePreviewPage(file, std::string(100'000, 'x'));
        ADD_FAILURE() << "write succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        // "File too large" is the system's text for EFBIG, so the message must carry the reason as
        // well as the path.
        EXPECT_NE(std::string(error.what()).find("File too large"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadFile(file), "old page\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(PreviewPageFile, FailedWriteIntoAMissingDirectoryThrows) {
    // The directory is not created on the way: a missing one is an error for the caller.
    EXPECT_THROW(korvel::WritePreviewPage(dir / "missing" / "yulan.html", "x"), std::runtime_error);
}
