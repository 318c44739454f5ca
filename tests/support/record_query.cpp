/*
 * Reads an SQLite file through a connection that lives for a single call, so a test sees what the
 * file itself holds.
 */
#include "tests/support/record_query.h"

#include <sqlite3.h>

#include <memory>

namespace korvel::test {

std::vector<std::string> QueryRecord(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* opened = nullptr;
    sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually returns a handle even when opening fails, and that handle has to be closed
    // too.
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(opened, &sqlite3_close);
    std::vector<std::string> rows;
    sqlite3_exec(
        db.get(), sql.c_str(),
        [](void* out, int columns, char** values, char**) {
            std::string row;
            for (int i = 0; i < columns; ++i) {
                row += std::string(i > 0 ? "|" : "") + (values[i] == nullptr ? "NULL" : values[i]);
            }
            static_cast<std::vector<std::string>*>(out)->push_back(row);
            return 0;
        },
        &rows, nullptr);
    return rows;
}

}  // namespace korvel::test
