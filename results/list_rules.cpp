/*
 * Finds rows that repeat an earlier address and writes the list as CSV text. The functions only
 * read the rows they are given and keep no state between calls.
 */
#include "results/list_rules.h"

#include <unordered_set>

#include "webutil/text.h"

namespace korvel {

namespace {

void AppendField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        // A quote inside a quoted field is doubled: a"b,c is written as "a""b,c".
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

}  // namespace

std::vector<int> DuplicateRows(std::span<const ResultRow> rows) {
    std::unordered_set<std::string> seen;
    seen.reserve(rows.size());
    std::vector<int> duplicates;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // insert reports false when the address is already in the set, so the first row stays:
        // addresses a, b, a give {2}. The indexes count the list before any deletion, so deleting
        // one by one must start from the last.
        if (!seen.insert(webutil::UnescapeSlashes(rows[i].address)).second) {
            duplicates.push_back(static_cast<int>(i));
        }
    }
    return duplicates;
}

std::string DuplicatesRemovedLine(int removed, int remaining) {
    return "删除重复 " + std::to_string(removed) + " 条，剩余 " + std::to_string(remaining) + " 条！";
}

std::string BuildListCsv(std::span<const ResultRow> rows) {
    std::string out =
        "\xEF\xBB\xBF"
        "ID,图片,宽度,高度,下载,来源页,标题,原因\r\n";
    for (const ResultRow& row : rows) {
        for (const std::string_view field :
             {std::string_view(row.id), std::string_view(row.address), std::string_view(row.width),
              std::string_view(row.height), StatusText(row.status), std::string_view(row.source.sourcePage),
              std::string_view(row.source.title)}) {
            AppendField(out, field);
            out += ',';
        }
        // Written outside the loop because no comma follows the last field.
        AppendField(out, row.reason);
        out += "\r\n";
    }
    return out;
}

}  // namespace korvel
