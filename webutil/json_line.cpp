#include "webutil/json_line.h"

#include <cstdio>

#include "webutil/utf8.h"

namespace webutil {

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        const Utf8Character character = ReadUtf8(text);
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
            AppendUtf8(out, code);
        }
        text.remove_prefix(character.length);
    }
    out += '"';
}

void JsonLine::Key(std::string_view key) {
    if (!first_) {
        out_ += ',';
    }
    first_ = false;
    AppendJsonString(out_, key);
    out_ += ':';
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view value) {
    if (value.empty()) {
        return Null(key);
    }
    Key(key);
    AppendJsonString(out_, value);
    return *this;
}

JsonLine& JsonLine::Number(std::string_view key, std::int64_t value) {
    Key(key);
    out_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::Truth(std::string_view key, bool value) {
    Key(key);
    out_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::Null(std::string_view key) {
    Key(key);
    out_ += "null";
    return *this;
}

}  // namespace webutil
