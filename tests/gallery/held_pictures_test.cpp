#include "gallery/held_pictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "gallery/thumbnail_maker.h"
#include "gallery/thumbnails.h"
#include "imaging/vips_global.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"

namespace {

namespace fs = std::filesystem;
using korvel::HeldPicture;
using korvel::WithThumbnails;

// Built before any test runs, since making and reading pictures needs libvips to be started.
const korvel::VipsGlobal kVips;

// Saved pictures in a folder, and thumbnails in a cache of the test's own.
class HeldPicturesTest : public testing::Test {
  protected:
    void SetUp() override {
        // Copied into a string, because setenv may invalidate the pointer that getenv returned.
        if (const char* previous = std::getenv("XDG_CACHE_HOME")) {
            previous_ = previous;
        }
        ::setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
    }
    void TearDown() override {
        if (previous_) {
            ::setenv("XDG_CACHE_HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    fs::path Save(const std::string& name, const std::string& bytes) {
        const fs::path file = scratch.path() / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    korvel::test::ScratchDirectory scratch;

  private:
    // Empty when the variable was not set, in which case TearDown removes it instead of setting it
    // to an empty value.
    std::optional<std::string> previous_;
};

// Thumbnails are read, never made, where the held pictures are found: a missing one is left to the
// maker, and the next look finds it. A file that is not a picture gets none, and is not tried again.
TEST_F(HeldPicturesTest, EachSavedFileIsHeldWithTheThumbnailTheMakerMadeForIt) {
    const fs::path first = Save("1.jpg", korvel::test::TestPicture(1, ".jpg", 400, 300));
    const fs::path second = Save("2.png", korvel::test::TestPicture(2, ".png", 300, 200));
    const fs::path notPicture = Save("3.jpg", "not a picture");
    const std::vector<fs::path> saved = {first, {}, second, notPicture};

    for (const WithThumbnails thumbnails : {WithThumbnails::kNo, WithThumbnails::kYes}) {
        const std::vector<HeldPicture> held = korvel::HeldPicturesOf(saved, thumbnails);
        ASSERT_EQ(held.size(), saved.size());
        for (std::size_t i = 0; i < saved.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(held[i].file, saved[i]);
            EXPECT_EQ(held[i].thumbnail, fs::path());
        }
        EXPECT_EQ(korvel::WithoutThumbnails(held), (std::vector<fs::path>{first, second, notPicture}));
    }
    EXPECT_FALSE(fs::exists(korvel::ThumbnailFolder())) << "no thumbnail made while finding them";

    {
        korvel::ThumbnailMaker maker;
        maker.Make(korvel::WithoutThumbnails(korvel::HeldPicturesOf(saved, WithThumbnails::kYes)));
        maker.Make({first});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (maker.Pending() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(maker.Pending(), 0u);
    }
    const std::vector<HeldPicture> withThumbnails = korvel::HeldPicturesOf(saved, WithThumbnails::kYes);
    const std::vector<fs::path> thumbnails = {
        korvel::ThumbnailPath(first), {}, korvel::ThumbnailPath(second), {}};
    ASSERT_EQ(withThumbnails.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(withThumbnails[i].file, saved[i]);
        EXPECT_EQ(withThumbnails[i].thumbnail, thumbnails[i]);
        EXPECT_TRUE(thumbnails[i].empty() || fs::exists(thumbnails[i]));
    }
    EXPECT_TRUE(korvel::FailedBefore(notPicture));
    // Only the picture that cannot be thumbnailed is still without, and the maker leaves it be.
    EXPECT_EQ(korvel::WithoutThumbnails(withThumbnails), std::vector<fs::path>{notPicture});
}

}  // namespace
