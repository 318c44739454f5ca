// ReplaceAllText against a plain position-by-position reference. The input is split at the first two
// 0x01 bytes into text, find and replacement.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webutil/text.h"

namespace {

// Replaces from left to right without overlap and never searches inserted text again: "aaa" with
// "aa" replaced by "b" gives "ba".
std::string Reference(std::string_view text, std::string_view find, std::string_view replacement) {
    // An empty find would match everywhere and never move the position forward.
    if (find.empty()) {
        return std::string(text);
    }
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        // Near the end compare sees only the bytes left, so a match cannot run past the text.
        if (text.compare(i, find.size(), find) == 0) {
            result.append(replacement);
            i += find.size();
        } else {
            result.push_back(text[i++]);
        }
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\x01');
    // Without a first separator the search stops here, since npos + 1 would wrap to 0.
    const std::size_t second = first == std::string_view::npos ? first : input.find('\x01', first + 1);
    if (second == std::string_view::npos) {
        return 0;
    }
    const std::string_view text = input.substr(0, first);
    const std::string_view find = input.substr(first + 1, second - first - 1);
    // Further 0x01 bytes stay part of the replacement.
    const std::string_view replacement = input.substr(second + 1);
    if (webutil::ReplaceAllText(text, find, replacement) != Reference(text, find, replacement)) {
        std::abort();
    }
    return 0;
}
