// In a program of its own: nothing here starts libvips before each test does.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gallery/thumbnails.h"
#include "imaging/vips_global.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/tiny_png.h"

namespace {

using korvel::test::kTinyGreyPng;

// No VipsGlobal is made: the first thumbnails, made on several threads at once, start libvips themselves.
TEST(VipsFirstUse, TheFirstThumbnailsStartLibvipsFromAnyThread) {
    ASSERT_EQ(vips_get_argv0(), nullptr) << "libvips was started before its first use";
    const korvel::test::ScratchDirectory scratch;
    ::setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
    std::vector<std::filesystem::path> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(scratch.path() / (std::to_string(i) + ".png"));
        std::ofstream(pictures.back(), std::ios::binary) << kTinyGreyPng;
    }
    std::vector<std::optional<std::filesystem::path>> made(pictures.size());
    {
        std::vector<std::jthread> makers;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            makers.emplace_back([&, i] { made[i] = korvel::MakeThumbnail(pictures[i]); });
        }
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(made[i].has_value());
        EXPECT_TRUE(std::filesystem::exists(*made[i]));
    }
    EXPECT_NE(vips_get_argv0(), nullptr);
    ::unsetenv("XDG_CACHE_HOME");
}

// libvips writes its prefix into the environment as it starts, from whichever thread uses it first, while
// other threads may read the environment. The program writes it as it starts (CTest starts this one without
// it), before any thread: the start finds it there and adds nothing.
TEST(VipsFirstUse, StartingAfterTheProgramHasStartedAddsNothingToTheEnvironment) {
    if (vips_get_argv0() != nullptr) {
        GTEST_SKIP() << "an earlier test of this process started libvips";
    }
    ASSERT_NE(std::getenv("VIPSHOME"), nullptr);
    const std::string prepared = std::getenv("VIPSHOME");
    const auto variables = [] {
        std::size_t n = 0;
        while (environ[n] != nullptr) {
            ++n;
        }
        return n;
    };
    const std::size_t before = variables();
    const korvel::VipsGlobal started;
    EXPECT_NE(vips_get_argv0(), nullptr);
    EXPECT_EQ(variables(), before);
    EXPECT_EQ(std::getenv("VIPSHOME"), prepared);
}

}  // namespace
