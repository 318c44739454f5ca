#include "imaging/vips_global.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "imaging/picture_check.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/tiny_png.h"

namespace {

using korvel::test::kTinyGreyPng;

class VipsGlobalTest : public testing::Test {
  protected:
    VipsGlobalTest() { std::ofstream(File(), std::ios::binary) << kTinyGreyPng; }

    std::filesystem::path File() const { return scratch.path() / "picture.part"; }

    // A checker's life: libvips is started, a picture checked, and the starter goes.
    void CheckAsAChecker() const {
        const korvel::VipsGlobal vips("korvel-tests");
        const korvel::PictureCheck check = korvel::CheckPicture(File());
        ASSERT_TRUE(check.facts);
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
