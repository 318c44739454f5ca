#include "download/download_record.h"

#include <sqlite3.h>

#include <bit>
#include <chrono>
#include <iterator>
#include <system_error>
#include <thread>

#include "imaging/picture_check.h"

namespace korvel {

namespace {

constexpr int kBusyMilliseconds = 10'000;

// The schema step by step: migration n brings a record of schema n to schema n + 1.
constexpr const char* kMigrations[] = {
    R"(
CREATE TABLE pictures (
    id INTEGER PRIMARY KEY,
    folder TEXT NOT NULL,
    file TEXT NOT NULL,
    address TEXT,
    sha256 TEXT NOT NULL,
    type TEXT NOT NULL,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    bytes INTEGER NOT NULL,
    dhash INTEGER NOT NULL,
    saved_at TEXT NOT NULL,
    row_id TEXT,
    service_width TEXT,
    service_height TEXT,
    source_page TEXT,
    title TEXT,
    fetched_from TEXT,
    UNIQUE (folder, file)
);
CREATE INDEX pictures_by_address ON pictures (folder, address);
CREATE INDEX pictures_by_content ON pictures (folder, sha256);
)",
    R"(
CREATE TABLE rejected (
    folder TEXT NOT NULL,
    file TEXT NOT NULL,
    bytes INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    PRIMARY KEY (folder, file)
);
)",
    // Whether any folder holds some bytes, for a collection that keeps one copy across its folders.
    R"(
CREATE INDEX IF NOT EXISTS pictures_by_sha256 ON pictures (sha256);
)",
    // The caption files Korvel wrote, with their text, so that it replaces only its own.
    R"(
CREATE TABLE captions (
    folder TEXT NOT NULL,
    file TEXT NOT NULL,
    text TEXT NOT NULL,
    PRIMARY KEY (folder, file)
);
)",
};
static_assert(std::size(kMigrations) == DownloadRecord::kSchemaVersion);

// The kept queries, in the order of DownloadRecord::Query.
constexpr const char* kQueries[] = {
    "SELECT 1 FROM pictures WHERE folder = ?1 AND address = ?2 LIMIT 1",
    "SELECT 1 FROM pictures WHERE folder = ?1 AND sha256 = ?2 LIMIT 1",
    "SELECT dhash FROM pictures WHERE folder = ?1",
    "INSERT INTO pictures (folder, file, address, sha256, type, width, height, bytes, dhash, "
    "saved_at, row_id, service_width, service_height, source_page, title, fetched_from) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?10, "
    "?11, ?12, ?13, ?14, ?15) "
    "ON CONFLICT (folder, file) DO UPDATE SET address = excluded.address, "
    "sha256 = excluded.sha256, type = excluded.type, width = excluded.width, "
    "height = excluded.height, bytes = excluded.bytes, dhash = excluded.dhash, "
    "saved_at = excluded.saved_at, row_id = excluded.row_id, "
    "service_width = excluded.service_width, service_height = excluded.service_height, "
    "source_page = excluded.source_page, title = excluded.title, fetched_from = excluded.fetched_from",
    "SELECT file FROM pictures WHERE folder = ?1",
    "DELETE FROM pictures WHERE folder = ?1 AND file = ?2",
    "SELECT file, bytes, modified FROM rejected WHERE folder = ?1",
    "INSERT OR REPLACE INTO rejected (folder, file, bytes, modified) VALUES (?1, ?2, ?3, ?4)",
    "DELETE FROM rejected WHERE folder = ?1 AND file = ?2",
    "SELECT file, fetched_from FROM pictures WHERE folder = ?1 AND address = ?2 LIMIT 1",
    // Each table's folders one after another, each found through the index that leads with the folder,
    // so the cost is one look-up per folder, however many rows each holds.
    "WITH RECURSIVE "
    "held(folder) AS (SELECT min(folder) FROM pictures UNION ALL "
    "SELECT (SELECT min(folder) FROM pictures WHERE folder > held.folder) FROM held "
    "WHERE folder IS NOT NULL), "
    "refused(folder) AS (SELECT min(folder) FROM rejected UNION ALL "
    "SELECT (SELECT min(folder) FROM rejected WHERE folder > refused.folder) FROM refused "
    "WHERE folder IS NOT NULL) "
    "SELECT folder FROM held WHERE folder IS NOT NULL UNION "
    "SELECT folder FROM refused WHERE folder IS NOT NULL ORDER BY folder",
    // A folder at a time, so the parts of the indexes it touches stay few, and in the table's own order,
    // one page after the next, not in that of an index leading with the folder, which visits the table's
    // pages at random.
    "DELETE FROM pictures WHERE id IN (SELECT id FROM pictures WHERE folder = ?1)",
    "DELETE FROM rejected WHERE folder = ?1",
    "SELECT folder, file FROM pictures WHERE sha256 = ?1 ORDER BY folder, file LIMIT 1",
    "SELECT folder, file, address, sha256, type, width, height, bytes, dhash, saved_at, row_id, "
    "service_width, service_height, source_page, title, fetched_from FROM pictures WHERE folder = ?1",
    "SELECT file, text FROM captions WHERE folder = ?1",
    "INSERT OR REPLACE INTO captions (folder, file, text) VALUES (?1, ?2, ?3)",
    "DELETE FROM captions WHERE folder = ?1 AND file = ?2",
    "DELETE FROM captions WHERE folder = ?1",
};

