#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "download/download_record.h"
#include "download/file_digest.h"
#include "download/picture_folder.h"
#include "download/row_end.h"
#include "imaging/picture_check.h"
#include "results/result_row.h"

namespace korvel {

// Pictures within this many bits (of 64) of a held one count as similar.
inline constexpr int kMaxSimilarBits = 10;

// A fetched body after its check: the picture's facts and digest, or why it is not a picture to keep.
struct CheckedBody {
    std::optional<PictureFacts> facts{};
    std::optional<FileDigest> digest{};
    std::string failure{};     // why, in its row's words, when facts or digest is missing
    vips::VImage thumbnail{};  // made by the check when it could (see CheckPicture)
};

// Takes the pictures of one download pass into one keyword folder: names each after its type, never
// replaces a file, and keeps the record under the download root, committing what it records in groups.
// When the record cannot be used, says so once through the log and goes on without skipping anything.
// Used from one thread, the pass's, which alone owns the record and the folder: deciding whether a picture
// is new and placing it is one step there, so twins checked at once end as one file. Only Check, which
// holds neither, runs on the check threads.
class PictureIntake {
  public:
    using Log = std::function<void(const std::string& line)>;
    // How far reconciling the folder has come: files checked of those to check.
    using Progress = std::function<void(std::size_t checked, std::size_t toCheck)>;

    // Opens the record root/korvel.db, removes stale temporary files from the folder and reconciles the
    // record with it, telling progress as it goes; a stop request cuts reconciling short. folderName is
    // the folder's name under root, empty for root itself.
    // With oncePerCollection, bytes that another folder of the root holds are not saved again here.
    PictureIntake(const std::filesystem::path& root, std::string folderName,
                  const std::filesystem::path& folder, bool skipSimilar, bool oncePerCollection, Log log,
                  std::stop_token stop = {}, const Progress& progress = {});
    // Commits what is recorded and not yet committed.
    ~PictureIntake();
    PictureIntake(const PictureIntake&) = delete;
    PictureIntake& operator=(const PictureIntake&) = delete;

    // True when the record says the folder holds a picture from this address.
    bool HoldsAddress(const std::string& address);

    // A new hidden name in the folder for a body on its way in.
    std::filesystem::path StagingPath() const { return folder_.StagingPath(); }

    // Identifies, decodes and hashes the body in file, and makes its thumbnail's pixels when the decoding
    // gives them. Any thread: many run at once.
    static CheckedBody Check(const std::filesystem::path& file);

    // Keeps a checked picture: unless the folder holds the same bytes (or, when skipped, a similar
    // picture), moves file into place as number.<ext> (or the next free number), records it as fetched
    // from fetchedFrom for the row's address. Gives the row's end: kSaved, or kSavedCopy when fetchedFrom
    // is one of the service's copies, with the saved file (whose thumbnail is the caller's to write:
    // WriteThumbnail), kSameContent, kHeldElsewhere with "已在 <folder>/<file>", kSimilar, or kFailed
    // with why.
    RowEnd Keep(const ResultRow& row, const std::string& address, const std::string& fetchedFrom,
                const std::filesystem::path& file, const CheckedBody& body, int number);

    // Commits the pictures recorded since the last commit when the first of them is older than maxAge.
    void CommitRecord(std::chrono::milliseconds maxAge = {});

    // Commits and closes the record: a worker that parks after its pass then holds no file open.
    void CloseRecord();

    // The line that says the record cannot be used.
    static std::string UnusableLine(const std::string& reason);

  private:
    // Runs a record call; a failure makes the record unusable for the rest of the pass and gives fallback.
    template <typename Call>
    auto Ask(Call call, decltype(call(std::declval<DownloadRecord&>())) fallback);
    void GiveUpRecord(const std::string& reason);

    std::string folderName_;
    bool skipSimilar_;
    bool oncePerCollection_;
    Log log_;
    PictureFolder folder_;
    std::optional<DownloadRecord> record_;
    std::optional<std::chrono::steady_clock::time_point> batchStart_;  // an uncommitted batch began
};

}  // namespace korvel
