#include "download/png_bytes.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>

namespace korvel {

namespace {

// libpng's write state, destroyed when it goes.
class PngWriter {
  public:
    PngWriter()
        : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &Fail, &Warn)),
          info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

  private:
    // libpng's own handler would print to standard error; a failure returns through the setjmp in Encode.
    static void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    static void Warn(png_structp, png_const_charp) {}

    png_structp png_;
    png_infop info_;
};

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

// The rows as one PNG into out; false on any libpng failure. Nothing here has a destructor to run, as
// a failure leaves through longjmp.
bool Encode(const PngWriter& writer, std::string* out, const unsigned char* pixels, png_uint_32 width,
            png_uint_32 height, int bands) {
    png_structp png = writer.png();
    png_infop info = writer.info();
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                    PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_write_fn(png, out, &AppendBytes, &Flush);
    png_set_IHDR(png, info, width, height, 8, kColourTypes[bands - 1], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_compression_strategy(png, Z_HUFFMAN_ONLY);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * bands;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_write_row(png, pixels + y * stride);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string PngBytes(const vips::VImage& image) {
    vips::VImage samples = image;
    if (samples.format() != VIPS_FORMAT_UCHAR) {
        samples = samples.cast(VIPS_FORMAT_UCHAR);
    }
    if (samples.bands() > 4) {
        samples = samples.extract_band(0, vips::VImage::option()->set("n", 4));
    }
    // A picture already in memory is used where it stands.
    const vips::VImage pixels = samples.copy_memory();
    const PngWriter writer;
    std::string png;
    // Huffman coding alone never grows the rows by much, so the bytes are seldom moved as they grow.
    png.reserve(VIPS_IMAGE_SIZEOF_IMAGE(pixels.get_image()) * 9 / 8 + 1024);
    if (writer.info() == nullptr || !Encode(writer, &png, static_cast<const unsigned char*>(pixels.data()),
                                            static_cast<png_uint_32>(pixels.width()),
                                            static_cast<png_uint_32>(pixels.height()), pixels.bands())) {
        throw vips::VError("the thumbnail could not be written as PNG");
    }
    return png;
}

}  // namespace korvel
