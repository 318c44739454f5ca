#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_record.h"

namespace korvel {

// A picture's caption: its title from the service as plain text on one line (tags removed, character
// references decoded, every run of white space one space), or the keyword where that leaves nothing.
std::string CaptionText(std::string_view title, std::string_view keyword);

// The caption file beside a picture: its name with ".txt" for its extension ("12.jpg" gives "12.txt").
std::string CaptionFileName(const std::string& pictureFile);

// What WriteCaptions did.
struct CaptionCounts {
    int written = 0;
    int kept = 0;     // caption files Korvel did not write, or that were changed since: left as they are
    int removed = 0;  // Korvel's own captions of pictures no longer there
};

// Writes each picture's caption beside it in dir, each file in one step. A caption file already there is
// replaced only when the record says Korvel wrote it and it still holds what Korvel wrote; any other (the
// user's own, or one the user changed) is left as it stands. Korvel's own caption of a picture the folder
// no longer holds is removed. The record learns of each caption written, also as a file that is no picture,
// so that reconciling does not check it. Where two pictures share a caption name, the first in file order
// has it. Throws RecordError or webutil::FileError.
CaptionCounts WriteCaptions(DownloadRecord& record, const std::filesystem::path& dir,
                            const std::string& folderName, std::vector<RecordedPicture> pictures,
                            std::string_view keyword);

}  // namespace korvel
