/*
 * Makes a keyword into a single folder name, with no separator or control character left in it,
 * and gives the download root's path.
 */
#include "download/folder_name.h"

#include "webutil/files.h"
#include "webutil/utf8.h"

namespace korvel {

namespace {

bool IsAsciiControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// U+0080 to U+009F, the C1 controls.
bool IsC1Control(const webutil::Utf8Character& c) {
    return c.valid && c.code >= 0x80 && c.code <= 0x9F;
}

}  // namespace

std::string SafeFolderName(std::string_view keyword) {
    // Both would pass the loop unchanged and name an existing directory; ".." becomes "__".
    if (keyword == "." || keyword == "..") {
        return std::string(keyword.size(), '_');
    }
    std::string name;
    name.reserve(keyword.size());
    while (!keyword.empty()) {
        const auto byte = static_cast<unsigned char>(keyword.front());
        const webutil::Utf8Character c = webutil::ReadUtf8(keyword);
        if (byte == '/' || byte == '\\' || IsAsciiControl(byte)) {
            name += '_';
            keyword.remove_prefix(1);
        } else if (IsC1Control(c)) {
            // One "_" for the whole character: the two bytes C2 85 give one.
            name += '_';
            keyword.remove_prefix(c.length);
        } else {
            // Only one byte; a longer character's other bytes follow in later turns, all above the
            // ASCII range tested first.
            name += keyword.front();
            keyword.remove_prefix(1);
        }
    }
    name.resize(webutil::Utf8CutAt(name, webutil::kMaxFileNameBytes));
    return name;
}

std::filesystem::path DownloadRoot(const std::filesystem::path& currentDirectory) {
    return currentDirectory / "data";
}

}  // namespace korvel
