#pragma once

#include <cstddef>
#include <string_view>

#include "results/entry_source.h"

namespace korvel {

// Reads the record that holds the key starting at keyAt (the opening quote of "objURL", say): the
// innermost JSON object around it, which result pages and the service's JSON answers write alike. Its
// text is parsed leniently: an escape JSON does not know, such as \', stands for the character itself.
// Addresses in the service's encoded form are decoded, the title is plain text. A record that cannot be
// found or read gives an empty EntrySource.
EntrySource ReadEntrySource(std::string_view page, std::size_t keyAt);

}  // namespace korvel
