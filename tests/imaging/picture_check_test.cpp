/*
 * Feeds picture bytes of known content to CheckPicture and compares what comes back: the facts of
 * a whole picture, or the kind of problem and no facts. The fixture's Check writes the bytes to a
 * scratch file and runs the check on it, with a thumbnail if asked for. The hashes found that way
 * go to HashDistance, so that copies of one picture can be told from other pictures. One
 * VipsGlobal of the whole file keeps libvips running under the tests.
 */
#include "imaging/picture_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vips/vips8>

#include "imaging/vips_global.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"

namespace {

using korvel::CheckPicture;
using korvel::HashDistance;
using korvel::test::ClaimedSizePng;
using korvel::test::NearCopy;
using korvel::test::TestPicture;

// At namespace scope it is built before the tests run and lives until the program ends, so no test
// has to start libvips itself.
const korvel::VipsGlobal kVips;

class PictureCheckTest : public testing::Test {
  protected:
    // The bytes as a file with a name that says nothing of its type.
    korvel::PictureCheck Check(const std::string& bytes, bool withThumbnail = false) {
        // A new name for each call, body0.part, body1.part and so on: libvips caches operations by
        // their arguments, the file name among them, so a reused name could bring back an earlier
        // picture.
        const auto file = scratch.path() / ("body" + std::to_string(serial++) + ".part");
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // CheckPicture opens the file.
        std::ofstream(file, std::ios::binary) << bytes;
        return CheckPicture(file, withThumbnail);
    }

