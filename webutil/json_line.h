#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace webutil {

// Writes one JSON object onto a line of out, key by key, for JSON Lines files: a text is a string (a byte
// that is not part of a valid UTF-8 sequence becomes U+FFFD), or null where it is empty; numbers and
// truth values are written as such, so each key keeps one type from line to line. The object and its line
// end as the JsonLine goes: made as a temporary, at the end of the statement that writes its keys.
class JsonLine {
  public:
    explicit JsonLine(std::string& out) : out_(out) { out_ += '{'; }
    ~JsonLine() { out_ += "}\n"; }
    JsonLine(const JsonLine&) = delete;
    JsonLine& operator=(const JsonLine&) = delete;

    JsonLine& Text(std::string_view key, std::string_view value);
    JsonLine& Number(std::string_view key, std::int64_t value);
    JsonLine& Truth(std::string_view key, bool value);
    JsonLine& Null(std::string_view key);

  private:
    void Key(std::string_view key);

    std::string& out_;
    bool first_ = true;
};

// text as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace webutil
