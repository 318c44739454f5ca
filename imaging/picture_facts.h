#pragma once

#include <cstdint>
#include <string>

namespace korvel {

// Pictures with more pixels than this are refused from their header, before any decoding.
inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

// What a whole, decodable picture file is.
struct PictureFacts {
    std::string type;       // "jpeg", "png", "gif", "webp", "bmp", "tiff", "avif", "heic", ...
    std::string extension;  // the file name's ending for that type: "jpg", "png", ...
    int width = 0;
    int height = 0;
    // Difference hash: the picture is divided into 9 x 8 blocks and made grey; bit 8 * r + c is set when
    // block (c, r) is brighter than block (c + 1, r). Near copies of one picture differ in a few bits.
    std::uint64_t dhash = 0;
};

}  // namespace korvel
