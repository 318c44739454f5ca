#pragma once

#include <string>

#include "download/download_record.h"
#include "download/picture_folder.h"

namespace korvel {

// What reconciling changed.
struct ReconcileCounts {
    int dropped = 0;   // rows whose file was gone
    int recorded = 0;  // pictures found in the folder without a row
};

// Brings the record of a folder in line with the folder itself: a row whose file is gone is dropped, so
// a picture the user deleted is fetched again; a picture file without a row (the program ended between
// moving it into place and recording it, or the user put it there) is checked, hashed and recorded
// without an address. Files that are not pictures are left alone and not recorded. Throws RecordError.
ReconcileCounts ReconcileFolder(DownloadRecord& record, const std::string& folderName,
                                const PictureFolder& folder);

}  // namespace korvel
