#pragma once

#include <string_view>

#include "collect/page_extractor.h"

namespace korvel {

// What one answer of Bing's async image search came to.
struct BingAnswer {
    enum class Kind {
        kResults,     // one result element or more: the entries
        kEmpty,       // the result list without a result in it, or an empty body
        kUnreadable,  // neither: not an answer Korvel knows
    };
    Kind kind = Kind::kUnreadable;
    PageEntries entries{};
};

// Reads each result element (<a class="iusc" m="..." href="...">) of the answer, in its order. m holds
// JSON, HTML-escaped: murl gives the address (kept whole), turl the service's thumbnail copy, purl the
// source page and t the title. The width and height come from the href's expw= and exph=, "0" where it
// has none. An element whose m is not JSON with a murl text is no result.
BingAnswer ReadBingAnswer(std::string_view answer);

}  // namespace korvel