// SQLite's integers are signed; the hash is kept bit for bit.
sqlite3_int64 AsStored(std::uint64_t value) {
    return std::bit_cast<sqlite3_int64>(value);
}

std::uint64_t AsHash(sqlite3_int64 value) {
    return std::bit_cast<std::uint64_t>(value);
}

}  // namespace

bool IsServiceCopy(const RecordedPicture& picture) {
    return !picture.fetchedFrom.empty() && picture.fetchedFrom != picture.address;
}

RecordedPicture RecordOf(const std::string& folder, const std::string& file, const PictureFacts& facts,
                         const FileDigest& digest) {
    return {.folder = folder,
            .file = file,
            .sha256 = digest.sha256,
            .type = facts.type,
            .width = facts.width,
            .height = facts.height,
            .bytes = digest.bytes,
            .dhash = facts.dhash};
}

// A prepared statement, finalised when it goes. A kept one is prepared as persistent, as SQLite advises
// for a statement used many times.
class DownloadRecord::Statement {
  public:
    Statement(const DownloadRecord& record, const char* sql, unsigned int flags) {
        sqlite3_stmt* statement = nullptr;
        const int prepared = sqlite3_prepare_v3(record.db_.get(), sql, -1, flags, &statement, nullptr);
        statement_.reset(statement);
        if (prepared != SQLITE_OK) {
            record.Fail();
        }
    }

    sqlite3_stmt* get() const { return statement_.get(); }

  private:
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement_{nullptr, &sqlite3_finalize};
};

// One use of a statement: binds, steps and reads; when it goes the statement is reset and its bindings
// cleared, so it is ready for the next use and holds no text of this one. Text bound must outlive it.
class DownloadRecord::Use {
  public:
    Use(const DownloadRecord& record, Statement& statement) : record_(record), statement_(statement.get()) {}
    ~Use() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& Bind(int index, const std::string& text) {
        Check(
            sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
        return *this;
    }
    // Empty text is stored as NULL.
    Use& BindOrNull(int index, const std::string& text) {
        if (!text.empty()) {
            return Bind(index, text);
        }
        Check(sqlite3_bind_null(statement_, index));
        return *this;
    }
    Use& Bind(int index, sqlite3_int64 value) {
        Check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }

    // True while a row is ready.
    bool Step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result != SQLITE_DONE) {
            record_.Fail();
        }
        return false;
    }

    sqlite3_int64 Integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(statement_, column);
        return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
    }

  private:
    void Check(int result) const {
        if (result != SQLITE_OK) {
            record_.Fail();
        }
    }

    const DownloadRecord& record_;
    sqlite3_stmt* statement_;
};

