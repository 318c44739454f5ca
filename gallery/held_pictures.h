#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "results/preview_page.h"
#include "results/result_row.h"

namespace korvel {

// How a preview page learns which rows' pictures are already on this machine.
enum class WithThumbnails { kNo, kYes };

// What the keyword folder (folderName under root; empty for root itself) holds of each row's picture,
// one entry per row: the saved file the record names for the row's address, when it is still there, and
// with kYes its thumbnail, made when missing or stale for as long as a quarter of a second allows (a
// thumbnail not made is left empty). A record that is missing or cannot be used holds nothing; it is
// never created here.
std::vector<HeldPicture> FindHeldPictures(const std::filesystem::path& root, const std::string& folderName,
                                          std::span<const ResultRow> rows, WithThumbnails thumbnails);

}  // namespace korvel
