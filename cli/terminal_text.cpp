#include "cli/terminal_text.h"

namespace korvel {

namespace {

// One character of a text: its length in bytes and the columns it takes.
struct Character {
    std::size_t bytes;
    int columns;
};

// East Asian wide and fullwidth characters: the CJK blocks, Hangul, and the fullwidth forms.
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

Character NextCharacter(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length <= 1 || length > text.size()) {
        return {1, 1};
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return {1, 1};
        }
        c = (c << 6) | (next & 0x3F);
    }
    return {length, IsWide(c) ? 2 : 1};
}

}  // namespace

int TerminalColumns(std::string_view text) {
    int columns = 0;
    while (!text.empty()) {
        const Character c = NextCharacter(text);
        columns += c.columns;
        text.remove_prefix(c.bytes);
    }
    return columns;
}

std::string CutToColumns(std::string_view text, int columns) {
    std::size_t kept = 0;
    int used = 0;
    while (kept < text.size()) {
        const Character c = NextCharacter(text.substr(kept));
        if (used + c.columns > columns) {
            break;
        }
        used += c.columns;
        kept += c.bytes;
    }
    return std::string(text.substr(0, kept));
}

}  // namespace korvel
