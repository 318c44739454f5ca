#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "download/download_record.h"
#include "download/picture_folder.h"
#include "results/window_port.h"

namespace korvel {

// Pictures within this many bits (of 64) of a held one count as similar.
inline constexpr int kMaxSimilarBits = 10;

// What became of one row's picture.
enum class IntakeResult {
    kSaved,
    kSavedCopy,    // the original could not be had; one of the service's copies was saved
    kFailed,       // not fetched, not a whole picture, or not placed
    kSameAddress,  // the folder holds a picture from this address; nothing was fetched
    kSameContent,  // the folder holds a picture with the same bytes
    kSimilar,      // the folder holds a picture that looks the same, and similar ones are skipped
};

// Takes the pictures of one download pass into one keyword folder: checks each body, names it after its
// type, never replaces a file, and keeps the record under the download root. When the record cannot be
// used, says so once through the log and goes on without skipping anything. Used from one thread.
class PictureIntake {
  public:
    using Log = std::function<void(const std::string& line)>;
    // What fetching an address came to.
    enum class Fetched {
        kWhole,        // the whole body arrived with a success
        kUnavailable,  // the server will not give it: a 4xx reply other than 429
        kFailed,       // anything else, passing trouble that outlasted its retries included
    };
    // Fetches an address into a file, with the page it stands on as Referer (none when empty).
    using Fetch = std::function<Fetched(const std::string& address, const std::string& referer,
                                        const std::filesystem::path& file)>;

    // Opens the record root/korvel.db, removes stale temporary files from the folder and reconciles the
    // record with it. folderName is the folder's name under root, empty for root itself.
    PictureIntake(const std::filesystem::path& root, std::string folderName,
                  const std::filesystem::path& folder, bool skipSimilar, Log log);

    // True when the record says the folder holds a picture from this address.
    bool HoldsAddress(const std::string& address);

    // Fetches the row's address (already unescaped) into a staging file and, when it is a new picture,
    // moves it into place as number.<ext> (or the next free number) and records it. When the original
    // cannot be had (unavailable, or not a whole picture), the service's copies of it are tried in turn,
    // largest first, each once.
    IntakeResult Take(const ResultRow& row, const std::string& address, int number, const Fetch& fetch);

    // Closes the record: a worker that parks after its pass then holds no file open.
    void CloseRecord() { record_.reset(); }

    // The line that says the record cannot be used.
    static std::string UnusableLine(const std::string& reason);

  private:
    // Runs a record call; a failure makes the record unusable for the rest of the pass and gives fallback.
    template <typename Call>
    auto Ask(Call call, decltype(call(std::declval<DownloadRecord&>())) fallback);
    void GiveUpRecord(const std::string& reason);

    std::string folderName_;
    PictureFolder folder_;
    bool skipSimilar_;
    Log log_;
    std::optional<DownloadRecord> record_;
};

}  // namespace korvel
