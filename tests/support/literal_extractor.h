#pragma once

#include <string_view>

#include "collect/page_extractor.h"

namespace korvel::test {

// The extractor as six literal steps over full copies of the page. With keepAddressCommas set, a line that
// begins with "@img" after the quotes are cut is not cut at commas (the image address rule); without it,
// every line is cut at commas. Addresses in the service's encoded form are decoded.
PageEntries LiteralExtract(std::string_view page, bool keepAddressCommas = true);

}  // namespace korvel::test
