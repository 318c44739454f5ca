#pragma once

#include <string>

namespace korvel::test {

// Encoded pictures made for tests, the same bytes on every call. Each seed gives a different picture:
// soft changes of colour, so that a smaller copy still looks the same; noise adds grain of that strength
// (0-127), which makes the file larger. suffix names the type: ".jpg", ".png", ".gif", ".webp", ".bmp",
// ".tif". Starts libvips itself when needed.
std::string TestPicture(int seed, const std::string& suffix = ".jpg", int width = 96, int height = 64,
                        int noise = 0);

// TestPicture(seed, ".jpg", width, height) scaled by scale and saved again as a JPEG of lower quality.
std::string NearCopy(int seed, int width, int height, double scale);

// A PNG whose header claims width x height pixels, followed by a few bytes of data: a "pixel bomb" that
// only a decoder that trusts the header would try to unpack.
std::string ClaimedSizePng(int width, int height);

}  // namespace korvel::test
