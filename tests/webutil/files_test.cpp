#include "webutil/files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/scratch_directory.h"

TEST(EnsureDir, CreatesMissingParentsAndSaysWhyItCannot) {
    const korvel::test::ScratchDirectory scratch;
    const auto root = scratch.path() / "ensure_dir_test";
    EXPECT_FALSE(webutil::EnsureDir(root / "a" / "b" / "c"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b" / "c"));
    EXPECT_FALSE(webutil::EnsureDir(root / "a" / "b" / "c"));  // already there

    // A file where a folder should be: nothing is created, nothing is thrown, and the reason comes back.
    std::ofstream(root / "file").put('x');
    const std::error_code error = webutil::EnsureDir(root / "file" / "sub");
    EXPECT_EQ(error, std::errc::not_a_directory) << error.message();
    EXPECT_FALSE(std::filesystem::exists(root / "file" / "sub"));
    const std::error_code taken = webutil::EnsureDir(root / "file");
    EXPECT_TRUE(taken) << "a file is not a folder";
}
