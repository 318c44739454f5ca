/*
 * Checks how thumbnails are named, made, kept fresh and marked as failed, by calling the gallery
 * functions on real files and reading back what lands on disk. The fixture points XDG_CACHE_HOME
 * at a scratch folder and keeps the pictures beside it, so a listing of the cache shows any
 * leftover. Results are parsed from their PNG bytes for sizes and text keys, and decoded with
 * libvips where pixels matter. Freshness and failure both hang on a picture's modification time,
 * so tests set that time by hand where its age must be known.
 */
#include "gallery/thumbnails.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <vips/vips8>

#include "imaging/thumbnail_png.h"
#include "imaging/vips_global.h"
#include "korvel/version.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_pictures.h"
#include "webutil/file_uri.h"

namespace {

namespace fs = std::filesystem;
using korvel::test::ReadFile;
using korvel::test::TestPicture;

// At namespace scope, so that libvips runs before the first test and through the last: the helpers
// below use it as well as the code under test.
const korvel::VipsGlobal kVips;

// What a PNG file says of itself: its size from IHDR and its tEXt chunks, read straight from the bytes.
struct PngFacts {
    int width = 0;
    int height = 0;
    // A multimap, so that a key written twice is counted twice instead of one hiding the other.
    std::multimap<std::string, std::string> text;
};

// Gives nothing for a file without the PNG signature, a missing or empty one included if ReadFile
// gives no bytes for it.
std::optional<PngFacts> ReadPng(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    if (!bytes.starts_with("\x89PNG\r\n\x1a\n")) {
        return std::nullopt;
    }
    const auto number = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    PngFacts facts;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so the next
    // starts 12 + length bytes on: IHDR at 8 with 13 bytes of data leads to 33. The checksum is
    // not compared.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::size_t length = number(at);
        const std::string type = bytes.substr(at + 4, 4);
        const std::string data = bytes.substr(at + 8, length);
        if (type == "IHDR") {
            // The data begins 8 bytes into the chunk: first four bytes of width, then four of
            // height.
            facts.width = static_cast<int>(number(at + 8));
            facts.height = static_cast<int>(number(at + 12));
        } else if (type == "tEXt") {
            // A tEXt chunk holds its key, a zero byte and then the value, which runs to the end of
            // the data.
            const std::size_t zero = data.find('\0');
            facts.text.emplace(data.substr(0, zero), data.substr(zero + 1));
        }
        at += 12 + length;
    }
    return facts;
}

// The mask drops the file type and keeps the permission bits. A failed stat gives 0, which matches
// none of the modes expected below.
mode_t ModeOf(const fs::path& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

// The modification time as Thumb::MTime holds it: whole seconds in decimal, any fraction dropped.
std::string Seconds(const fs::path& file) {
    struct stat facts {};
    ::stat(file.c_str(), &facts);
    return std::to_string(static_cast<long long>(facts.st_mtim.tv_sec));
}

// A JPEG stored width x height whose EXIF orientation (6) says it is shown turned a quarter.
std::string TurnedJpeg(int width, int height) {
    // copy() gives an image whose metadata can be set without touching one that is shared.
    vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)).copy();
    image.set("orientation", 6);
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(".jpg", &buffer, &size);
    const std::string bytes(static_cast<const char*>(buffer), size);
    // libvips allocated the buffer, so it is freed with g_free, and only after the string has
    // copied it.
    g_free(buffer);
    return bytes;
}

