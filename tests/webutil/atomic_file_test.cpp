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

TEST(AtomicFile, ATakenNameIsPassedOverAndLeftAlone) {
    ScratchDirectory dir;
    std::ofstream(dir.path() / "taken") << "someone else's";
    std::vector<std::string> proposed = {"taken", "free"};
    int asked = 0;
    {
        webutil::AtomicFile file(dir.path() / "1.jpg", [&](const std::filesystem::path&) {
            return proposed.at(static_cast<std::size_t>(asked++));
        });
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "free"));  // the bytes go there until the commit
        file.Write("picture");
        file.Commit();
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ReadFile(dir.path() / "1.jpg"), "picture");
    EXPECT_EQ(ReadFile(dir.path() / "taken"), "someone else's");
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"1.jpg", "taken"}));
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
        {"every name taken",
         [](const std::filesystem::path& dir) { std::ofstream(dir / "always") << "someone else's"; },
         "old.html", "new", EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        std::ofstream(dir.path() / "old.html") << "older";
        c.breakIt(dir.path());
        const auto before = dir.Files();
        const auto target = dir.path() / c.target;
        const webutil::AtomicFile::NameSource names =
            c.error == EEXIST ? webutil::AtomicFile::NameSource([](const auto&) { return "always"; })
                              : webutil::AtomicFile::NameSource();
        try {
            const korvel::test::FileSizeLimit cap(4096);
            webutil::AtomicFile file(target, names);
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