void DownloadRecord::Close::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

DownloadRecord::DownloadRecord(const std::filesystem::path& file, Access access) {
    // The folder as named, not as SQLite resolves it: the folders beside a record reached through a
    // link are those beside the link.
    std::error_code error;
    dir_ = std::filesystem::absolute(file, error).parent_path();
    if (error) {
        dir_ = file.parent_path();
    }
    const bool readOnly = access == Access::kReadOnly;
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(
        file.c_str(), &db,
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX,
        nullptr);
    db_.reset(db);
    if (opened != SQLITE_OK) {
        Fail();
    }
    sqlite3_busy_timeout(db_.get(), kBusyMilliseconds);
    sqlite3_extended_result_codes(db_.get(), 1);
    if (readOnly) {
        return;
    }

    // Reading first: a file that is not a database fails here, before anything is written to it.
    const std::int64_t schema = ReadInteger("PRAGMA user_version");
    if (const std::string check = ReadText("PRAGMA quick_check"); check != "ok") {
        throw RecordError("the check failed: " + check);
    }
    if (schema > kSchemaVersion) {
        throw RecordError("written by a newer Korvel (schema " + std::to_string(schema) + ")");
    }
    if (schema < kSchemaVersion) {
        Upgrade(schema);
    }
    SwitchToWal();
    // In WAL mode a commit then waits for no flush to disk; a crash of the machine may lose the last
    // commits, which the next pass's reconciling restores from the folder.
    Execute("PRAGMA synchronous = NORMAL");
}

DownloadRecord::~DownloadRecord() = default;

DownloadRecord::Statement& DownloadRecord::Kept(Query query) {
    std::unique_ptr<Statement>& statement = kept_[query];
    if (!statement) {
        statement = std::make_unique<Statement>(*this, kQueries[query], SQLITE_PREPARE_PERSISTENT);
    }
    return *statement;
}

void DownloadRecord::Upgrade(std::int64_t schema) {
    Execute("BEGIN IMMEDIATE");
    try {
        // Another process may have brought it up to date meanwhile; a new database holding anything
        // else is not ours.
        schema = ReadInteger("PRAGMA user_version");
        if (schema == 0 && ReadInteger("SELECT count(*) FROM sqlite_schema") != 0) {
            throw RecordError("it holds another program's tables");
        }
        if (schema < kSchemaVersion) {
            for (sqlite3_int64 step = schema; step < kSchemaVersion; ++step) {
                Execute(kMigrations[step]);
            }
            Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        }
        Execute("COMMIT");
    } catch (const RecordError&) {
        Rollback();
        throw;
    }
}

bool DownloadRecord::HoldsAddress(const std::string& folder, const std::string& address) {
    Use query(*this, Kept(kHoldsAddress));
    return query.Bind(1, folder).Bind(2, address).Step();
}

bool DownloadRecord::HoldsContent(const std::string& folder, const std::string& sha256) {
    Use query(*this, Kept(kHoldsContent));
    return query.Bind(1, folder).Bind(2, sha256).Step();
}

bool DownloadRecord::HoldsSimilar(const std::string& folder, std::uint64_t dhash, int maxBits) {
    Use query(*this, Kept(kDhashes));
    query.Bind(1, folder);
    while (query.Step()) {
        if (HashDistance(AsHash(query.Integer(0)), dhash) <= maxBits) {
            return true;
        }
    }
    return false;
}

void DownloadRecord::Add(const RecordedPicture& picture) {
    Use insert(*this, Kept(kAdd));
    insert.Bind(1, picture.folder)
        .Bind(2, picture.file)
        .BindOrNull(3, picture.address)
        .Bind(4, picture.sha256)
        .Bind(5, picture.type)
        .Bind(6, sqlite3_int64{picture.width})
        .Bind(7, sqlite3_int64{picture.height})
        .Bind(8, static_cast<sqlite3_int64>(picture.bytes))
        .Bind(9, AsStored(picture.dhash))
        .BindOrNull(10, picture.rowId)
        .BindOrNull(11, picture.serviceWidth)
        .BindOrNull(12, picture.serviceHeight)
        .BindOrNull(13, picture.sourcePage)
        .BindOrNull(14, picture.title)
        .BindOrNull(15, picture.fetchedFrom);
    insert.Step();
}

