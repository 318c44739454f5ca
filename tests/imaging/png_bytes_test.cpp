/*
 * Sends small images through PngBytes, saves the bytes to scratch files, and reads the texts back
 * with ReadPngTexts and the pixels back with libvips. Files that are no PNG, or not there, must
 * give an empty list.
 */
#include "imaging/png_bytes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "imaging/vips_global.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using korvel::PngTexts;

const korvel::VipsGlobal kVips;

// Gives the path back so that saving can stand inside the call that reads; the stream is closed
// before the return.
fs::path Save(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// Texts written by PngBytes are read back, in order and byte for byte, beside the pixels.
TEST(PngBytesTest, TextsWrittenAreReadBack) {
    korvel::test::ScratchDirectory scratch;
    const PngTexts texts = {{"Thumb::URI", "file:///home/u/%E7%8C%AB/1.jpg"}, {"Thumb::MTime", "1700000000"}};
    for (const int bands : {1, 2, 3, 4}) {
        SCOPED_TRACE(bands);
        // Adding a number turns the pixels into floats, so they are cast back to 8 bits. The value
        // is 40, 80, 120 or 160 by the band count.
        const vips::VImage image =
            (vips::VImage::black(5, 3, vips::VImage::option()->set("bands", bands)) + 40 * bands)
                .cast(VIPS_FORMAT_UCHAR);
        const std::string plain = korvel::PngBytes(image);
        EXPECT_TRUE(korvel::ReadPngTexts(Save(scratch.path() / "plain.png", plain)).empty());

        const std::string written = korvel::PngBytes(image, texts);
        EXPECT_EQ(korvel::ReadPngTexts(Save(scratch.path() / "written.png", written)), texts);

        // The image refers to the buffer without copying it, so written must outlive back.
        const vips::VImage back = vips::VImage::new_from_buffer(written.data(), written.size(), "");
        EXPECT_EQ(back.width(), 5);
        EXPECT_EQ(back.height(), 3);
        EXPECT_EQ(back.bands(), bands);
        EXPECT_EQ(back.max(), 40.0 * bands);
    }
}

TEST(PngBytesTest, WhatIsNoPngHasNoTexts) {
    korvel::test::ScratchDirectory scratch;
    EXPECT_TRUE(korvel::ReadPngTexts(Save(scratch.path() / "text.png", "not a png")).empty());
    EXPECT_TRUE(korvel::ReadPngTexts(scratch.path() / "missing.png").empty());
}

}  // namespace
