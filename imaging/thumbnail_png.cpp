/*
 * Shrinks a picture to fit a box of 256 by 256 pixels, keeping its proportions, from decoded
 * pixels or straight from a source. The source path reads the header first, because a JPEG can be
 * decoded at a reduced size before the final resize.
 */
#include "imaging/thumbnail_png.h"

#include <algorithm>
#include <string_view>

namespace korvel {

namespace {

constexpr int kLargeSize = 256;

// The libvips call that takes these options also frees them, so each call needs a fresh set.
vips::VOption* Fit() {
    // Never larger than the picture itself.
    return vips::VImage::option()->set("height", kLargeSize)->set("size", VIPS_SIZE_DOWN);
}

vips::VOption* Sequential() {
    return vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
}

}  // namespace

int ThumbnailJpegShrink(int width, int height) {
    const int longest = std::max(width, height);
    int shrink = 1;
    // A longest side of 1000 gives 2, since 1000 / 4 is 250, below 256; 3000 gives 8, leaving 375.
    while (shrink < 8 && longest / (shrink * 2) >= kLargeSize) {
        shrink *= 2;
    }
    return shrink;
}

vips::VImage ThumbnailImage(const vips::VImage& picture) {
    // libvips computes pixels on demand; copy_memory runs the pipeline here, so a decoding error
    // surfaces in this call.
    return picture.thumbnail_image(kLargeSize, Fit()).copy_memory();
}

std::string ThumbnailPng(const vips::VImage& picture, const PngTexts& texts) {
    return PngBytes(picture.thumbnail_image(kLargeSize, Fit()), texts);
}

std::string ThumbnailPngOf(const vips::VSource& source, const PngTexts& texts) {
    const vips::VImage header = vips::VImage::new_from_source(source, "", Sequential());
    // libvips keeps the loader's name as a reference-counted string, which get_string also reads.
    if (header.get_typeof(VIPS_META_LOADER) != 0 &&
        std::string_view(header.get_string(VIPS_META_LOADER)) == "jpegload_source") {
        const int shrink = ThumbnailJpegShrink(header.width(), header.height());
        return ThumbnailPng(vips::VImage::new_from_source(source, "", Sequential()->set("shrink", shrink)),
                            texts);
    }
    return PngBytes(vips::VImage::thumbnail_source(source, kLargeSize, Fit()), texts);
}

}  // namespace korvel