std::vector<std::string> DownloadRecord::Files(const std::string& folder) {
    Use query(*this, Kept(kFiles));
    query.Bind(1, folder);
    std::vector<std::string> files;
    while (query.Step()) {
        files.push_back(query.Text(0));
    }
    return files;
}

void DownloadRecord::Drop(const std::string& folder, const std::string& file) {
    Use remove(*this, Kept(kDrop));
    remove.Bind(1, folder).Bind(2, file).Step();
}

std::vector<std::string> DownloadRecord::Folders() {
    Use query(*this, Kept(kFolders));
    std::vector<std::string> folders;
    while (query.Step()) {
        folders.push_back(query.Text(0));
    }
    return folders;
}

int DownloadRecord::DropFolders(const std::vector<std::string>& folders) {
    if (folders.empty()) {
        return 0;
    }
    // Whole folders' rows fill whole pages, which SQLite built with SECURE_DELETE (as Debian's is) would
    // each overwrite with zeros as it frees them, more than doubling the writes. FAST still clears the
    // rows on the pages written anyway; the freed pages keep their bytes until they are used again.
    const bool secure = ReadInteger("PRAGMA secure_delete") == 1;
    if (secure) {
        Execute("PRAGMA secure_delete = FAST");
    }
    struct Restore {
        DownloadRecord& record;
        bool secure;
        ~Restore() {
            if (secure) {
                sqlite3_exec(record.db_.get(), "PRAGMA secure_delete = ON", nullptr, nullptr, nullptr);
            }
        }
    } restore{*this, secure};

    int dropped = 0;
    for (const std::string& folder : folders) {
        {
            Use remove(*this, Kept(kDropFolderPictures));
            remove.Bind(1, folder).Step();
            dropped += sqlite3_changes(db_.get());
        }
        {
            Use remove(*this, Kept(kDropFolderRejected));
            remove.Bind(1, folder).Step();
        }
        Use remove(*this, Kept(kDropFolderCaptions));
        remove.Bind(1, folder).Step();
    }
    return dropped;
}

std::filesystem::path DownloadRecord::Dir() const {
    // SQLite names no file for a temporary or in-memory database.
    const char* file = sqlite3_db_filename(db_.get(), "main");
    return file == nullptr || *file == '\0' ? std::filesystem::path() : dir_;
}

std::vector<RejectedFile> DownloadRecord::RejectedFiles(const std::string& folder) {
    Use query(*this, Kept(kRejectedFiles));
    query.Bind(1, folder);
    std::vector<RejectedFile> files;
    while (query.Step()) {
        files.push_back({query.Text(0), static_cast<std::uint64_t>(query.Integer(1)), query.Integer(2)});
    }
    return files;
}

void DownloadRecord::AddRejected(const std::string& folder, const RejectedFile& file) {
    Use insert(*this, Kept(kAddRejected));
    insert.Bind(1, folder)
        .Bind(2, file.file)
        .Bind(3, static_cast<sqlite3_int64>(file.bytes))
        .Bind(4, sqlite3_int64{file.modified})
        .Step();
}

void DownloadRecord::DropRejected(const std::string& folder, const std::string& file) {
    Use remove(*this, Kept(kDropRejected));
    remove.Bind(1, folder).Bind(2, file).Step();
}

std::vector<WrittenCaption> DownloadRecord::Captions(const std::string& folder) {
    Use query(*this, Kept(kCaptions));
    query.Bind(1, folder);
    std::vector<WrittenCaption> captions;
    while (query.Step()) {
        captions.push_back({query.Text(0), query.Text(1)});
    }
    return captions;
}

void DownloadRecord::AddCaption(const std::string& folder, const WrittenCaption& caption) {
    Use insert(*this, Kept(kAddCaption));
    insert.Bind(1, folder).Bind(2, caption.file).Bind(3, caption.text).Step();
}

