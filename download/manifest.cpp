#include "download/manifest.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <tuple>

#include "webutil/atomic_file.h"
#include "webutil/utf8.h"

namespace korvel {

namespace {

// A JSON string of UTF-8 text; a byte that is not part of a valid sequence becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        const webutil::Utf8Character character = webutil::ReadUtf8(text);
        const char32_t code = character.code;
        if (code == U'"' || code == U'\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
            out += escaped;
        } else if (character.valid) {
            out.append(text.substr(0, character.length));
        } else {
            webutil::AppendUtf8(out, code);
        }
        text.remove_prefix(character.length);
    }
    out += '"';
}

// A text field: a string, or null where the record has none.
void AppendText(std::string& out, std::string_view key, std::string_view value, bool first = false) {
    out += first ? "{\"" : ",\"";
    out += key;
    out += "\":";
    if (value.empty()) {
        out += "null";
    } else {
        AppendJsonString(out, value);
    }
}

void AppendRaw(std::string& out, std::string_view key, std::string_view value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += value;
}

// The number a file's name starts with, for the order of the lines; names without one come last.
long long LeadingNumber(const std::string& file) {
    long long number = 0;
    const auto [end, error] = std::from_chars(file.data(), file.data() + file.size(), number);
    return error == std::errc() && end != file.data() ? number : -1;
}

}  // namespace

std::string BuildManifest(std::vector<RecordedPicture> pictures, std::string_view keyword) {
    const auto order = [](const RecordedPicture& picture) {
        const long long number = LeadingNumber(picture.file);
        return std::tuple(number < 0, number, std::string_view(picture.file));
    };
    std::sort(pictures.begin(), pictures.end(),
              [&order](const RecordedPicture& a, const RecordedPicture& b) { return order(a) < order(b); });
    std::string out;
    out.reserve(pictures.size() * 512);
    for (const RecordedPicture& picture : pictures) {
        char dhash[17];
        std::snprintf(dhash, sizeof dhash, "%016llx", static_cast<unsigned long long>(picture.dhash));
        const bool copy = IsServiceCopy(picture);
        AppendText(out, "file", picture.file, true);
        AppendText(out, "keyword", keyword);
        AppendText(out, "url", picture.address);
        AppendText(out, "source", picture.sourcePage);
        AppendText(out, "title", picture.title);
        AppendRaw(out, "width", std::to_string(picture.width));
        AppendRaw(out, "height", std::to_string(picture.height));
        AppendText(out, "type", picture.type);
        AppendRaw(out, "bytes", std::to_string(picture.bytes));
        AppendText(out, "sha256", picture.sha256);
        AppendText(out, "dhash", dhash);
        AppendText(out, "saved", picture.savedAt);
        AppendRaw(out, "copy", copy ? "true" : "false");
        AppendText(out, "row", picture.rowId);
        out += "}\n";
    }
    return out;
}

void WriteManifest(const std::filesystem::path& root, const std::string& folderName,
                   std::string_view keyword) {
    DownloadRecord record(root / kRecordFileName);
    const std::filesystem::path folder = folderName.empty() ? root : root / folderName;
    webutil::WriteFileAtomically(folder / kManifestFileName,
                                 BuildManifest(record.Pictures(folderName), keyword));
}

}  // namespace korvel
