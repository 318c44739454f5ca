// The picture check must take any body without a memory error, and what it accepts must be a picture
// within the limits it promises.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/picture_check.h"
#include "imaging/vips_global.h"

namespace {

// The process id keeps fuzzers running side by side off each other's file.
const std::filesystem::path& BodyFile() {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("korvel-fuzz-body-" + std::to_string(::getpid()) + ".part");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Static, so that libvips stays up for every input that follows.
    static const korvel::VipsGlobal vips("fuzz_picture_check");
    std::atexit([] { std::filesystem::remove(BodyFile()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        // Leaving the block closes the stream, so the whole body is written before CheckPicture
        // opens the file.
        std::ofstream body(BodyFile(), std::ios::binary | std::ios::trunc);
        body.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const korvel::PictureCheck check = korvel::CheckPicture(BodyFile());
    // Facts and kNone must come together: facts beside a problem, or neither facts nor a problem,
    // abort.
    if (check.facts.has_value() == (check.kind != korvel::PictureProblem::kNone)) {
        std::abort();
    }
    if (check.facts) {
        const auto& facts = *check.facts;
        // Widened before multiplying: 65536 x 65536 is 2^32, more than 32 bits hold.
        const auto pixels =
            static_cast<std::uint64_t>(facts.width) * static_cast<std::uint64_t>(facts.height);
        if (facts.width <= 0 || facts.height <= 0 || pixels > korvel::kMaxPicturePixels ||
            facts.type.empty() || facts.extension.empty() || size == 0) {
            std::abort();
        }
    }
    return 0;
}
