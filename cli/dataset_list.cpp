#include "cli/dataset_list.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "collect/search_services.h"
#include "download/captions.h"
#include "webutil/json_line.h"

namespace korvel {

namespace {

// A width or height as the service wrote it, as a number; nothing when it is none.
std::optional<std::int64_t> SizeOf(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

void AddSize(webutil::JsonLine& line, std::string_view key, const std::string& text) {
    if (const std::optional<std::int64_t> size = SizeOf(text)) {
        line.Number(key, *size);
    } else {
        line.Null(key);
    }
}

const std::string& SmallestCopy(const EntrySource& source) {
    if (!source.thumbAddress.empty()) {
        return source.thumbAddress;
    }
    return source.middleAddress.empty() ? source.hoverAddress : source.middleAddress;
}

}  // namespace

std::string DatasetListLines(const std::vector<ResultRow>& rows, std::string_view keyword) {
    std::string out;
    out.reserve(rows.size() * 400);
    for (const ResultRow& row : rows) {
        webutil::JsonLine line(out);
        line.Text("url", row.address).Text("caption", CaptionText(row.source.title, keyword));
        AddSize(line, "width", row.width);
        AddSize(line, "height", row.height);
        line.Text("source", row.source.sourcePage)
            .Text("thumb", SmallestCopy(row.source))
            .Text("keyword", keyword)
            .Text("engine", EngineOfRow(row.id))
            .Text("row", row.id);
    }
    return out;
}

DatasetList::DatasetList(std::filesystem::path file) : file_(std::move(file)) {}

void DatasetList::Add(const std::vector<ResultRow>& rows, std::string_view keyword) {
    file_.Write(DatasetListLines(rows, keyword));
}

void DatasetList::Commit() {
    file_.Commit();
}

}  // namespace korvel
