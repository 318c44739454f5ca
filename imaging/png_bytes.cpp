#include "imaging/png_bytes.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

namespace korvel {

namespace {

// libpng's own handlers would print to standard error; a failure returns through the caller's setjmp.
void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void Warn(png_structp, png_const_charp) {}

// libpng's write or read state, destroyed when it goes.
enum class PngDirection { kWrite, kRead };

template <PngDirection direction>
class PngState {
  public:
    PngState()
        : png_(direction == PngDirection::kWrite
                   ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &Fail, &Warn)
                   : png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &Fail, &Warn)),
          info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}
    ~PngState() {
        if constexpr (direction == PngDirection::kWrite) {
            png_destroy_write_struct(&png_, &info_);
        } else {
            png_destroy_read_struct(&png_, &info_, nullptr);
        }
    }
    PngState(const PngState&) = delete;
    PngState& operator=(const PngState&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

  private:
    png_structp png_;
    png_infop info_;
};

using PngWriter = PngState<PngDirection::kWrite>;
using PngReader = PngState<PngDirection::kRead>;

void AppendBytes(png_structp png, png_bytep data, std::size_t size) {
    bool failed = false;
    try {
        static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) {
        png_error(png, "out of memory");
    }
}

void Flush(png_structp) {}

// The pixels of an image, 8 bits a sample, rows one after another.
struct Pixels {
    const unsigned char* data;
    png_uint_32 width;
    png_uint_32 height;
    int bands;
};

// The rows as one PNG into out; false on any libpng failure. Nothing here has a destructor to run, as
// a failure leaves through longjmp; texts points into strings the caller keeps.
bool Encode(const PngWriter& writer, std::string* out, const Pixels& pixels, std::vector<png_text>* texts) {
    png_structp png = writer.png();
    png_infop info = writer.info();
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                    PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_write_fn(png, out, &AppendBytes, &Flush);
    png_set_IHDR(png, info, pixels.width, pixels.height, 8, kColourTypes[pixels.bands - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!texts->empty()) {
        png_set_text(png, info, texts->data(), static_cast<int>(texts->size()));
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_compression_strategy(png, Z_HUFFMAN_ONLY);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(pixels.width) * pixels.bands;
    for (png_uint_32 y = 0; y < pixels.height; ++y) {
        png_write_row(png, pixels.data + y * stride);
    }
    png_write_end(png, nullptr);
    return true;
}

// The pixels as PNG bytes with texts; nothing on any libpng failure.
std::optional<std::string> EncodeWithTexts(const Pixels& pixels, const PngTexts& texts) {
    std::vector<png_text> chunks;
    std::vector<std::string> keys;  // libpng takes writable keys
    keys.reserve(texts.size());
    for (const auto& [key, text] : texts) {
        keys.push_back(key);
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = keys.back().data();
        chunk.text = const_cast<char*>(text.c_str());
        chunk.text_length = text.size();
        chunks.push_back(chunk);
    }
    const PngWriter writer;
    std::string png;
    // Huffman coding alone never grows the rows by much, so the bytes are seldom moved as they grow.
    png.reserve(static_cast<std::size_t>(pixels.width) * pixels.height * pixels.bands * 9 / 8 + 1024);
    if (writer.info() == nullptr || !Encode(writer, &png, pixels, &chunks)) {
        return std::nullopt;
    }
    return png;
}

// Reads the chunks before the picture data into texts; false on any libpng failure.
bool ReadTexts(const PngReader& reader, std::FILE* file, PngTexts* texts) {
    png_structp png = reader.png();
    png_infop info = reader.info();
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_textp found = nullptr;
    const int count = png_get_text(png, info, &found, nullptr);
    for (int i = 0; i < count; ++i) {
        texts->emplace_back(found[i].key, std::string(found[i].text, found[i].text_length));
    }
    return true;
}

}  // namespace

std::string PngBytes(const vips::VImage& image, const PngTexts& texts) {
    vips::VImage samples = image;
    if (samples.format() != VIPS_FORMAT_UCHAR) {
        samples = samples.cast(VIPS_FORMAT_UCHAR);
    }
    if (samples.bands() > 4) {
        samples = samples.extract_band(0, vips::VImage::option()->set("n", 4));
    }
    // A picture already in memory is used where it stands.
    const vips::VImage pixels = samples.copy_memory();
    std::optional<std::string> png = EncodeWithTexts(
        {static_cast<const unsigned char*>(pixels.data()), static_cast<png_uint_32>(pixels.width()),
         static_cast<png_uint_32>(pixels.height()), pixels.bands()},
        texts);
    if (!png) {
        throw vips::VError("the thumbnail could not be written as PNG");
    }
    return std::move(*png);
}

PngTexts ReadPngTexts(const std::filesystem::path& file) {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> in(std::fopen(file.c_str(), "rbe"),
                                                                &std::fclose);
    PngTexts texts;
    const PngReader reader;
    if (in == nullptr || reader.info() == nullptr || !ReadTexts(reader, in.get(), &texts)) {
        return {};
    }
    return texts;
}

}  // namespace korvel