void DownloadRecord::DropCaption(const std::string& folder, const std::string& file) {
    Use remove(*this, Kept(kDropCaption));
    remove.Bind(1, folder).Bind(2, file).Step();
}

void DownloadRecord::Begin() {
    Execute("BEGIN IMMEDIATE");
}

void DownloadRecord::Commit() {
    Execute("COMMIT");
}

std::optional<RecordedPicture> DownloadRecord::FileFor(const std::string& folder,
                                                       const std::string& address) {
    Use query(*this, Kept(kFileFor));
    if (!query.Bind(1, folder).Bind(2, address).Step()) {
        return std::nullopt;
    }
    return RecordedPicture{
        .folder = folder, .file = query.Text(0), .address = address, .fetchedFrom = query.Text(1)};
}

std::optional<RecordedPicture> DownloadRecord::HolderOf(const std::string& sha256) {
    Use query(*this, Kept(kHolderOf));
    if (!query.Bind(1, sha256).Step()) {
        return std::nullopt;
    }
    return RecordedPicture{.folder = query.Text(0), .file = query.Text(1), .sha256 = sha256};
}

std::vector<RecordedPicture> DownloadRecord::Pictures(const std::string& folder) {
    Use query(*this, Kept(kPictures));
    query.Bind(1, folder);
    std::vector<RecordedPicture> pictures;
    while (query.Step()) {
        pictures.push_back({.folder = query.Text(0),
                            .file = query.Text(1),
                            .address = query.Text(2),
                            .sha256 = query.Text(3),
                            .type = query.Text(4),
                            .width = static_cast<int>(query.Integer(5)),
                            .height = static_cast<int>(query.Integer(6)),
                            .bytes = static_cast<std::uint64_t>(query.Integer(7)),
                            .dhash = AsHash(query.Integer(8)),
                            .rowId = query.Text(10),
                            .serviceWidth = query.Text(11),
                            .serviceHeight = query.Text(12),
                            .sourcePage = query.Text(13),
                            .title = query.Text(14),
                            .fetchedFrom = query.Text(15),
                            .savedAt = query.Text(9)});
    }
    return pictures;
}

void DownloadRecord::Rollback() noexcept {
    if (sqlite3_get_autocommit(db_.get()) == 0) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Switching to WAL needs the database to itself for a moment, and SQLite does not wait for that: another
// process opening the same new record at once makes it fail at once as busy. It is tried again for as
// long as a busy wait lasts.
void DownloadRecord::SwitchToWal() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
    for (;;) {
        std::string mode;
        try {
            mode = ReadText("PRAGMA journal_mode = WAL");
        } catch (const RecordError&) {
            if (std::chrono::steady_clock::now() >= deadline) {
                throw;
            }
        }
        if (mode == "wal") {
            return;
        }
        if (!mode.empty() && std::chrono::steady_clock::now() >= deadline) {
            throw RecordError("WAL mode is not available");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Statements run once, while the record opens, are not kept.
std::int64_t DownloadRecord::ReadInteger(const char* sql) {
    Statement statement(*this, sql, 0);
    Use query(*this, statement);
    return query.Step() ? query.Integer(0) : 0;
}

std::string DownloadRecord::ReadText(const char* sql) {
    Statement statement(*this, sql, 0);
    Use query(*this, statement);
    return query.Step() ? query.Text(0) : std::string();
}

void DownloadRecord::Execute(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail();
    }
}

void DownloadRecord::Fail() const {
    if (!db_) {
        throw RecordError("out of memory");
    }
    // The message names the failure; the extended code tells its kind apart (a busy record from a
    // locked one, one I/O failure from another).
    const int code = sqlite3_extended_errcode(db_.get());
    const std::string message = sqlite3_errmsg(db_.get());
    const std::string kind = sqlite3_errstr(code);
    throw RecordError(message + " (" + (kind == message ? "" : kind + ", ") + "code " + std::to_string(code) +
                      ")");
}

}  // namespace korvel
