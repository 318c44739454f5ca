/*
 * Turns the service's JSON answer into the parallel lists of PageEntries in two steps. Read mends
 * the escapes and drives AnswerReader, whose callbacks gather raw records using a depth count and
 * the key last seen; EntriesOf then decodes them into lists. The two public functions differ in
 * how they take a fault: ReadJsonAnswer keeps what was gathered before it, while ReadServiceAnswer
 * gives no entries at all.
 */
#include "collect/json_answer.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collect/address_decoder.h"
#include "collect/entry_record.h"

namespace korvel {

namespace {

// One record of "data", as far as an entry needs it.
struct Record {
    // Unset means the record has no usable "objURL" and gives no entry; an empty string still
    // gives one.
    std::optional<std::string> address;
    std::optional<std::string> width;
    std::optional<std::string> height;
    SourceTexts source;
};

// Walks the answer once and keeps the records of the top object's "data" list; everything else, nested
// values included, is passed over without being built.
class AnswerReader : public nlohmann::json_sax<nlohmann::json> {
  public:
    std::vector<Record> records;
    bool sawRecordList = false;  // the top object's "data" is a list

    // Chooses where the value that follows goes. In {"data":[{"width":640}]}, "data" at depth 1
    // sets inData_, the list raises depth_ to 2, the object adds a record at depth 3, "width" sets
    // kWidth, and Take stores "640".
    bool key(string_t& name) override {
        target_ = Target::kNone;
        if (depth_ == 1) {
            inData_ = name == "data";
        } else if (InRecord()) {
            if (name == "objURL") {
                target_ = Target::kAddress;
            } else if (name == "width") {
                target_ = Target::kWidth;
            } else if (name == "height") {
                target_ = Target::kHeight;
            } else if (std::string* field = records.back().source.Field(name)) {
                target_ = Target::kSource;
                // Points into the last record, so it must be used before records grows; the key's
                // value comes first, which keeps that order.
                sourceField_ = field;
            }
        }
        return true;
    }
    bool string(string_t& value) override { return Take(std::move(value)); }
    bool number_integer(number_integer_t value) override { return Take(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Take(std::to_string(value)); }
    // Takes the number's own text rather than the parsed value, so 12.50 stays "12.50".
    bool number_float(number_float_t, const string_t& text) override { return Take(text); }
    bool null() override { return Skip(); }
    bool boolean(bool) override { return Skip(); }
    bool binary(binary_t&) override { return Skip(); }
    bool start_object(std::size_t) override {
        if (depth_ == 2 && inData_ && dataIsList_) {
            records.emplace_back();
        }
        return Open();
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override {
        if (depth_ == 1 && inData_) {
            dataIsList_ = true;
            sawRecordList = true;
        }
        return Open();
    }
    bool end_array() override {
        // depth_ still counts the list being closed, so this must be tested before Close lowers
        // it.
        if (depth_ == 2) {
            dataIsList_ = false;
        }
        return Close();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Ends the parse as failed; records keeps what was taken so far, its last one perhaps half
        // filled.
        return false;
    }

  private:
    enum class Target { kNone, kAddress, kWidth, kHeight, kSource };

    // Depth 1 is the top object, 2 the "data" list, 3 one of its records.
    bool InRecord() const { return depth_ == 3 && inData_ && dataIsList_ && !records.empty(); }

    // A value of a record's own key; a value at any other place is passed over.
    bool Take(std::string value) {
        if (depth_ == 3 && target_ != Target::kNone) {
            Record& record = records.back();
            switch (target_) {
                case Target::kAddress:
                    record.address = std::move(value);
                    break;
                case Target::kWidth:
                    record.width = std::move(value);
                    break;
                case Target::kHeight:
                    record.height = std::move(value);
                    break;
                case Target::kSource:
                    *sourceField_ = std::move(value);
                    break;
                case Target::kNone:
                    break;
            }
        }
        return Skip();
    }
    // Clearing the target ties it to the one value right after its key. Open comes through here
    // too, so in "width":[5,6] neither number is taken, and a null leaves the field unset.
    bool Skip() {
        target_ = Target::kNone;
        return true;
    }
    bool Open() {
        ++depth_;
        return Skip();
    }
    bool Close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    bool inData_ = false;
    bool dataIsList_ = false;
    Target target_ = Target::kNone;
    std::string* sourceField_ = nullptr;
};

}  // namespace

namespace {

// Reads the answer; false when it is not JSON through to its end.
bool Read(std::string_view answer, AnswerReader& reader) {
    return nlohmann::json::sax_parse(RepairEscapes(answer), &reader);
}

// Widths and heights stop for good at the first gap, so that index i in any list means the same
// entry. With three addressed records, the second lacking a width, the result has three addresses,
// sources and heights but one width. The strings are moved out, so records is spent afterwards.
PageEntries EntriesOf(std::vector<Record>& records) {
    PageEntries entries;
    bool widthsGoOn = true;
    bool heightsGoOn = true;
    for (Record& record : records) {
        // An empty {} in the list ends up here; being skipped first, it does not stop the widths
        // or heights.
        if (!record.address) {
            continue;
        }
        entries.addresses.push_back(DecodeAddress(*record.address));
        entries.sources.push_back(SourceOf(record.source));
        widthsGoOn = widthsGoOn && record.width.has_value();
        heightsGoOn = heightsGoOn && record.height.has_value();
        if (widthsGoOn) {
            entries.widths.push_back(std::move(*record.width));
        }
        if (heightsGoOn) {
            entries.heights.push_back(std::move(*record.height));
        }
    }
    return entries;
}

}  // namespace

PageEntries ReadJsonAnswer(std::string_view answer) {
    AnswerReader reader;
    // The result is ignored on purpose: an answer cut off midway still gives its earlier records,
    // and the broken one too if its address had been read.
    Read(answer, reader);
    return EntriesOf(reader.records);
}

std::optional<PageEntries> ReadServiceAnswer(std::string_view answer) {
    AnswerReader reader;
    // {"data":[]} passes and gives empty lists, while {"data":{}} parses but has no record list
    // and gives nullopt.
    if (!Read(answer, reader) || !reader.sawRecordList) {
        return std::nullopt;
    }
    return EntriesOf(reader.records);
}

}  // namespace korvel
