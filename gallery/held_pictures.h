#pragma once

#include <filesystem>
#include <vector>

#include "results/preview_page.h"

namespace korvel {

// How a preview page learns which rows' pictures are already on this machine.
enum class WithThumbnails { kNo, kYes };

// The pictures held of a list's rows, from the saved file of each (an empty path for a row whose picture
// is not held): with kYes each gets its thumbnail, made when missing or stale for as long as a quarter of
// a second allows (a thumbnail not made is left empty).
std::vector<HeldPicture> HeldPicturesOf(std::vector<std::filesystem::path> savedFiles,
                                        WithThumbnails thumbnails);

}  // namespace korvel
