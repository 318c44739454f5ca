#include "collect/entry_record.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "collect/address_decoder.h"
#include "webutil/html_text.h"
#include "webutil/text.h"

namespace korvel {

namespace {

// A record is a few kilobytes; no search goes further than this from the key.
constexpr std::size_t kMaxRecordBytes = 16 * 1024;

bool IsEscaped(std::string_view text, std::size_t at) {
    std::size_t backslashes = 0;
    while (at > backslashes && text[at - backslashes - 1] == '\\') {
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

// The opening brace of the object around keyAt, which stands outside any string. Walking back, a quote
// closes a string whose opening quote is the previous unescaped one.
std::optional<std::size_t> RecordStart(std::string_view page, std::size_t keyAt) {
    const std::size_t limit = keyAt > kMaxRecordBytes ? keyAt - kMaxRecordBytes : 0;
    int depth = 0;
    for (std::size_t at = keyAt; at > limit;) {
        const char c = page[--at];
        if (c == '"') {
            do {
                if (at == limit) {
                    return std::nullopt;
                }
                --at;
            } while (page[at] != '"' || IsEscaped(page, at));
        } else if (c == '}' || c == ']') {
            ++depth;
        } else if (c == '{' || c == '[') {
            if (depth == 0) {
                return c == '{' ? std::optional(at) : std::nullopt;
            }
            --depth;
        }
    }
    return std::nullopt;
}

// JSON text from its start, with the backslash of each escape JSON does not know dropped inside strings.
// With firstValueOnly, ends at the close of the object or list that opens the text, and is empty when it
// does not close.
std::string RepairedJson(std::string_view text, bool firstValueOnly) {
    static constexpr std::string_view kJsonEscapes = "\"\\/bfnrtu";
    std::string json;
    json.reserve(text.size());
    int depth = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\' && at + 1 < text.size()) {
                const char next = text[at + 1];
                if (kJsonEscapes.find(next) != std::string_view::npos) {
                    json.push_back(c);
                }
                json.push_back(next);
                ++at;
                continue;
            }
            inString = c != '"';
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0 && firstValueOnly) {
                json.push_back(c);
                return json;
            }
        }
        json.push_back(c);
    }
    return firstValueOnly ? std::string() : json;
}

// The object that starts at start, as JSON, repaired; empty when it does not close within the limit.
std::string RepairedRecord(std::string_view page, std::size_t start) {
    return RepairedJson(page.substr(start, kMaxRecordBytes), true);
}

// Takes the text values of the record's own keys that a source needs, and passes over the rest, nested
// records and lists included, without building them.
class SourceFields : public nlohmann::json_sax<nlohmann::json> {
  public:
    SourceTexts texts;

    bool key(string_t& name) override {
        target_ = depth_ == 1 ? texts.Field(name) : nullptr;
        return true;
    }
    bool string(string_t& value) override {
        if (depth_ == 1 && target_ != nullptr) {
            *target_ = std::move(value);
        }
        return Value();
    }
    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override { return Open(); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    bool Value() {
        target_ = nullptr;
        return true;
    }
    bool Open() {
        ++depth_;
        return Value();
    }
    bool Close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    std::string* target_ = nullptr;
};

// A title written as HTML ("<strong>猫</strong> &amp;&nbsp;狗") as plain text ("猫 & 狗"; a no-break space is
// a plain one in a title).
std::string PlainTitle(std::string_view html) {
    return webutil::ReplaceAllText(webutil::PlainTextOfHtml(html), "\u00A0", " ");
}

}  // namespace

std::string* SourceTexts::Field(std::string_view key) {
    const std::pair<std::string_view, std::string*> fields[] = {
        {"fromURL", &fromUrl}, {"fromPageTitle", &title}, {"fromPageTitleEnc", &titleEnc},
        {"hoverURL", &hover},  {"middleURL", &middle},    {"thumbURL", &thumb},
        {"type", &type}};
    for (const auto& [name, field] : fields) {
        if (key == name) {
            return field;
        }
    }
    return nullptr;
}

EntrySource SourceOf(const SourceTexts& texts) {
    return {.sourcePage = DecodeAddress(texts.fromUrl),
            .title = texts.titleEnc.empty() ? PlainTitle(texts.title) : texts.titleEnc,
            .hoverAddress = DecodeAddress(texts.hover),
            .middleAddress = DecodeAddress(texts.middle),
            .thumbAddress = DecodeAddress(texts.thumb),
            .type = texts.type};
}

std::string RepairEscapes(std::string_view json) {
    return RepairedJson(json, false);
}

EntrySource ReadEntrySource(std::string_view page, std::size_t keyAt) {
    const std::optional<std::size_t> start = RecordStart(page, std::min(keyAt, page.size()));
    if (!start) {
        return {};
    }
    const std::string record = RepairedRecord(page, *start);
    SourceFields fields;
    if (record.empty() || !nlohmann::json::sax_parse(record, &fields)) {
        return {};
    }
    return SourceOf(fields.texts);
}

}  // namespace korvel
