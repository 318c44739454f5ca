#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "download/file_digest.h"
#include "imaging/picture_facts.h"

struct sqlite3;  // SQLite's connection; only download_record.cpp sees SQLite itself

namespace korvel {

// The record's file name in the download root.
inline constexpr std::string_view kRecordFileName = "korvel.db";

// The record cannot be used: it cannot be opened or created, fails its check, is not Korvel's, or a
// statement failed. The text says why, in SQLite's words where it gave them.
class RecordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One saved picture as the record keeps it.
struct RecordedPicture {
    std::string folder{};   // the keyword folder's name; empty for the download root itself
    std::string file{};     // the name inside it
    std::string address{};  // the address fetched; empty for a picture found in the folder
    std::string sha256{};
    std::string type{};
    int width = 0;
    int height = 0;
    std::uint64_t bytes = 0;
    std::uint64_t dhash = 0;
    // The row that asked for it: its ID and the service's width and height.
    std::string rowId{};
    std::string serviceWidth{};
    std::string serviceHeight{};
    // Where the picture stands on the web, and the address that gave the file: the one asked for, or
    // one of the service's copies when the original could not be had.
    std::string sourcePage{};
    std::string title{};
    std::string fetchedFrom{};
    // When it was recorded (ISO 8601, UTC), as the record reads it back; the record sets it on Add.
    std::string savedAt{};
};

// True when the picture's file is one of the service's copies, saved because the original could not be had.
bool IsServiceCopy(const RecordedPicture& picture);

// The record's entry for a checked picture saved as file in folder: its digest and what the check found.
// The address and the row's fields are left empty, for a caller that has them.
RecordedPicture RecordOf(const std::string& folder, const std::string& file, const PictureFacts& facts,
                         const FileDigest& digest);

// A file of a folder found not to be a picture, as it stood then: a file still of that size and
// modification time (nanoseconds of std::filesystem::file_time_type) is not checked again.
struct RejectedFile {
    std::string file{};
    std::uint64_t bytes = 0;
    std::int64_t modified = 0;

    bool operator==(const RejectedFile&) const = default;
};

// A caption file Korvel wrote into a folder, and the text it wrote.
struct WrittenCaption {
    std::string file{};
    std::string text{};

    bool operator==(const WrittenCaption&) const = default;
};

// The record of the pictures under one download root, an SQLite database (tables "pictures" and
// "rejected", and "captions"). It is opened in WAL mode with a busy time-out, so several workers and
// processes may use it at once; each keeps its own DownloadRecord, used from one thread. Each query is
// prepared once and kept for the record's life.
class DownloadRecord {
  public:
    static constexpr int kSchemaVersion = 4;

    // How a pass opens the record, and how a reader that only looks up files (the window's gallery) does.
    enum class Access { kReadWrite, kReadOnly };

    // kReadWrite: opens the record, creating it when the file does not exist and bringing one of an older
    // schema up to date. A file that is not a database, fails the quick check, or holds another schema is
    // left as it is. kReadOnly: opens an existing file as it is, without checking, upgrading, creating or
    // writing anything, so the open costs next to nothing; a file that is not a usable record fails at its
    // first query, and every change throws. Throws RecordError.
    explicit DownloadRecord(const std::filesystem::path& file, Access access = Access::kReadWrite);
    ~DownloadRecord();
    DownloadRecord(const DownloadRecord&) = delete;
    DownloadRecord& operator=(const DownloadRecord&) = delete;

    // Each query below throws RecordError when SQLite fails.
    bool HoldsAddress(const std::string& folder, const std::string& address);
    bool HoldsContent(const std::string& folder, const std::string& sha256);
    // True when a picture of the folder has a difference hash at most maxBits away from dhash.
    bool HoldsSimilar(const std::string& folder, std::uint64_t dhash, int maxBits);
    // Records the picture; a row for the same folder and file is replaced.
    void Add(const RecordedPicture& picture);
    // The recorded file names of a folder, and dropping one.
    std::vector<std::string> Files(const std::string& folder);
    void Drop(const std::string& folder, const std::string& file);

