#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vips/vips8>

#include "imaging/picture_facts.h"

namespace korvel {

// Why a file is not a picture that is kept.
enum class PictureProblem {
    kNone,
    kNotPicture,  // libvips knows no picture type in it, or a type that is not kept
    kTooLarge,    // over kMaxPicturePixels
    kDamaged,     // a picture type that cannot be decoded whole: truncated or damaged
};

// The outcome of a check: the facts of a picture, or why the file is not one.
struct PictureCheck {
    std::optional<PictureFacts> facts{};
    PictureProblem kind = PictureProblem::kNone;
    std::uint64_t pixels = 0;  // of a picture refused as too large
    // The picture's thumbnail in memory (ThumbnailImage), when it was asked for and the check decoded a
    // JPEG at the size a thumbnail is made from; a null image otherwise.
    vips::VImage thumbnail{};
};

// Identifies the file by its content (never by its name) and decodes it whole: JPEGs are shrunk while
// they load, every other type streams through at its full size. Refuses a file libvips cannot read, a
// truncated or damaged one, a type that is not a picture (documents, drawings, data) and a picture over
// kMaxPicturePixels. A refusal gives its kind, not libvips's text (see VipsErrors), so a failed decoding
// is not run again. Safe to call from several threads at once; starts libvips when nothing has.
// withThumbnail asks for the thumbnail too where it comes from the same decoding: a large JPEG, which
// would otherwise be decoded twice. A thumbnail that cannot be made leaves it null and the check as it is.
PictureCheck CheckPicture(const std::filesystem::path& file, bool withThumbnail = false);

// Number of bits in which two difference hashes differ.
int HashDistance(std::uint64_t a, std::uint64_t b);

}  // namespace korvel
