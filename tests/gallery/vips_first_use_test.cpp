// In a program of its own: nothing here starts libvips but the thumbnails made.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gallery/thumbnails.h"
#include "tests/support/scratch_directory.h"

namespace {

// An 8 x 8 grey PNG, written out rather than made with libvips.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08"
    "\x00\x00\x00\x00\xe1\x64\xe1\x57\x00\x00\x00\x14\x49\x44\x41\x54\x78\xda\x63\x60\x50\x70\x48\x68\x58"
    "\x70\xe0\x01\x03\x65\x0c\x00\xc6\x75\x1c\x01\x8a\xb0\x51\xc1\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
    "\x60\x82",
    77);

// No VipsGlobal is made: the first thumbnails, made on several threads at once, start libvips themselves.
TEST(VipsFirstUse, TheFirstThumbnailsStartLibvipsFromAnyThread) {
    ASSERT_EQ(vips_get_argv0(), nullptr) << "libvips was started before its first use";
    const korvel::test::ScratchDirectory scratch;
    ::setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
    std::vector<std::filesystem::path> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(scratch.path() / (std::to_string(i) + ".png"));
        std::ofstream(pictures.back(), std::ios::binary) << kPng;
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

}  // namespace
