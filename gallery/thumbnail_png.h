#pragma once

#include <string>
#include <vips/vips8>

namespace korvel {

// The JPEG shrink-on-load factor a thumbnail is made from: the largest of 1, 2, 4 and 8 that leaves the
// picture's longer side at least a thumbnail's size.
int ThumbnailJpegShrink(int width, int height);

// A decoded picture made a thumbnail, as PNG bytes without the keys that name its saved file (see
// WriteThumbnail). Throws vips::VError when libvips cannot shrink it.
std::string ThumbnailPng(const vips::VImage& picture);

}  // namespace korvel
