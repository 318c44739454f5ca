#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "download/download_record.h"
#include "download/picture_folder.h"

namespace korvel {

// What reconciling changed.
struct ReconcileCounts {
    int dropped = 0;      // rows whose file was gone
    int recorded = 0;     // pictures found in the folder without a row
    int rejected = 0;     // files newly found not to be pictures
    int goneFolders = 0;  // other folders under the download root that are gone, their rows dropped
    int pruned = 0;       // the pictures' rows they had
    bool stopped = false;
};

// A file as it stands now (its size and modification time), as the record remembers one that is no
// picture; nothing when it cannot be read.
std::optional<RejectedFile> FileStanding(const std::filesystem::path& dir, const std::string& name);

// Called after each file reconciling checks: how many are checked, of how many.
using ReconcileProgress = std::function<void(std::size_t checked, std::size_t toCheck)>;

// Brings the record of a folder in line with the folder itself: a row whose file is gone is dropped, so
// a picture the user deleted is fetched again; a picture file without a row (the program ended between
// moving it into place and recording it, or the user put it there) is checked, hashed and recorded
// without an address. Files that are not pictures are left alone and remembered as they stand (name, size,
// modification time), so they are not checked again until they change. The checks come first and the
// record changes after them in one transaction, so the record is held for writing only briefly. In the
// same transaction the rows of every other folder that is no longer under the download root (the folder
// holding the record) are dropped, so the record lists only pictures some folder holds; a folder that is
// there keeps its rows, the root itself (folder name empty) always, and one that cannot be looked at too.
// A stop request ends the checks at the next file; what was checked until then is recorded, and the gone
// folders are pruned all the same. Throws RecordError.
ReconcileCounts ReconcileFolder(DownloadRecord& record, const std::string& folderName,
                                const PictureFolder& folder, std::stop_token stop = {},
                                const ReconcileProgress& progress = {});

}  // namespace korvel
