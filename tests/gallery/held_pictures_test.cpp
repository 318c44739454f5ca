/*
 * Checks that a list of saved files becomes a list of held pictures of the same length and order,
 * with thumbnails only on request. The fixture points XDG_CACHE_HOME at a scratch folder, so
 * thumbnails made here stay out of the user's cache. The same list is converted twice, first
 * without thumbnails, to show that none are written, then with them.
 */
#include "gallery/held_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "gallery/thumbnails.h"
#include "gallery/vips_global.h"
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

TEST_F(HeldPicturesTest, EachSavedFileIsHeldAndGetsItsThumbnailWhenAskedFor) {
    const fs::path first = Save("1.jpg", korvel::test::TestPicture(1, ".jpg", 400, 300));
    const fs::path second = Save("2.png", korvel::test::TestPicture(2, ".png", 300, 200));
    const fs::path notPicture = Save("3.jpg", "not a picture");
    // An empty path and a file that is no picture sit among the good ones, so a skipped entry
    // would shift the positions and show up.
    const std::vector<fs::path> saved = {first, {}, second, notPicture};

    const std::vector<HeldPicture> plain = korvel::HeldPicturesOf(saved, WithThumbnails::kNo);
    ASSERT_EQ(plain.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plain[i].file, saved[i]);
        EXPECT_EQ(plain[i].thumbnail, fs::path());
    }
    EXPECT_FALSE(fs::exists(korvel::ThumbnailFolder())) << "no thumbnail made without being asked";

    const std::vector<HeldPicture> withThumbnails = korvel::HeldPicturesOf(saved, WithThumbnails::kYes);
    // The bad entries keep their place and get an empty thumbnail path; the good ones must have
    // their file on disk.
    const std::vector<fs::path> thumbnails = {
        korvel::ThumbnailPath(first), {}, korvel::ThumbnailPath(second), {}};
    ASSERT_EQ(withThumbnails.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(withThumbnails[i].file, saved[i]);
        EXPECT_EQ(withThumbnails[i].thumbnail, thumbnails[i]);
        EXPECT_TRUE(thumbnails[i].empty() || fs::exists(thumbnails[i]));
    }
}

}  // namespace
