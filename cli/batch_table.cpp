/*
 * Lays out a batch's tallies as one block of text in two passes. Every row, heading and total
 * included, is turned into strings first, so that the widest cell of each column is known before
 * any line is padded.
 */
#include "cli/batch_table.h"

#include <algorithm>
#include <array>

#include "cli/terminal_text.h"

namespace korvel {

namespace {

constexpr std::size_t kColumns = 7;
using Line = std::array<std::string, kColumns>;

// The cells must keep the order of the heading in BatchTable; nothing checks that the two agree.
Line LineOf(const KeywordTally& tally) {
    return {tally.keyword,
            std::to_string(tally.listed),
            std::to_string(tally.saved),
            std::to_string(tally.held),
            std::to_string(tally.similar),
            std::to_string(tally.filtered),
            std::to_string(tally.failed)};
}

}  // namespace

std::string BatchTable(const std::vector<KeywordTally>& keywords) {
    KeywordTally total{.keyword = "合计"};
    std::vector<Line> lines = {{"关键词", "列出", "保存", "已有", "相似", "不合条件", "失败"}};
    for (const KeywordTally& tally : keywords) {
        lines.push_back(LineOf(tally));
        total.listed += tally.listed;
        total.saved += tally.saved;
        total.held += tally.held;
        total.similar += tally.similar;
        total.filtered += tally.filtered;
        total.failed += tally.failed;
    }
    lines.push_back(LineOf(total));

    std::array<int, kColumns> widths{};
    for (const Line& line : lines) {
        for (std::size_t column = 0; column < kColumns; ++column) {
            widths[column] = std::max(widths[column], ColumnsOf(line[column]));
        }
    }
    // The keyword stands to the left, the figures to the right, two spaces apart.
    std::string table;
    for (const Line& line : lines) {
        for (std::size_t column = 0; column < kColumns; ++column) {
            // Padding counts terminal columns, not bytes: beside a widest cell of 6 columns, one
            // of 4 gets 2 spaces. It cannot go below zero, as widths holds the maximum over these
            // same lines.
            const std::string padding(static_cast<std::size_t>(widths[column] - ColumnsOf(line[column])),
                                      ' ');
            table += column == 0 ? line[column] + padding : "  " + padding + line[column];
        }
        // The last line gets its newline too, and RunBatch relies on that when it takes one
        // character off the end.
        table += '\n';
    }
    return table;
}

}  // namespace korvel
