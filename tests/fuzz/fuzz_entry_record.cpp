// Records read leniently from any text: every key position gives an answer without a crash, the
// extractor keeps one source beside each address, and so does the JSON reader, with never more widths or
// heights than addresses.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "collect/entry_record.h"
#include "collect/json_answer.h"
#include "collect/page_extractor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1)) {
        korvel::ReadEntrySource(text, at);
    }
    korvel::ReadEntrySource(text, size);
    const korvel::PageEntries entries = korvel::ExtractEntries(text);
    if (entries.sources.size() != entries.addresses.size()) {
        std::abort();
    }
    const korvel::PageEntries answer = korvel::ReadJsonAnswer(text);
    if (answer.sources.size() != answer.addresses.size() || answer.widths.size() > answer.addresses.size() ||
        answer.heights.size() > answer.addresses.size()) {
        std::abort();
    }
    return 0;
}
