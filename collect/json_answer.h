#pragma once

#include <optional>
#include <string_view>

#include "collect/page_extractor.h"

namespace korvel {

// Reads the service's JSON answer ({"data":[{"objURL":..., "width":..., "height":..., ...}, ..., {}]}) as
// JSON, whatever its key order and white space, after mending the escapes JSON does not know (\'). Each
// record of "data" with an "objURL" gives an entry: its address (decoded when in the service's encoded
// form), its width and height as the answer writes them, and its source; nested records and other keys
// are passed over. The lists line up one to one, up to the first record that lacks a width or a height:
// from there on the widths or heights stop, as on a result page. An answer that is not JSON gives what
// was read before the fault.
PageEntries ReadJsonAnswer(std::string_view answer);

// The entries of an answer that reads as the service's: JSON whose top object holds its "data" record
// list, which may be empty. nullopt for anything else: text that is not JSON, or JSON without that list.
std::optional<PageEntries> ReadServiceAnswer(std::string_view answer);

}  // namespace korvel
