/*
 * Takes fetched bodies into a folder and keeps the record in step with it. Construction cleans and
 * reconciles the folder; then Check examines a body and Keep tests it against the record, moves it
 * into place and adds its row. Rows gather in an open batch that CommitRecord ends. Record calls
 * after construction go through Ask, so the first RecordError drops the record and the pass
 * continues without it.
 */
#include "download/picture_intake.h"

#include "download/failure_reason.h"
#include "download/folder_reconcile.h"
#include "webutil/atomic_file.h"

namespace korvel {

PictureIntake::PictureIntake(const std::filesystem::path& root, std::string folderName,
                             const std::filesystem::path& folder, bool skipSimilar, bool oncePerCollection,
                             Log log, std::stop_token stop, const Progress& progress)
    : folderName_(std::move(folderName)),
      skipSimilar_(skipSimilar),
      oncePerCollection_(oncePerCollection),
      log_(std::move(log)),
      folder_(folder) {
    folder_.RemoveStaleTemporaries();
    try {
        record_.emplace(root / kRecordFileName);
        ReconcileFolder(*record_, folderName_, folder_, std::move(stop), progress);
    } catch (const RecordError& error) {
        GiveUpRecord(error.what());
    }
}

PictureIntake::~PictureIntake() {
    // A commit that fails here still calls log_, so whatever the log refers to must outlive this
    // object.
    CloseRecord();
}

std::string PictureIntake::UnusableLine(const std::string& reason) {
    return "下载记录 data/" + std::string(kRecordFileName) + " 无法使用：" + reason +
           "，本次不跳过已有图片！";
}

template <typename Call>
auto PictureIntake::Ask(Call call, decltype(call(std::declval<DownloadRecord&>())) fallback) {
    // With the record dropped or closed, each call gives its fallback without logging again. The
    // false fallbacks make a picture count as new, so it is saved rather than skipped.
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
    // Both are cleared together: a batch start left behind would describe a transaction of a
    // record that is gone.
    record_.reset();
    batchStart_.reset();
    log_(UnusableLine(reason));
}

bool PictureIntake::HoldsAddress(const std::string& address) {
    return Ask([&](DownloadRecord& record) { return record.HoldsAddress(folderName_, address); }, false);
}

CheckedBody PictureIntake::Check(const std::filesystem::path& file) {
    PictureCheck check = CheckPicture(file, /*withThumbnail=*/true);
    if (!check.facts) {
        return {.failure = CheckFailureReason(check, file)};
    }
    // Hashing comes after the picture check, so a body that is no picture is not hashed.
    std::optional<FileDigest> digest = DigestFile(file);
    if (!digest) {
        return {.failure = kUnreadableReason};
    }
    return {.facts = check.facts, .digest = std::move(digest), .thumbnail = std::move(check.thumbnail)};
}

RowEnd PictureIntake::Keep(const ResultRow& row, const std::string& address, const std::string& fetchedFrom,
                           const std::filesystem::path& file, const CheckedBody& body, int number) {
    // Both are read without a test, so the body must have passed Check with facts and digest
    // present.
    const PictureFacts& facts = *body.facts;
    const FileDigest& digest = *body.digest;
    // Identical bytes are tested before similarity, so an exact twin is reported as kSameContent.
    // The refusals below return without touching file, which stays at its staging path.
    if (Ask([&](DownloadRecord& record) { return record.HoldsContent(folderName_, digest.sha256); }, false)) {
        return {RowEnd::Kind::kSameContent};
    }
    if (oncePerCollection_) {
        const std::optional<RecordedPicture> holder =
            Ask([&](DownloadRecord& record) { return record.HolderOf(digest.sha256); },
                std::optional<RecordedPicture>());
        if (holder) {
            const std::string where =
                holder->folder.empty() ? holder->file : holder->folder + "/" + holder->file;
            return {RowEnd::Kind::kHeldElsewhere, "已在 " + where};
        }
    }
    if (skipSimilar_ && Ask(
                            [&](DownloadRecord& record) {
                                return record.HoldsSimilar(folderName_, facts.dhash, kMaxSimilarBits);
                            },
                            false)) {
        return {RowEnd::Kind::kSimilar};
    }
    std::string name;
    try {
        name = folder_.Place(file, number, facts.extension);
    } catch (const webutil::FileError& error) {
        return {RowEnd::Kind::kFailed, WriteFailureReason(error.what())};
    }
    // Recorded only once in place: a crash in between leaves a file that the next pass records.
    Ask(
        [&](DownloadRecord& record) {
            // The first picture recorded after a commit opens the next batch, and its time sets
            // the batch's age.
            if (!batchStart_) {
                record.Begin();
                batchStart_ = std::chrono::steady_clock::now();
            }
            RecordedPicture picture = RecordOf(folderName_, name, facts, digest);
            // The row's address is stored even when a copy was fetched, so HoldsAddress can find
            // the picture by it later.
            picture.address = address;
            picture.rowId = row.id;
            picture.serviceWidth = row.width;
            picture.serviceHeight = row.height;
            picture.sourcePage = row.source.sourcePage;
            picture.title = row.source.title;
            picture.fetchedFrom = fetchedFrom;
            record.Add(picture);
            return true;
        },
        false);
    // The end is a saved one even if recording failed, since the file is already in place.
    return {
        fetchedFrom == address ? RowEnd::Kind::kSaved : RowEnd::Kind::kSavedCopy, {}, folder_.dir() / name};
}

void PictureIntake::CommitRecord(std::chrono::milliseconds maxAge) {
    // Age counts from the batch's first picture, so later ones don't postpone the commit: with
    // maxAge 2000 ms, a batch 1500 ms old waits. The default of zero commits an open batch at
    // once.
    if (!batchStart_ || std::chrono::steady_clock::now() - *batchStart_ < maxAge) {
        return;
    }
    batchStart_.reset();
    Ask(
        [](DownloadRecord& record) {
            record.Commit();
            return true;
        },
        false);
}

void PictureIntake::CloseRecord() {
    // The commit must precede the reset, because Ask does nothing without a record. Closing twice
    // is harmless, as the destructor does after an explicit call.
    CommitRecord();
    record_.reset();
}

}  // namespace korvel