// Replaces a file already there. The stream is a temporary, closed when its statement ends, so a
// caller can set the modification time right afterwards without a late write moving it.
void Save(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Thumbnails go to a cache of the test's own (XDG_CACHE_HOME); pictures to a folder beside it whose
// name needs percent-encoding in a URI.
class ThumbnailsTest : public testing::Test {
  protected:
    void SetUp() override {
        if (const char* previous = std::getenv("XDG_CACHE_HOME")) {
            // Kept as an optional, so that TearDown can tell a variable that was unset from one
            // set to nothing. The environment belongs to the whole process, and later tests would
            // see a value left behind.
            previous_ = previous;
        }
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
    void TearDown() override {
        if (previous_) {
            ::setenv("XDG_CACHE_HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    // Every file under the cache, temporaries included.
    std::vector<std::string> CacheFiles() const {
        // A cache that does not exist yet gives an empty list. The iterator promises no order, so
        // a comparison of several files has to sort them first.
        std::vector<std::string> files;
        if (fs::exists(cache)) {
            for (const auto& entry : fs::recursive_directory_iterator(cache)) {
                if (!entry.is_directory()) {
                    files.push_back(entry.path().lexically_relative(cache).string());
                }
            }
        }
        return files;
    }

    // Members are initialised in the order they stand here, so scratch must come before the paths
    // built from it, and cache before large.
    korvel::test::ScratchDirectory scratch;
    fs::path cache = scratch.path() / "cache";
    fs::path folder = scratch.path() / "data" / "猫 #1";
    fs::path large = cache / "thumbnails" / "large";

  private:
    std::optional<std::string> previous_;
};

TEST_F(ThumbnailsTest, TheFolderAndNameFollowTheCacheAndTheFileUri) {
    // The picture need not be in the scratch folder: only the path goes into the name, and only
    // the cache into the folder.
    EXPECT_EQ(korvel::ThumbnailPath("/home/jens/photos/me.png"),
              large / "c6ee772d9e49320e97ec29a7eb5b1697.png");
    ::setenv("XDG_CACHE_HOME", "", 1);
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // An empty XDG_CACHE_HOME counts as unset, and so does a relative one below. Only the path is
    // asked for, so nothing is written to the real home; TearDown puts the variable back.
    EXPECT_EQ(korvel::ThumbnailFolder(), fs::path(home) / ".cache" / "thumbnails" / "large");
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    EXPECT_EQ(korvel::ThumbnailFolder(), fs::path(home) / ".cache" / "thumbnails" / "large");
}

TEST_F(ThumbnailsTest, AThumbnailIsAPrivateShrunkPngThatNamesItsPicture) {
    struct Case {
        std::string name;
        std::string bytes;
        int width;
        int height;
    };
    // The longer side comes down to 256 and the other follows, rounded: 600 x 400 gives 400 * 256
    // / 600 = 170.7, so 171, and 300 x 900 gives 85.3, so 85. The turned JPEG is shown as 1200 x
    // 2400, hence 128 x 256.
    const Case cases[] = {
        {"wide.jpg", TestPicture(1, ".jpg", 600, 400), 256, 171},
        {"tall.webp", TestPicture(2, ".webp", 300, 900), 85, 256},
        {"small.png", TestPicture(3, ".png", 100, 80), 100, 80},  // never enlarged
        {"sq[1].gif", TestPicture(4, ".gif", 512, 512), 256, 256},
        {"large.jpg", TestPicture(5, ".jpg", 2400, 1600), 256, 171},  // shrunk by an eighth while decoded
        {"turned.jpg", TurnedJpeg(2400, 1200), 128, 256},             // shown as its EXIF orientation says
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path picture = folder / c.name;
        Save(picture, c.bytes);
        const std::optional<fs::path> made = korvel::MakeThumbnail(picture);
        ASSERT_TRUE(made);
        EXPECT_EQ(*made, korvel::ThumbnailPath(picture));
        EXPECT_EQ(made->parent_path(), large);
        // 32 hex digits and ".png".
        EXPECT_EQ(made->filename().string().size(), 32u + 4u);
        const std::optional<PngFacts> png = ReadPng(*made);
        ASSERT_TRUE(png);
        EXPECT_EQ(png->width, c.width);
        EXPECT_EQ(png->height, c.height);
        // The encoded tail is spelled out by hand, so that the awkward names are checked against
        // fixed text and not against FileUri itself. Of the file names only the one with brackets
        // changes.
        const std::string uri = webutil::FileUri(scratch.path() / "data") + "/%E7%8C%AB%20%231/" +
                                (c.name == "sq[1].gif" ? "sq%5B1%5D.gif" : c.name);
        // Comparing the whole map also rules out further keys and doubled ones.
        EXPECT_EQ(png->text, (std::multimap<std::string, std::string>{{"Thumb::URI", uri},
                                                                      {"Thumb::MTime", Seconds(picture)}}));
        EXPECT_EQ(ModeOf(*made), 0600u);
    }
    EXPECT_EQ(ModeOf(cache / "thumbnails"), 0700u);
    EXPECT_EQ(ModeOf(large), 0700u);
    EXPECT_EQ(CacheFiles().size(), std::size(cases)) << "no temporary file left";
}

TEST_F(ThumbnailsTest, AThumbnailMadeWhileCheckingIsWrittenWithThePicturesKeys) {
    const fs::path picture = folder / "1.jpg";
    Save(picture, TestPicture(1, ".jpg", 2400, 1600));
    // A failure marker from before the picture changed no longer holds once a thumbnail is written.
    Save(korvel::FailureFolder() / korvel::ThumbnailPath(picture).filename(), "an old marker");
    // Pixels of another picture show that the given ones are written, the picture not decoded again.
    const vips::VImage other =
        vips::VImage::black(10, 7, vips::VImage::option()->set("bands", 3)).cast(VIPS_FORMAT_UCHAR);
    // Decoding the 2400 x 1600 file would give a width of 256, so the 10 read back below can only
    // come from these pixels.
    korvel::WriteThumbnail(picture, other);

    const std::optional<PngFacts> png = ReadPng(korvel::ThumbnailPath(picture));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 10);
    EXPECT_EQ(png->text, (std::multimap<std::string, std::string>{{"Thumb::URI", webutil::FileUri(picture)},
                                                                  {"Thumb::MTime", Seconds(picture)}}));
    EXPECT_EQ(ModeOf(korvel::ThumbnailPath(picture)), 0600u);
    // The old marker is gone, not just ignored.
    EXPECT_FALSE(fs::exists(korvel::FailureFolder() / korvel::ThumbnailPath(picture).filename()));
    // Fresh although its pixels show something else: the lookup goes by the keys, not by the look
    // of the picture.
    EXPECT_EQ(korvel::FreshThumbnail(picture), korvel::ThumbnailPath(picture));

    // Without pixels the picture is thumbnailed from its file.
    korvel::WriteThumbnail(picture, vips::VImage());
    // The width goes from 10 to 256, so the file was decoded and the earlier thumbnail replaced,
    // though it was still fresh.
    const std::optional<PngFacts> remade = ReadPng(korvel::ThumbnailPath(picture));
    ASSERT_TRUE(remade);
    EXPECT_EQ(remade->width, 256);
}

TEST_F(ThumbnailsTest, ALargeJpegMadeAloneGivesTheThumbnailOfItsShrunkDecoding) {
    // Both decode at an eighth of the size, as the picture check does; libvips' own thumbnail would decode
    // at a quarter and resize to other pixels.
    const fs::path picture = folder / "1.jpg";
    Save(picture, TestPicture(11, ".jpg", 2400, 1600));
    // An eighth of 2400 x 1600 is 300 x 200, still wider than the 256 wanted. The load below has
    // the 8 written in, so this stops the test if the chosen shrink ever differs.
    ASSERT_EQ(korvel::ThumbnailJpegShrink(2400, 1600), 8);
    const std::string checked = korvel::ThumbnailPng(
        vips::VImage::new_from_file(picture.c_str(), vips::VImage::option()->set("shrink", 8)));
    ASSERT_FALSE(checked.empty());
    const std::optional<fs::path> made = korvel::MakeThumbnail(picture);
    ASSERT_TRUE(made);
    // The images below read from these strings without copying them, so alone and checked must
    // outlive a and b.
    const std::string alone = ReadFile(*made);
    const vips::VImage a = vips::VImage::new_from_buffer(alone.data(), alone.size(), "");
    const vips::VImage b = vips::VImage::new_from_buffer(checked.data(), checked.size(), "");
    // Sizes are compared first because libvips pads the smaller image with zeros when subtracting,
    // which would muddle the result.
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    // The largest absolute difference over all pixels and bands is 0 only if the two are
    // identical.
    EXPECT_EQ((a - b).abs().max(), 0.0);
}

TEST_F(ThumbnailsTest, AThumbnailKeepsThePicturesBandsAndColoursInEightBits) {
    struct Case {
        std::string name;
        // One value per band, so its length also sets how many bands the picture has.
        std::vector<double> colour;
        VipsInterpretation interpretation;
        std::vector<double> thumbnailColour;
    };
    // The deep samples are cut, not rounded: 1000 / 256 = 3.9 gives 3, 30000 / 256 = 117.2 gives
    // 117 and 65000 / 256 = 253.9 gives 253.
    const Case cases[] = {
        {"grey.png", {90}, VIPS_INTERPRETATION_B_W, {90}},
        {"grey-alpha.png", {90, 200}, VIPS_INTERPRETATION_B_W, {90, 200}},
        {"rgb.png", {10, 120, 250}, VIPS_INTERPRETATION_sRGB, {10, 120, 250}},
        {"rgba.png", {10, 120, 250, 128}, VIPS_INTERPRETATION_sRGB, {10, 120, 250, 128}},
        // 16 bits a sample come down to their top 8.
        {"deep.png", {1000, 30000, 65000}, VIPS_INTERPRETATION_RGB16, {3, 117, 253}},
        {"deep-grey.png", {30000}, VIPS_INTERPRETATION_GREY16, {117}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool deep =
            c.interpretation == VIPS_INTERPRETATION_RGB16 || c.interpretation == VIPS_INTERPRETATION_GREY16;
        // Adding a vector to the one-band black image gives a band for each value, but as floating
        // point, so the cast brings back the sample size the PNG is to have.
        const vips::VImage picture =
            (vips::VImage::black(600, 400) + c.colour)
                .cast(deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR)
                .copy(vips::VImage::option()->set("interpretation", c.interpretation));
        void* buffer = nullptr;
        std::size_t size = 0;
        picture.write_to_buffer(".png", &buffer, &size);
        Save(folder / c.name, std::string(static_cast<const char*>(buffer), size));
        g_free(buffer);

        const std::optional<fs::path> made = korvel::MakeThumbnail(folder / c.name);
        ASSERT_TRUE(made);
        const std::string bytes = ReadFile(*made);
        const vips::VImage thumbnail = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
        EXPECT_EQ(thumbnail.width(), 256);
        EXPECT_EQ(thumbnail.format(), VIPS_FORMAT_UCHAR);
        // Must stop the case when it fails, as the loop below indexes thumbnailColour by band.
        ASSERT_EQ(thumbnail.bands(), static_cast<int>(c.thumbnailColour.size()));
        for (int band = 0; band < thumbnail.bands(); ++band) {
            const double expected = c.thumbnailColour[static_cast<std::size_t>(band)];
            // The picture is one flat colour, so lowest and highest both equal to it mean every
            // pixel kept it, edges included.
            EXPECT_EQ(thumbnail.extract_band(band).min(), expected) << band;
            EXPECT_EQ(thumbnail.extract_band(band).max(), expected) << band;
        }
    }
}

TEST_F(ThumbnailsTest, APictureCarriesNoTextChunksOfItsOwnIntoItsThumbnail) {
    // A thumbnail saved as a picture: its own Thumb:: chunks name another file.
    const fs::path first = folder / "1.jpg";
    Save(first, TestPicture(5, ".jpg", 400, 300));
    const std::optional<fs::path> thumbnail = korvel::MakeThumbnail(first);
    ASSERT_TRUE(thumbnail);
    const fs::path second = folder / "2.png";
    // The copy carries a Thumb::URI that ends in "/1.jpg".
    fs::copy_file(*thumbnail, second);
    const std::optional<fs::path> made = korvel::MakeThumbnail(second);
    ASSERT_TRUE(made);
    const std::optional<PngFacts> png = ReadPng(*made);
    ASSERT_TRUE(png);
    // One entry, and it ends in "/2.png": the old key was dropped rather than kept beside the new
    // one.
    EXPECT_EQ(png->text.count("Thumb::URI"), 1u);
    EXPECT_TRUE(png->text.find("Thumb::URI")->second.ends_with("/2.png"));
    EXPECT_EQ(png->text.count("Thumb::MTime"), 1u);
}

TEST_F(ThumbnailsTest, AFreshThumbnailIsKeptAndAStaleOneMadeAgain) {
    const fs::path picture = folder / "1.jpg";
    Save(picture, TestPicture(6, ".jpg", 400, 300));
    // Thumb::MTime counts whole seconds, so two saves within one second would look alike. Setting
    // this one back 48 hours makes the later save differ for certain.
    fs::last_write_time(picture, fs::last_write_time(picture) - std::chrono::hours(48));
    korvel::WriteThumbnail(picture, vips::VImage());
    const fs::path thumbnail = korvel::ThumbnailPath(picture);
    ASSERT_TRUE(fs::exists(thumbnail));
    // A mark the lookup would lose by writing the thumbnail again.
    const auto marked = fs::last_write_time(thumbnail) - std::chrono::hours(1);
    fs::last_write_time(thumbnail, marked);

    EXPECT_EQ(korvel::FreshThumbnail(picture), thumbnail);
    EXPECT_EQ(korvel::ThumbnailFor(picture), thumbnail);
    // The mark is still there, so neither lookup wrote the file again.
    EXPECT_EQ(fs::last_write_time(thumbnail), marked);

    // The picture changed: its modification time no longer fits Thumb::MTime. Only ThumbnailFor makes it.
    Save(picture, TestPicture(7, ".jpg", 300, 400));
    // Asked before ThumbnailFor, which would make the thumbnail fresh and hide whether this call
    // tells a stale one.
    EXPECT_EQ(korvel::FreshThumbnail(picture), std::nullopt);
    EXPECT_EQ(fs::last_write_time(thumbnail), marked);
    EXPECT_EQ(korvel::ThumbnailFor(picture), thumbnail);
    const std::optional<PngFacts> png = ReadPng(thumbnail);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->text.find("Thumb::MTime")->second, Seconds(picture));
    // 300 x 400 comes down to 192 x 256, while the earlier 400 x 300 picture gave a width of 256.
    EXPECT_EQ(png->width, 192);

    // Gone, or not ours: made again too.
    fs::remove(thumbnail);
    EXPECT_EQ(korvel::ThumbnailFor(picture), thumbnail);
    EXPECT_TRUE(fs::exists(thumbnail));
    Save(thumbnail, "not a png");
    EXPECT_EQ(korvel::ThumbnailFor(picture), thumbnail);
    EXPECT_TRUE(ReadPng(thumbnail));
    // Each remake took the place of the last one, with no temporary file or failure marker beside
    // it.
    EXPECT_EQ(CacheFiles().size(), 1u);
}

TEST_F(ThumbnailsTest, WhatCannotBeThumbnailedLeavesNoThumbnailButAMarkerForAFile) {
    Save(folder / "page.jpg", "<html>not a picture</html>");
    Save(folder / "empty.png", "");
    // A folder with a picture's name; "missing.jpg" is never created at all.
    fs::create_directories(folder / "folder.jpg");
    for (const char* name : {"page.jpg", "empty.png", "folder.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(korvel::MakeThumbnail(folder / name));
        EXPECT_FALSE(korvel::ThumbnailFor(folder / name));
        // Returns nothing to check, so the absent thumbnail below is the evidence for this call.
        korvel::WriteThumbnail(folder / name, vips::VImage());
        EXPECT_FALSE(fs::exists(korvel::ThumbnailPath(folder / name)));
    }
    // Only the two files get a marker: a 1 x 1 PNG named as their thumbnail, with their URI and time.
    const fs::path fail = cache / "thumbnails" / "fail" / (std::string("korvel-") + korvel::kVersion);
    // The version is part of the folder name, so markers left by one version do not hold back
    // another.
    EXPECT_EQ(korvel::FailureFolder(), fail);
    std::vector<std::string> files = CacheFiles();
    std::sort(files.begin(), files.end());
    std::vector<std::string> markers;
    for (const char* name : {"page.jpg", "empty.png"}) {
        SCOPED_TRACE(name);
        const fs::path marker = fail / korvel::ThumbnailPath(folder / name).filename();
        markers.push_back(marker.lexically_relative(cache).string());
        const std::optional<PngFacts> png = ReadPng(marker);
        ASSERT_TRUE(png);
        EXPECT_EQ(png->width, 1);
        EXPECT_EQ(png->height, 1);
        EXPECT_EQ(png->text,
                  (std::multimap<std::string, std::string>{{"Thumb::URI", webutil::FileUri(folder / name)},
                                                           {"Thumb::MTime", Seconds(folder / name)}}));
        EXPECT_EQ(ModeOf(marker), 0600u);
        EXPECT_TRUE(korvel::FailedBefore(folder / name));
    }
    std::sort(markers.begin(), markers.end());
    // Equal lists mean that the folder and the missing name left no marker, and that no temporary
    // file stayed.
    EXPECT_EQ(files, markers);
    EXPECT_EQ(ModeOf(cache / "thumbnails" / "fail"), 0700u);
    EXPECT_EQ(ModeOf(fail), 0700u);

    // A cache that cannot hold the folder: the picture is fine, the thumbnail fails, nothing is left.
    fs::remove_all(cache);
    Save(folder / "1.jpg", TestPicture(8));
    Save(cache / "thumbnails", "a file where the folder should be");
    EXPECT_FALSE(korvel::MakeThumbnail(folder / "1.jpg"));
    EXPECT_FALSE(korvel::FailedBefore(folder / "1.jpg"));
    // The one file left is the obstacle itself.
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{"thumbnails"});
}

TEST_F(ThumbnailsTest, APictureThatFailedIsTriedAgainOnlyOnceItChanged) {
    const fs::path picture = folder / "1.jpg";
    Save(picture, "<html>a page where the picture should be</html>");
    // One fixed time, given to the picture again after later saves, so that a marker is matched or
    // missed on purpose.
    const auto failedAt = fs::last_write_time(picture) - std::chrono::hours(48);
    fs::last_write_time(picture, failedAt);
    EXPECT_FALSE(korvel::ThumbnailFor(picture));
    ASSERT_TRUE(korvel::FailedBefore(picture));

    // The picture is good now but keeps the time it failed at: the marker holds, nothing is tried.
    Save(picture, TestPicture(9, ".jpg", 400, 300));
    // Saving moved the time to now, which alone would have made the marker stale.
    fs::last_write_time(picture, failedAt);
    EXPECT_EQ(korvel::ThumbnailFor(picture), std::nullopt);
    EXPECT_FALSE(fs::exists(korvel::ThumbnailPath(picture)));

    // Changed: the marker no longer fits, the thumbnail is made and the marker goes.
    fs::last_write_time(picture, failedAt + std::chrono::hours(1));
    EXPECT_FALSE(korvel::FailedBefore(picture));
    EXPECT_EQ(korvel::ThumbnailFor(picture), korvel::ThumbnailPath(picture));
    // Exactly one file: the thumbnail is in and the marker is out.
    EXPECT_EQ(CacheFiles(),
              std::vector<std::string>{korvel::ThumbnailPath(picture).lexically_relative(cache).string()});

    // MakeThumbnail, which a saved picture calls, tries whatever a marker says.
    Save(picture, "broken again");
    fs::last_write_time(picture, failedAt);
    EXPECT_FALSE(korvel::MakeThumbnail(picture));
    Save(picture, TestPicture(10, ".jpg", 400, 300));
    // Back at the failed time once more, where a marker would keep ThumbnailFor from trying.
    fs::last_write_time(picture, failedAt);
    EXPECT_EQ(korvel::MakeThumbnail(picture), korvel::ThumbnailPath(picture));
    // The time still equals failedAt, so a marker left from the failure would still fit: false
    // means there is none.
    EXPECT_FALSE(korvel::FailedBefore(picture));
}

}  // namespace
