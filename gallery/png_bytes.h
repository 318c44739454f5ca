#pragma once

#include <string>
#include <vips/vips8>

namespace korvel {

// The image as PNG bytes without any metadata, 8 bits a sample (libvips' thumbnails are; any other
// format is cast), one to four bands. Each row is Paeth-filtered and only Huffman-coded, which
// for a photograph's thumbnail is as small as zlib's searching levels and several times faster.
// Throws vips::VError when libvips or libpng fails.
std::string PngBytes(const vips::VImage& image);

}  // namespace korvel
