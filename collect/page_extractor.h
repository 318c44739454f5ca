#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "results/entry_source.h"

namespace korvel {

// The image entries of one result page, as three lists that are expected to line up one to one: entry i
// is (addresses[i], widths[i], heights[i]). A page may yield fewer widths or heights than addresses.
struct PageEntries {
    std::vector<std::string> addresses;
    std::vector<std::string> widths;
    std::vector<std::string> heights;
    // Beside each address, what its record says of the picture's source.
    std::vector<EntrySource> sources;

    std::size_t EntryCount() const { return addresses.size(); }
};

// Cuts the "objURL", "width" and "height" entries out of a decoded result page. The page is not parsed:
// the three keys are marked, the text is broken into lines at CR, LF, quotes and commas, and the marked
// lines are picked, so every quirk of that cutting is kept (a zero character ends the page, keys are
// case-sensitive, a quoted width gives an empty text, one line may land in several lists). An image
// address is the exception: it runs to its closing quote, commas included, and one in the service's
// encoded form is decoded. Each address taken from an "objURL" key also gets what the record around the
// key says of the picture's source.
PageEntries ExtractEntries(std::string_view page);

}  // namespace korvel
