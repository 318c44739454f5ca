#include "gallery/vips_global.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "download/picture_check.h"
#include "tests/support/scratch_directory.h"

namespace {

// An 8 x 8 grey PNG, written out rather than made with libvips, so that nothing but the checkers below
// starts it.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08"
    "\x00\x00\x00\x00\xe1\x64\xe1\x57\x00\x00\x00\x14\x49\x44\x41\x54\x78\xda\x63\x60\x50\x70\x48\x68\x58"
    "\x70\xe0\x01\x03\x65\x0c\x00\xc6\x75\x1c\x01\x8a\xb0\x51\xc1\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
    "\x60\x82",
    77);

class VipsGlobalTest : public testing::Test {
  protected:
    VipsGlobalTest() { std::ofstream(File(), std::ios::binary) << kPng; }

    std::filesystem::path File() const { return scratch.path() / "picture.part"; }

    // A checker's life: libvips is started, a picture checked, and the starter goes.
    void CheckAsAChecker() const {
        const korvel::VipsGlobal vips("korvel-tests");
        const korvel::PictureCheck check = korvel::CheckPicture(File());
        ASSERT_TRUE(check.facts) << check.problem;
        EXPECT_EQ(check.facts->type, "png");
        EXPECT_EQ(check.facts->width, 8);
    }

    korvel::test::ScratchDirectory scratch;
};

// Each checker's starter goes before the next one comes: libvips must still be there for every one.
TEST_F(VipsGlobalTest, CheckersOneAfterAnotherEachFindLibvipsRunning) {
    for (int checker = 0; checker < 5; ++checker) {
        SCOPED_TRACE(checker);
        CheckAsAChecker();
    }
}

TEST_F(VipsGlobalTest, CheckersAtOnceEachFindLibvipsRunning) {
    std::vector<std::jthread> checkers;
    for (int checker = 0; checker < 4; ++checker) {
        checkers.emplace_back([this] {
            for (int round = 0; round < 5; ++round) {
                CheckAsAChecker();
            }
        });
    }
}

}  // namespace
