#include "imaging/picture_check.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <vips/vips8>

#include "imaging/thumbnail_png.h"
#include "imaging/vips_errors.h"

namespace korvel {

namespace {

constexpr int kHashColumns = 9;
constexpr int kHashRows = 8;

struct KnownType {
    std::string_view loader;
    std::string_view type;
    std::string_view extension;
};

// The loaders whose files are pictures. BMP and a few rarer types come through ImageMagick, whose
// loader reads many more formats: of those, only BMP is taken (by its signature, below).
constexpr KnownType kKnownTypes[] = {
    {"jpegload", "jpeg", "jpg"},  {"pngload", "png", "png"},    {"gifload", "gif", "gif"},
    {"webpload", "webp", "webp"}, {"tiffload", "tiff", "tiff"}, {"jp2kload", "jp2", "jp2"},
    {"jxlload", "jxl", "jxl"},    {"heifload", "heic", "heic"},
};

std::string FirstBytes(const std::filesystem::path& file, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The loader libvips picks from the file's content (its name ends in no known suffix), as its nickname
// ("jpegload"); empty when none reads it.
std::string LoaderOf(const std::filesystem::path& file) {
    const char* loader = vips_foreign_find_load(file.c_str());
    const char* nickname = loader == nullptr ? nullptr : vips_nickname_find(g_type_from_name(loader));
    return nickname == nullptr ? std::string() : std::string(nickname);
}

// The type and extension of a picture read by loader, or nothing for a file that is not a picture. Known
// before the file is opened, so no other loader reads even its header.
std::optional<std::pair<std::string, std::string>> TypeOf(const std::string& loader,
                                                          const std::filesystem::path& file) {
    if (loader == "magickload") {
        if (FirstBytes(file, 2) == "BM") {
            return std::pair<std::string, std::string>("bmp", "bmp");
        }
        return std::nullopt;
    }
    for (const KnownType& known : kKnownTypes) {
        if (known.loader == loader) {
            return std::pair<std::string, std::string>(known.type, known.extension);
        }
    }
    return std::nullopt;
}

// The largest JPEG shrink-on-load factor that still leaves twice the hash's grid to average.
int JpegShrink(int width, int height) {
    int shrink = 8;
    while (shrink > 1 && (width / shrink < 2 * kHashColumns || height / shrink < 2 * kHashRows)) {
        shrink /= 2;
    }
    return shrink;
}

// The picture in grey, averaged over cells of cellWidth x cellHeight pixels; the last cells of a row or
// column hold what is left over. Every line is read on the way: a decoder notices damage near the end
// only when it gets there, so those partial cells are kept rather than cut.
struct Grid {
    int pictureWidth = 0;
    int pictureHeight = 0;
    int cellWidth = 1;
    int cellHeight = 1;
    int width = 0;
    int height = 0;
    std::vector<double> cells{};
};

Grid SmallGreyGrid(const vips::VImage& whole) {
    Grid grid{.pictureWidth = whole.width(),
              .pictureHeight = whole.height(),
              .cellWidth = std::max(1, whole.width() / kHashColumns),
              .cellHeight = std::max(1, whole.height() / kHashRows)};
    // Averaged in floating point: cells rounded to whole levels would tie where the picture is flat.
    vips::VImage small =
        whole.cast(VIPS_FORMAT_FLOAT)
            .shrink(grid.cellWidth, grid.cellHeight, vips::VImage::option()->set("ceil", true));
    if (small.has_alpha()) {
        small = small.flatten(vips::VImage::option()->set("background", std::vector<double>{255.0}));
    }
    if (small.bands() >= 3) {
        small = small.colourspace(VIPS_INTERPRETATION_B_W);
    }
    small = small[0].cast(VIPS_FORMAT_DOUBLE);
    std::size_t size = 0;
    const std::unique_ptr<void, decltype(&g_free)> memory(small.write_to_memory(&size), &g_free);
    grid.width = small.width();
    grid.height = small.height();
    if (memory == nullptr || size != sizeof(double) * static_cast<std::size_t>(grid.width) * grid.height) {
        throw vips::VError("the picture could not be averaged");
    }
    const auto* values = static_cast<const double*>(memory.get());
    grid.cells.assign(values, values + size / sizeof(double));
    return grid;
}

// How much of each of `parts` equal parts of a span of `length` pixels each of `cells` cells of `cellSize`
// pixels (the last one cut at the end of the span) covers, as shares of the part.
std::vector<std::vector<double>> Coverage(int length, int cellSize, int cells, int parts) {
    std::vector<std::vector<double>> weights(static_cast<std::size_t>(parts),
                                             std::vector<double>(cells, 0.0));
    const double partSize = static_cast<double>(length) / parts;
    for (int part = 0; part < parts; ++part) {
        const double begin = part * partSize;
        const double end = begin + partSize;
        for (int cell = 0; cell < cells; ++cell) {
            const double cellBegin = static_cast<double>(cell) * cellSize;
            const double cellEnd = std::min<double>(cellBegin + cellSize, length);
            const double overlap = std::min(end, cellEnd) - std::max(begin, cellBegin);
            if (overlap > 0) {
                weights[part][cell] = overlap / partSize;
            }
        }
    }
    return weights;
}

std::uint64_t DifferenceHash(const Grid& grid) {
    const auto across = Coverage(grid.pictureWidth, grid.cellWidth, grid.width, kHashColumns);
    const auto down = Coverage(grid.pictureHeight, grid.cellHeight, grid.height, kHashRows);
    double blocks[kHashRows][kHashColumns] = {};
    for (int r = 0; r < kHashRows; ++r) {
        for (int c = 0; c < kHashColumns; ++c) {
            for (int y = 0; y < grid.height; ++y) {
                for (int x = 0; x < grid.width; ++x) {
                    blocks[r][c] += down[r][y] * across[c][x] * grid.cells[y * grid.width + x];
                }
            }
        }
    }
    std::uint64_t hash = 0;
    for (int r = 0; r < kHashRows; ++r) {
        for (int c = 0; c + 1 < kHashColumns; ++c) {
            if (blocks[r][c] > blocks[r][c + 1]) {
                hash |= std::uint64_t{1} << (r * (kHashColumns - 1) + c);
            }
        }
    }
    return hash;
}

PictureCheck Refuse(PictureProblem kind, std::uint64_t pixels = 0) {
    return {.kind = kind, .pixels = pixels};
}

// The thumbnail of a decoded picture; a null image when libvips cannot make it, which leaves its making
// to the saved file.
vips::VImage ThumbnailOf(const vips::VImage& picture) {
    try {
        return ThumbnailImage(picture);
    } catch (const vips::VError&) {
        return {};
    }
}

PictureCheck CheckOnce(const std::filesystem::path& file, bool withThumbnail) {
    const std::string loader = LoaderOf(file);
    if (loader.empty()) {
        return Refuse(PictureProblem::kNotPicture);
    }
    auto type = TypeOf(loader, file);
    if (!type) {
        return Refuse(PictureProblem::kNotPicture);
    }
    try {
        // Opening reads the header only.
        const vips::VImage header = vips::VImage::new_from_file(
            file.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        if (loader == "heifload" && header.get_typeof("heif-compression") != 0 &&
            std::string_view(header.get_string("heif-compression")) == "av1") {
            type = std::pair<std::string, std::string>("avif", "avif");
        }
        const auto pixels =
            static_cast<std::uint64_t>(header.width()) * static_cast<std::uint64_t>(header.height());
        if (pixels > kMaxPicturePixels) {
            return Refuse(PictureProblem::kTooLarge, pixels);
        }
        // Any damage the decoder notices, a truncated body included, fails the check.
        auto* options = vips::VImage::option()
                            ->set("access", VIPS_ACCESS_SEQUENTIAL)
                            ->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
        const int shrink = loader == "jpegload" ? JpegShrink(header.width(), header.height()) : 1;
        if (shrink > 1) {
            options->set("shrink", shrink);
        }
        vips::VImage whole = vips::VImage::new_from_file(file.c_str(), options);
        vips::VImage thumbnail;
        if (withThumbnail && shrink > 1 && shrink == ThumbnailJpegShrink(header.width(), header.height())) {
            // Decoded once into memory, the picture gives both its hash and its thumbnail.
            whole = whole.copy_memory();
            thumbnail = ThumbnailOf(whole);
        }
        PictureFacts facts{type->first, type->second, header.width(), header.height(),
                           DifferenceHash(SmallGreyGrid(whole))};
        return {.facts = std::move(facts), .thumbnail = std::move(thumbnail)};
    } catch (const vips::VError&) {
        return Refuse(PictureProblem::kDamaged);
    }
}

}  // namespace

PictureCheck CheckPicture(const std::filesystem::path& file, bool withThumbnail) {
    PictureCheck check;
    VipsErrors::SideBySide([&] { check = CheckOnce(file, withThumbnail); });
    return check;
}

int HashDistance(std::uint64_t a, std::uint64_t b) {
    return std::popcount(a ^ b);
}

}  // namespace korvel
