#include "download/file_digest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "tests/support/scratch_directory.h"

namespace {

TEST(FileDigestTest, DigestIsTheFilesSha256AndSize) {
    korvel::test::ScratchDirectory scratch;
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Longer than one read of the file.
        {std::string(200'000, 'a'), "2287d207f24a941ff3b56c04c8a25ad56b63e3023207b3bb5b4ac0c9869d74be"},
    };
    for (const auto& [content, sha256] : cases) {
        const auto file = scratch.path() / "digest";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        const auto digest = korvel::DigestFile(file);
        ASSERT_TRUE(digest);
        EXPECT_EQ(digest->sha256, sha256);
        EXPECT_EQ(digest->bytes, content.size());
    }
    EXPECT_FALSE(korvel::DigestFile(scratch.path() / "missing"));
}

}  // namespace
