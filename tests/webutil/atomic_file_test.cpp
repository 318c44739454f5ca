#include "webutil/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"

namespace {

using korvel::test::ReadFile;
using korvel::test::ScratchDirectory;

TEST(AtomicFile, ReplacesTheTargetWholeAndLeavesNothingElse) {
    ScratchDirectory dir;
    const auto file = dir.path() / "page.html";
    std::ofstream(file) << "a much longer older content";
    webutil::WriteFileAtomically(file, "new");
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"page.html"});
}

// Takes the next count temporary names an AtomicFile for target will try, as files that an earlier
// process of this process's id left behind: the names of one process differ only in a serial that counts
// up, so the one a probe just used tells the next ones.
void TakeNextTemporaryNames(const std::filesystem::path& target, int count) {
    const std::filesystem::path dir = target.parent_path();
    std::string used;
    {
        const webutil::AtomicFile probe(target);
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("." + target.filename().string() + ".") && name.ends_with(".part")) {
                used = name;
            }
        }
    }
    ASSERT_FALSE(used.empty());
    const std::size_t dash = used.rfind('-');
    const int serial = std::stoi(used.substr(dash + 1));
    for (int n = 1; n <= count; ++n) {
        std::ofstream(dir / (used.substr(0, dash + 1) + std::to_string(serial + n) + ".part"))
            << "someone else's";
    }
}

TEST(AtomicFile, ATakenNameIsPassedOverAndLeftAlone) {
    ScratchDirectory dir;
    TakeNextTemporaryNames(dir.path() / "1.jpg", 1);
    const std::vector<std::string> taken = dir.Files();
    ASSERT_EQ(taken.size(), 1u);
    {
        webutil::AtomicFile file(dir.path() / "1.jpg");
        EXPECT_EQ(dir.Files().size(), 2u);  // the bytes go to a name of their own until the commit
        file.Write("picture");
        file.Commit();
    }
    EXPECT_EQ(ReadFile(dir.path() / "1.jpg"), "picture");
    EXPECT_EQ(ReadFile(dir.path() / taken[0]), "someone else's");
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{taken[0], "1.jpg"}));
}

TEST(AtomicFile, AnUncommittedFileIsRemovedAndTheTargetKept) {
    ScratchDirectory dir;
    const auto target = dir.path() / "1.jpg";
    std::ofstream(target) << "older";
    {
        webutil::AtomicFile file(target);
        file.Write("half a pic");
    }
    EXPECT_EQ(ReadFile(target), "older");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"1.jpg"});
}

// Each case breaks one step; the older target must stay whole, no temporary file may stay behind, and the
// error must name the target and carry the system's words for what went wrong.
TEST(AtomicFile, AFailedStepKeepsTheOlderTargetAndReportsTheSystemsReason) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& dir)> breakIt;
        std::string target;  // relative to the scratch directory
        std::string content;
        int error;
    };
    const Case cases[] = {
        // A write past the size cap fails part way, as on a full disk.
        {"write", [](const std::filesystem::path&) {}, "old.html", std::string(100'000, 'x'), EFBIG},
        // A non-empty directory as the target cannot be renamed over.
        {"rename", [](const std::filesystem::path& dir) { std::filesystem::create_directories(dir / "d/x"); },
         "d", "new", EISDIR},
        {"create", [](const std::filesystem::path&) {}, "missing/old.html", "new", ENOENT},
        // An AtomicFile tries 100 names.
        {"every name taken",
         [](const std::filesystem::path& dir) { TakeNextTemporaryNames(dir / "old.html", 100); }, "old.html",
         "new", EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        std::ofstream(dir.path() / "old.html") << "older";
        c.breakIt(dir.path());
        const auto before = dir.Files();
        const auto target = dir.path() / c.target;
        try {
            const korvel::test::FileSizeLimit cap(4096);
            webutil::AtomicFile file(target);
            file.Write(c.content);
            file.Commit();
            ADD_FAILURE() << "no error";
        } catch (const webutil::FileError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(target.string()), std::string::npos) << text;
            EXPECT_NE(text.find(webutil::SystemErrorText(c.error)), std::string::npos) << text;
        }
        EXPECT_EQ(ReadFile(dir.path() / "old.html"), "older");
        EXPECT_EQ(dir.Files(), before);
    }
}

TEST(AtomicFile, SystemErrorTextIsTheSystemsWording) {
    EXPECT_EQ(webutil::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(webutil::SystemErrorText(ENOSPC), "No space left on device");
}

}  // namespace
