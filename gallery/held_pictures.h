#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "results/preview_page.h"

namespace korvel {

// How a preview page learns which rows' pictures are already on this machine.
enum class WithThumbnails { kNo, kYes };

// The pictures held of a list's rows, from the saved file of each (an empty path for a row whose picture
// is not held): with kYes each gets its thumbnail when a fresh one is there. Makes nothing, so it takes no
// longer than reading the thumbnails' keys: a missing or stale thumbnail is left empty.
std::vector<HeldPicture> HeldPicturesOf(std::vector<std::filesystem::path> savedFiles,
                                        WithThumbnails thumbnails);

// The saved files among held that have no thumbnail: those a ThumbnailMaker is to make.
std::vector<std::filesystem::path> WithoutThumbnails(std::span<const HeldPicture> held);

}  // namespace korvel
