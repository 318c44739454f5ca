#pragma once

#include <string>
#include <vector>

namespace korvel::test {

// One entry of a result page fixture. width and height are written into the record as they stand, so a
// test may give "640" or a quoted "\"640\"".
struct FixtureEntry {
    std::string address;
    std::string width;
    std::string height;
};

// An address through the search service's relay, with the comma and signature real pages carry.
std::string RelayAddress(int n);

// n entries whose addresses are base + "/img/<page>-<j>.jpg" and whose widths run 300, 320, ...
std::vector<FixtureEntry> MakeEntries(int page, int n, const std::string& base);

// A result page shaped like the real ones: about 165 KB of HTML and script around a
// flip.setData('imgData', {... "data":[{...},...,{}]}) call with the entries' records (keys in the
// service's order, irregular spacing, \/ escapes, <strong> tags, commas in other values), followed by
// further blocks, one with "width": "240".
std::string MakeResultPage(const std::vector<FixtureEntry>& entries);

// An address in the service's encoded form ("http://" becomes "ippr_z2C$qAzdH3FAzdH3F"): the inverse of
// the decoding the extractor does.
std::string EncodeAddress(const std::string& address);

// A JSON answer of the service shaped like the real ones: {"queryEnc":..., "data":[{...},...,{}]}, each
// record with its objURL and fromURL encoded, the service's copies (thumbURL, middleURL, hoverURL under
// copiesBase + "/copy/<n>-<size>.jpg"), a title with <strong> marks and an escape JSON does not know (\').
std::string MakeJsonAnswer(const std::vector<FixtureEntry>& entries,
                           const std::string& copiesBase = "http://copies");

// The same records as MakeJsonAnswer writes (copies under "http://copies"), laid out otherwise: indented
// over many lines, keys in another order with white space around the colons, and nested records (whose
// keys must not count) before and after each record's own keys.
std::string MakeLooseJsonAnswer(const std::vector<FixtureEntry>& entries);

}  // namespace korvel::test
