#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "results/entry_source.h"

namespace korvel {

// Reads the record that holds the key starting at keyAt (the opening quote of "objURL", say): the
// innermost JSON object around it, which result pages and the service's JSON answers write alike. Its
// text is parsed leniently: an escape JSON does not know, such as \', stands for the character itself.
// Addresses in the service's encoded form are decoded, the title is plain text. A record that cannot be
// found or read gives an empty EntrySource.
EntrySource ReadEntrySource(std::string_view page, std::size_t keyAt);

// The texts a record gives of its picture's source, as it writes them.
struct SourceTexts {
    std::string fromUrl, title, titleEnc, hover, middle, thumb, type;

    // The text a key of the record gives, or nullptr for a key that says nothing of the source.
    std::string* Field(std::string_view key);
};

// The source those texts tell of: addresses in the service's encoded form decoded, the title as plain
// text.
EntrySource SourceOf(const SourceTexts& texts);

// JSON text as the service writes it made readable by a strict reader: inside strings, an escape JSON does
// not know (such as \') loses its backslash and stands for the character itself.
std::string RepairEscapes(std::string_view json);

}  // namespace korvel
