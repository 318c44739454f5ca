#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::test {

// Runs one query on an SQLite file through a plain read-only connection of its own and returns each row
// as its columns' texts joined by '|' ("NULL" for a null).
std::vector<std::string> QueryRecord(const std::filesystem::path& file, const std::string& sql);

}  // namespace korvel::test
