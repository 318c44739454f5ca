/*
 * Exercises the folder that downloads are saved into, on real scratch directories. A picture is
 * first written to a hidden staging path and then placed under a visible number, so the tests
 * follow the choice of name, the move that must not replace anything, and the removal of staging
 * files left by processes that have ended. The listing of visible files has to leave out whatever
 * is still being staged.
 */
#include "download/picture_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/pass_helpers.h"
#include "tests/support/scratch_directory.h"

namespace {

using korvel::PictureFolder;
using korvel::test::ReadFile;
using korvel::test::ScratchDirectory;

// Replaces any earlier content, and closes the file before returning, so the caller can move or
// list it at once.
void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(PictureFolderTest, NameForTakesTheRowNumberUnlessItIsTaken) {
    struct Case {
        std::string name;
        std::vector<std::string> entries;
        long long row;
        std::string extension;
        std::string expected;
    };
    // The row's number is used when no entry has that number, whatever the entry's extension.
    // Otherwise the name is one above the highest number present: with 3, 7 and 40 in the folder,
    // row 3 becomes 41, not the first gap at 4.
    const std::vector<Case> cases = {
        {"empty folder", {}, 1, "jpg", "1.jpg"},
        {"empty folder, other type", {}, 7, "png", "7.png"},
        {"free number amid others", {"1.jpg", "2.png", "9.gif"}, 5, "webp", "5.webp"},
        {"same number, other type", {"1.png", "2.png"}, 1, "jpg", "3.jpg"},
        {"taken: after the highest", {"3.jpg", "40.bmp", "7.png"}, 3, "jpg", "41.jpg"},
        {"names without a number do not count", {"cat.jpg", "1.jpg", "x1.jpg", "1x.jpg"}, 1, "jpg", "2.jpg"},
        {"hidden files do not count", {".5.jpg.1-2.part", "1.jpg"}, 5, "jpg", "5.jpg"},
        {"any n.* counts, not only pictures", {"1.txt", "12.tar.gz"}, 1, "jpg", "13.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        for (const auto& entry : c.entries) {
            Write(dir.path() / entry, "x");
        }
        // Made only after the entries are written, so that they are there whenever it reads the
        // folder.
        EXPECT_EQ(PictureFolder(dir.path()).NameFor(c.row, c.extension), c.expected);
    }
}

TEST(PictureFolderTest, PlaceNeverReplacesAnEntry) {
    ScratchDirectory dir;
    Write(dir.path() / "1.jpg", "older");
    // A directory occupies its number just as a file does.
    std::filesystem::create_directory(dir.path() / "2.jpg");
    PictureFolder folder(dir.path());

    const auto first = folder.StagingPath();
    Write(first, "first");
    // Row 1 is taken and the highest number is 2, held by the directory, so the picture becomes 3.
    EXPECT_EQ(folder.Place(first, 1, "jpg"), "3.jpg");
    // Another writer took 2.png and 4.jpg after the folder was read: the next free number is taken.
    Write(dir.path() / "4.jpg", "someone else's");
    const auto second = folder.StagingPath();
    Write(second, "second");
    EXPECT_EQ(folder.Place(second, 4, "jpg"), "5.jpg");
    const auto third = folder.StagingPath();
    Write(third, "third");
    // Number 6 is still free, so the row keeps it even after earlier rows were moved to other
    // numbers.
    EXPECT_EQ(folder.Place(third, 6, "png"), "6.png");

    EXPECT_EQ(ReadFile(dir.path() / "1.jpg"), "older");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "2.jpg"));
    EXPECT_EQ(ReadFile(dir.path() / "3.jpg"), "first");
    EXPECT_EQ(ReadFile(dir.path() / "4.jpg"), "someone else's");
    EXPECT_EQ(ReadFile(dir.path() / "5.jpg"), "second");
    EXPECT_EQ(ReadFile(dir.path() / "6.png"), "third");
    // The listing includes hidden files, as the test of stale files below relies on, so this also
    // shows that no staging file was left behind. The directory 2.jpg is not listed.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"1.jpg", "3.jpg", "4.jpg", "5.jpg", "6.png"}));
}

TEST(PictureFolderTest, StagingFilesAreHiddenAndDistinct) {
    ScratchDirectory dir;
    const PictureFolder folder(dir.path());
    // Neither file exists when the second path is asked for, so the paths must differ without help
    // from the folder's content.
    const auto a = folder.StagingPath();
    const auto b = folder.StagingPath();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), dir.path());
    EXPECT_TRUE(a.filename().string().starts_with("."));
    Write(a, "x");
    EXPECT_TRUE(folder.VisibleFiles().empty());
}

TEST(PictureFolderTest, OnlyTemporaryFilesOfEndedProcessesAreRemoved) {
    ScratchDirectory dir;
    // The process number in the name decides: the same kind of name is stale with an ended
    // process's number and kept with that of this running test.
    const std::string ended = std::to_string(korvel::test::EndedProcess());
    const std::string running = std::to_string(::getpid());
    // The second name has the pattern twice, a temporary file made for another temporary file.
    const std::vector<std::string> stale = {
        ".korvel-incoming." + ended + "-0.part",
        "..korvel-incoming." + ended + "-3.part." + ended + "-4.part",
        ".7.jpg." + ended + "-12.part",
    };
    const std::vector<std::string> kept = {
        ".korvel-incoming." + running + "-0.part",  // a download in progress here
        ".7.jpg." + running + "-1.part",
        ".notes",
        ".holiday." + ended + ".part",  // not our pattern
        "7.jpg." + ended + "-1.part",   // not hidden: the user's
        "1.jpg",
    };
    for (const auto& name : stale) {
        Write(dir.path() / name, "x");
    }
    for (const auto& name : kept) {
        Write(dir.path() / name, "x");
    }

    EXPECT_EQ(PictureFolder(dir.path()).RemoveStaleTemporaries(), 3);

    std::vector<std::string> expected = kept;
    // The folder's listing comes back sorted, while the names above are grouped by reason.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Files(), expected);
}

TEST(PictureFolderTest, VisibleFilesAreTheRegularFilesAUserSees) {
    ScratchDirectory dir;
    Write(dir.path() / "1.jpg", "x");
    Write(dir.path() / "notes.txt", "x");
    Write(dir.path() / ".hidden", "x");
    std::filesystem::create_directory(dir.path() / "2.jpg");
    auto files = PictureFolder(dir.path()).VisibleFiles();
    // Sorted here so that the test does not depend on the order in which the directory is read.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"1.jpg", "notes.txt"}));
}

}  // namespace
