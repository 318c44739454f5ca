// The single-pass extractor against the literal six steps (with the image address rule): both must give
// the same three lists for any page.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "collect/page_extractor.h"
#include "tests/support/literal_extractor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const korvel::PageEntries fast = korvel::ExtractEntries(page);
    const korvel::PageEntries literal = korvel::test::LiteralExtract(page);
    if (fast.addresses != literal.addresses || fast.widths != literal.widths ||
        fast.heights != literal.heights) {
        std::abort();
    }
    return 0;
}
