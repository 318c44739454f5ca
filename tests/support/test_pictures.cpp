/*
 * Makes encoded pictures in memory, so that the tests need no picture files. A seed drives a
 * random generator that fills a coarse colour grid, the grid is interpolated to the wanted size,
 * and libvips encodes the result. TestPicture keeps what it made in a map shared by the whole
 * process, while NearCopy draws and encodes afresh on each call. ClaimedSizePng goes another way
 * and joins PNG chunks by hand, because its header has to disagree with its data.
 */
#include "tests/support/test_pictures.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <tuple>
#include <vector>
#include <vips/vips8>

#include "imaging/vips_global.h"

namespace korvel::test {

namespace {

constexpr int kGridColumns = 6;
constexpr int kGridRows = 5;

vips::VImage Blobs(int seed, int width, int height, int noise) {
    // Constructed once, on the first call and before any libvips call below, even when several
    // threads arrive together; NearCopy gets here without holding TestPicture's lock.
    static const VipsGlobal vips("korvel-tests");
    // The factor is odd, so different seeds stay different after the multiplication wraps at 32
    // bits; seed 0 starts the generator at 1.
    std::mt19937 random(static_cast<std::uint32_t>(seed) * 2654435761u + 1);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<double> grid(kGridColumns * kGridRows * 3);
    for (double& value : grid) {
        value = level(random);
    }
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    // noise must not be negative, or the range would be upside down. With noise 0 nothing is drawn
    // from it.
    std::uniform_int_distribution<int> grain(-noise, noise);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bilinear between the grid's points.
            const double gx = static_cast<double>(x) * (kGridColumns - 1) / std::max(1, width - 1);
            // The divisor is at least 1, so a picture one pixel high or wide does not divide by
            // zero.
            const double gy = static_cast<double>(y) * (kGridRows - 1) / std::max(1, height - 1);
            // The last column lands exactly on the last grid point: at width 96, x = 95 gives gx =
            // 5. Capping x0 at 4 makes fx 1 and keeps x0 + 1 inside the grid.
            const int x0 = std::min(static_cast<int>(gx), kGridColumns - 2);
            const int y0 = std::min(static_cast<int>(gy), kGridRows - 2);
            const double fx = gx - x0;
            const double fy = gy - y0;
            for (int band = 0; band < 3; ++band) {
                auto at = [&](int cx, int cy) { return grid[(cy * kGridColumns + cx) * 3 + band]; };
                const double value = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                                     (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy +
                                     (noise > 0 ? grain(random) : 0);
                // Grain can push a value outside 0 to 255, and converting such a double to a byte
                // is undefined, so it is clamped first.
                pixels[(static_cast<std::size_t>(y) * width + x) * 3 + band] =
                    static_cast<unsigned char>(std::clamp(value, 0.0, 255.0));
            }
        }
    }
    // The copying variant is needed because pixels is freed when this function returns, while
    // libvips may read the image later.
    VipsImage* image =
        vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR);
    if (image == nullptr) {
        throw vips::VError();
    }
    // VImage takes over the reference, so there is no unref here.
    return vips::VImage(image);
}

std::string Encode(const vips::VImage& image, const std::string& suffix) {
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(suffix.c_str(), &buffer, &size);
    // libvips hands over a buffer from GLib's allocator; the guard frees it even if building the
    // string throws.
    const std::unique_ptr<void, decltype(&g_free)> owned(buffer, &g_free);
    return std::string(static_cast<const char*>(buffer), size);
}

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string BigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data) {
    // The length counts the data alone, while the checksum covers type and data but not the
    // length.
    return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

}  // namespace

std::string TestPicture(int seed, const std::string& suffix, int width, int height, int noise) {
    static std::mutex mutex;
    static std::map<std::tuple<int, std::string, int, int, int>, std::string> made;
    // Held while the picture is made too, so threads asking for the same one wait instead of
    // encoding it twice.
    const std::lock_guard lock(mutex);
    const auto key = std::make_tuple(seed, suffix, width, height, noise);
    if (const auto found = made.find(key); found != made.end()) {
        return found->second;
    }
    // The right side is evaluated before made[key] creates its entry, so an encoding that throws
    // leaves no empty picture in the map.
    return made[key] = Encode(Blobs(seed, width, height, noise), suffix == ".jpg" ? ".jpg[Q=90]" : suffix);
}

std::string NearCopy(int seed, int width, int height, double scale) {
    return Encode(Blobs(seed, width, height, 0).resize(scale), ".jpg[Q=60]");
}

std::string ClaimedSizePng(int width, int height) {
    std::string header =
        BigEndian(static_cast<std::uint32_t>(width)) + BigEndian(static_cast<std::uint32_t>(height));
    // Braces make a string of these five bytes, which with the two sizes gives the 13 bytes an
    // IHDR chunk holds.
    header += std::string{1, 0, 0, 0, 0};  // 1 bit grey, no interlacing
    // The explicit length keeps the two zero bytes; without it the string would end after three.
    // No IEND chunk follows.
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) +
           Chunk("IDAT", std::string("\x78\x9c\x63\x00\x00", 5));
}

}  // namespace korvel::test
