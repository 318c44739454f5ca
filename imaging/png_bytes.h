#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <vips/vips8>

namespace korvel {

// Text chunks of a PNG, key and text, in their order.
using PngTexts = std::vector<std::pair<std::string, std::string>>;

// The image as PNG bytes, 8 bits a sample (libvips' thumbnails are; any other format is cast), one to
// four bands, with texts as uncompressed tEXt chunks before the picture data, where readers such as
// GLib's look for a thumbnail's keys, and no other metadata. Each row is Paeth-filtered and only
// Huffman-coded, which for a photograph's thumbnail is as small as zlib's searching levels and several
// times faster. Throws vips::VError when libvips or libpng fails.
std::string PngBytes(const vips::VImage& image, const PngTexts& texts = {});

// The tEXt chunks before the picture data of a PNG file; none when it is missing or no PNG.
PngTexts ReadPngTexts(const std::filesystem::path& file);

}  // namespace korvel
