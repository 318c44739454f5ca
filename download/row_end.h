#pragma once

#include <filesystem>
#include <string>

#include "results/result_row.h"

namespace korvel {

// How one row's download ended, as one value made where the outcome is decided: what became of its
// picture, and the one text its row shows beside its status. The row's mark, the pass's counts and the
// line that groups the failures are all read from it.
struct RowEnd {
    enum class Kind {
        kSaved,
        kSavedCopy,      // the original could not be had; one of the service's copies was saved
        kFailed,         // not fetched, not a whole picture, or not placed
        kSameAddress,    // the folder holds a picture from this address; nothing was fetched
        kSameContent,    // the folder holds a picture with the same bytes
        kSimilar,        // the folder holds a picture that looks the same, and similar ones are skipped
        kHeldElsewhere,  // another folder of the collection holds the same bytes, and one copy is kept
        kTooSmall,       // smaller than asked for, by the service's figures or the picture's own
        kWrongType,      // not of a type asked for
        kOptedOut,       // its answer's X-Robots-Tag keeps it out of data sets
    };
    Kind kind;
    // What the row says beside its status: why it failed ("HTTP 404", "图片不完整"), where the bytes are
    // held ("已在 猫/12.jpg"), why it was left out ("640×480，小于 800×600", "X-Robots-Tag: noai"); empty
    // where the status says all.
    std::string reason{};
    std::filesystem::path saved{};  // kSaved and kSavedCopy: the file the picture went to

    // The status its row is marked with: "OK", "失败", "已有", "相似" or "不合条件".
    RowStatus status() const;
};

}  // namespace korvel