    // The folders the record has rows of, pictures or rejected files, each once and in order; and
    // dropping all the rows of some folders. DropFolders returns how many pictures' rows went.
    std::vector<std::string> Folders();
    int DropFolders(const std::vector<std::string>& folders);

    // The folder the record's file is in, as the path it was opened with names it: the download root its
    // folder names are under. Empty for a record that has no file.
    std::filesystem::path Dir() const;

    // The files of a folder that were found not to be pictures; recording one again replaces it.
    std::vector<RejectedFile> RejectedFiles(const std::string& folder);
    void AddRejected(const std::string& folder, const RejectedFile& file);
    void DropRejected(const std::string& folder, const std::string& file);

    // Groups the calls between them into one transaction (BEGIN IMMEDIATE ... COMMIT), so that many
    // pictures recorded together cost one sync. Throws RecordError. Rollback ends a transaction begun
    // and not committed, dropping its changes, and throws nothing: it is for a failure on the way.
    // The caption files Korvel wrote into a folder; recording one again replaces it.
    std::vector<WrittenCaption> Captions(const std::string& folder);
    void AddCaption(const std::string& folder, const WrittenCaption& caption);
    void DropCaption(const std::string& folder, const std::string& file);

    void Begin();
    void Commit();
    void Rollback() noexcept;

    // The picture the folder holds for address, if any: its folder, file, address and the address that
    // gave the file.
    std::optional<RecordedPicture> FileFor(const std::string& folder, const std::string& address);

    // A picture with these bytes in any folder (the first by folder and file name): its folder and file.
    std::optional<RecordedPicture> HolderOf(const std::string& sha256);

    // Every picture the record holds of a folder, in no set order.
    std::vector<RecordedPicture> Pictures(const std::string& folder);

  private:
    class Statement;
    class Use;
    struct Close {
        void operator()(sqlite3* db) const;
    };
    enum Query : std::size_t {
        kHoldsAddress,
        kHoldsContent,
        kDhashes,
        kAdd,
        kFiles,
        kDrop,
        kRejectedFiles,
        kAddRejected,
        kDropRejected,
        kFileFor,
        kFolders,
        kDropFolderPictures,
        kDropFolderRejected,
        kHolderOf,
        kPictures,
        kCaptions,
        kAddCaption,
        kDropCaption,
        kDropFolderCaptions,
        kQueryCount
    };

    // The statement of a query, prepared at its first use.
    Statement& Kept(Query query);
    void Upgrade(std::int64_t schema);
    void SwitchToWal();
    // The first column of a statement's first row; 0 or empty without a row.
    std::int64_t ReadInteger(const char* sql);
    std::string ReadText(const char* sql);
    void Execute(const char* sql);
    // Throws RecordError with SQLite's account of the last failure, its extended code included.
    [[noreturn]] void Fail() const;

    std::filesystem::path dir_;
    std::unique_ptr<sqlite3, Close> db_;
    // Finalised before the connection closes, since they are destroyed first.
    std::unique_ptr<Statement> kept_[kQueryCount];
};

// One transaction of a record for as long as it lives: committed by Commit, rolled back when it goes
// uncommitted (a throw on the way).
class RecordTransaction {
  public:
    explicit RecordTransaction(DownloadRecord& record) : record_(record) { record_.Begin(); }
    ~RecordTransaction() {
        if (!committed_) {
            record_.Rollback();
        }
    }
    RecordTransaction(const RecordTransaction&) = delete;
    RecordTransaction& operator=(const RecordTransaction&) = delete;

    void Commit() {
        record_.Commit();
        committed_ = true;
    }

  private:
    DownloadRecord& record_;
    bool committed_ = false;
};

}  // namespace korvel
