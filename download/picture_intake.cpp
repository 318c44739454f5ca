#include "download/picture_intake.h"

#include <algorithm>

#include "download/file_digest.h"
#include "download/folder_reconcile.h"
#include "download/picture_check.h"
#include "download/thumbnails.h"
#include "webutil/atomic_file.h"
#include "webutil/text.h"

namespace korvel {

namespace {

// Removes a staging file on every path that does not move it into place.
class StagingFile {
  public:
    explicit StagingFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~StagingFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    StagingFile(const StagingFile&) = delete;
    StagingFile& operator=(const StagingFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace

PictureIntake::PictureIntake(const std::filesystem::path& root, std::string folderName,
                             const std::filesystem::path& folder, bool skipSimilar, Log log)
    : folderName_(std::move(folderName)), folder_(folder), skipSimilar_(skipSimilar), log_(std::move(log)) {
    folder_.RemoveStaleTemporaries();
    try {
        record_.emplace(root / "korvel.db");
        ReconcileFolder(*record_, folderName_, folder_);
    } catch (const RecordError& error) {
        GiveUpRecord(error.what());
    }
}

std::string PictureIntake::UnusableLine(const std::string& reason) {
    return "下载记录 data/korvel.db 无法使用：" + reason + "，本次不跳过已有图片！";
}

template <typename Call>
auto PictureIntake::Ask(Call call, decltype(call(std::declval<DownloadRecord&>())) fallback) {
    if (!record_) {
        return fallback;
    }
    try {
        return call(*record_);
    } catch (const RecordError& error) {
        GiveUpRecord(error.what());
        return fallback;
    }
}

void PictureIntake::GiveUpRecord(const std::string& reason) {
    record_.reset();
    log_(UnusableLine(reason));
}

bool PictureIntake::HoldsAddress(const std::string& address) {
    return Ask([&](DownloadRecord& record) { return record.HoldsAddress(folderName_, address); }, false);
}

IntakeResult PictureIntake::Take(const ResultRow& row, const std::string& address, int number,
                                 const Fetch& fetch) {
    const StagingFile staging(folder_.StagingPath());
    // The original first, then the service's copies, each address once.
    std::vector<std::string> candidates = {address};
    for (const std::string* copy :
         {&row.source.hoverAddress, &row.source.middleAddress, &row.source.thumbAddress}) {
        const std::string unescaped = webutil::UnescapeSlashes(*copy);
        if (!unescaped.empty() &&
            std::find(candidates.begin(), candidates.end(), unescaped) == candidates.end()) {
            candidates.push_back(unescaped);
        }
    }
    std::optional<PictureCheck> check;
    std::size_t taken = 0;
    for (; taken < candidates.size(); ++taken) {
        const Fetched fetched = fetch(candidates[taken], row.source.sourcePage, staging.path());
        if (fetched == Fetched::kWhole) {
            check = CheckPicture(staging.path());
            if (check->facts) {
                break;
            }
        } else if (fetched == Fetched::kFailed && taken == 0) {
            return IntakeResult::kFailed;  // passing trouble, not a picture that is gone
        }
    }
    if (taken == candidates.size()) {
        return IntakeResult::kFailed;
    }
    const std::string& fetchedFrom = candidates[taken];
    const PictureFacts& facts = *check->facts;
    const std::optional<FileDigest> digest = DigestFile(staging.path());
    if (!digest) {
        return IntakeResult::kFailed;
    }
    if (Ask([&](DownloadRecord& record) { return record.HoldsContent(folderName_, digest->sha256); },
            false)) {
        return IntakeResult::kSameContent;
    }
    if (skipSimilar_ && Ask(
                            [&](DownloadRecord& record) {
                                return record.HoldsSimilar(folderName_, facts.dhash, kMaxSimilarBits);
                            },
                            false)) {
        return IntakeResult::kSimilar;
    }
    std::string name;
    try {
        name = folder_.Place(staging.path(), number, facts.extension);
    } catch (const webutil::FileError&) {
        return IntakeResult::kFailed;
    }
    WriteThumbnail(folder_.dir() / name);  // for the gallery and file managers; a failure leaves none
    // Recorded only once in place: a crash in between leaves a file that the next pass records.
    Ask(
        [&](DownloadRecord& record) {
            record.Add({.folder = folderName_,
                        .file = name,
                        .address = address,
                        .sha256 = digest->sha256,
                        .type = facts.type,
                        .width = facts.width,
                        .height = facts.height,
                        .bytes = digest->bytes,
                        .dhash = facts.dhash,
                        .rowId = row.id,
                        .serviceWidth = row.width,
                        .serviceHeight = row.height,
                        .sourcePage = row.source.sourcePage,
                        .title = row.source.title,
                        .fetchedFrom = fetchedFrom});
            return true;
        },
        false);
    return taken == 0 ? IntakeResult::kSaved : IntakeResult::kSavedCopy;
}

}  // namespace korvel
