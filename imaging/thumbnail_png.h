#pragma once

#include <string>
#include <vips/vips8>

#include "imaging/png_bytes.h"

namespace korvel {

// A thumbnail's pixels as PNG bytes (see PngBytes), with texts when given: at most 256 pixels high and
// never larger than the picture. These throw vips::VError when libvips cannot shrink the picture; the
// caller runs them through VipsErrors.

// The JPEG shrink-on-load factor a thumbnail is made from: the largest of 1, 2, 4 and 8 that leaves the
// picture's longer side at least a thumbnail's size.
int ThumbnailJpegShrink(int width, int height);

// The thumbnail of a decoded picture, its pixels in memory: ready for PngBytes on any thread.
vips::VImage ThumbnailImage(const vips::VImage& picture);

// The thumbnail of a decoded picture.
std::string ThumbnailPng(const vips::VImage& picture, const PngTexts& texts = {});

// The thumbnail of the picture source reads. libvips' thumbnail keeps a factor of two for its last resize,
// so it would decode a 3000-pixel JPEG at a quarter of its size; the JPEG loader's own shrink by
// ThumbnailJpegShrink decodes a quarter as many pixels, and the resize from there is still a reduction.
// Other types shrink as libvips' thumbnail sees fit.
std::string ThumbnailPngOf(const vips::VSource& source, const PngTexts& texts = {});

}  // namespace korvel