    korvel::test::ScratchDirectory scratch;
    int serial = 0;
};

std::string Half(const std::string& bytes) {
    return bytes.substr(0, bytes.size() / 2);
}

TEST_F(PictureCheckTest, PicturesAreKnownByTheirContent) {
    struct Case {
        std::string suffix;
        std::string type;
        std::string extension;
    };
    // The type names the format and the extension the file ending, which differ for JPEG ("jpeg",
    // "jpg"); a .tif comes back with the ending "tiff".
    const Case cases[] = {
        {".jpg", "jpeg", "jpg"},   {".png", "png", "png"}, {".gif", "gif", "gif"},
        {".webp", "webp", "webp"}, {".bmp", "bmp", "bmp"}, {".tif", "tiff", "tiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        const korvel::PictureCheck check = Check(TestPicture(1, c.suffix, 120, 80));
        ASSERT_TRUE(check.facts);
        EXPECT_EQ(check.facts->type, c.type);
        EXPECT_EQ(check.facts->extension, c.extension);
        EXPECT_EQ(check.facts->width, 120);
        EXPECT_EQ(check.facts->height, 80);
    }
}

TEST_F(PictureCheckTest, WhatIsNotAWholePictureIsRefused) {
    // The halved files still begin with a good header, so they are refused only if the check goes
    // on to the pixels. SVG and matrix text are formats that libvips can have loaders for: that
    // something can load the bytes is not enough.
    const std::pair<std::string, std::string> cases[] = {
        {"an HTML page", "<!DOCTYPE html><html><head><title>404</title></head><body>gone</body></html>"},
        {"an empty body", ""},
        {"plain text", "picture 1"},
        {"a truncated JPEG", Half(TestPicture(2, ".jpg", 300, 200, 20))},
        {"a truncated PNG", Half(TestPicture(2, ".png", 300, 200, 20))},
        {"a truncated GIF", Half(TestPicture(2, ".gif", 300, 200, 20))},
        {"a truncated WebP", Half(TestPicture(2, ".webp", 300, 200, 20))},
        {"a JPEG's header alone", TestPicture(2, ".jpg", 300, 200, 20).substr(0, 200)},
        {"a drawing",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="5"/></svg>)"},
        {"a matrix of numbers", "2 2\n1 2\n3 4\n"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const korvel::PictureCheck check = Check(bytes);
        EXPECT_FALSE(check.facts);
        EXPECT_NE(check.kind, korvel::PictureProblem::kNone);
    }
}

TEST_F(PictureCheckTest, APictureOverTheLimitIsRefusedFromItsHeader) {
    // 48 bytes that claim 400 million pixels.
    const korvel::PictureCheck bomb = Check(ClaimedSizePng(20'000, 20'000));
    EXPECT_FALSE(bomb.facts);
    EXPECT_EQ(bomb.kind, korvel::PictureProblem::kTooLarge);
    // The pixel count, 400,000,000, is given even though there are no facts.
    EXPECT_EQ(bomb.pixels, std::uint64_t{20'000} * 20'000);

    // One pixel over the limit, and exactly at it: only the size decides, before any decoding.
    EXPECT_EQ(Check(ClaimedSizePng(10'000, 10'001)).kind, korvel::PictureProblem::kTooLarge);
    // Not equal to kTooLarge is all that can be asked here: the file claims 100,000,000 pixels but
    // is far too short to hold them, so it may be refused for another reason.
    EXPECT_NE(Check(ClaimedSizePng(10'000, 10'000)).kind, korvel::PictureProblem::kTooLarge);
}

TEST_F(PictureCheckTest, NearCopiesHashCloseAndOtherPicturesFar) {
    const int width = 600;
    const int height = 400;
    for (int seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        const auto original = Check(TestPicture(seed, ".jpg", width, height));
        ASSERT_TRUE(original.facts);
        for (const double scale : {0.5, 0.25}) {
            const auto copy = Check(NearCopy(seed, width, height, scale));
            ASSERT_TRUE(copy.facts);
            // Of the 64 bits of a hash, at most 5 may differ between copies of a picture and at
            // least 20 between different pictures; the gap between leaves room for a threshold.
            EXPECT_LE(HashDistance(original.facts->dhash, copy.facts->dhash), 5) << scale;
        }
        // The same picture as PNG, decoded at its full size where the JPEG shrinks while loading.
        const auto png = Check(TestPicture(seed, ".png", width, height));
        ASSERT_TRUE(png.facts);
        EXPECT_LE(HashDistance(original.facts->dhash, png.facts->dhash), 5);

        // Seeds 101 to 105 never meet the originals' seeds 1 to 5.
        const auto other = Check(TestPicture(seed + 100, ".jpg", width, height));
        ASSERT_TRUE(other.facts);
        EXPECT_GE(HashDistance(original.facts->dhash, other.facts->dhash), 20);
    }
}

TEST_F(PictureCheckTest, ALargeJpegGivesItsThumbnailFromTheDecodingThatChecksIt) {
    struct Case {
        std::string name;
        std::string bytes;
        int thumbnailWidth;  // 0: no thumbnail from the check
        int thumbnailHeight;
    };
    // The thumbnail keeps the proportions within 256 pixels: 1600 * 256 / 2400 is 170.7, rounded
    // to 171. The PNG has the same size and still gives none.
    const Case cases[] = {
        {"large JPEG", TestPicture(1, ".jpg", 2400, 1600), 256, 171},
        {"JPEG that the check decodes smaller than a thumbnail", TestPicture(2, ".jpg", 600, 400), 0, 0},
        {"PNG", TestPicture(3, ".png", 2400, 1600), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const korvel::PictureCheck plain = Check(c.bytes);
        const korvel::PictureCheck with = Check(c.bytes, true);
        ASSERT_TRUE(plain.facts && with.facts);
        EXPECT_EQ(with.facts->dhash, plain.facts->dhash) << "the hash does not depend on the thumbnail";
        EXPECT_TRUE(plain.thumbnail.is_null());
        if (c.thumbnailWidth == 0) {
            EXPECT_TRUE(with.thumbnail.is_null());
            continue;
        }
        ASSERT_FALSE(with.thumbnail.is_null());
        EXPECT_EQ(with.thumbnail.width(), c.thumbnailWidth);
        EXPECT_EQ(with.thumbnail.height(), c.thumbnailHeight);
    }
    // Asking for the thumbnail takes nothing from the check's strictness.
    const korvel::PictureCheck damaged = Check(Half(TestPicture(1, ".jpg", 2400, 1600)), true);
    EXPECT_FALSE(damaged.facts);
    EXPECT_EQ(damaged.kind, korvel::PictureProblem::kDamaged);
    EXPECT_TRUE(damaged.thumbnail.is_null());
}

TEST(HashDistanceTest, CountsDifferingBits) {
    EXPECT_EQ(HashDistance(0, 0), 0);
    EXPECT_EQ(HashDistance(0, ~std::uint64_t{0}), 64);
    EXPECT_EQ(HashDistance(0b1011, 0b0110), 3);
    EXPECT_EQ(HashDistance(std::uint64_t{1} << 63, 1), 2);
}

}  // namespace
