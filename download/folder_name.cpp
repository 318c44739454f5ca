#include "download/folder_name.h"

namespace korvel {

namespace {

bool IsAsciiControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// U+0080 to U+009F, the C1 controls, are the bytes C2 80 to C2 9F in UTF-8.
bool IsC1Control(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size() || static_cast<unsigned char>(text[at]) != 0xC2) {
        return false;
    }
    const auto next = static_cast<unsigned char>(text[at + 1]);
    return next >= 0x80 && next <= 0x9F;
}

// The longest name a Linux file system takes, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// Cuts a UTF-8 name to at most kMaxNameBytes without splitting a character.
void FitNameLength(std::string& name) {
    if (name.size() <= kMaxNameBytes) {
        return;
    }
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    name.resize(cut);
}

}  // namespace

std::string SafeFolderName(std::string_view keyword) {
    if (keyword == "." || keyword == "..") {
        return std::string(keyword.size(), '_');
    }
    std::string name;
    name.reserve(keyword.size());
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        const auto byte = static_cast<unsigned char>(keyword[i]);
        if (byte == '/' || byte == '\\' || IsAsciiControl(byte)) {
            name += '_';
        } else if (IsC1Control(keyword, i)) {
            name += '_';
            ++i;
        } else {
            name += keyword[i];
        }
    }
    FitNameLength(name);
    return name;
}

}  // namespace korvel
