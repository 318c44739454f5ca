#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel {

// One start tag: its name in lower case and its attributes as written (names in lower case, values
// decoded), in document order.
struct HtmlTag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;

    // The first attribute called name, or null.
    const std::string* Attribute(std::string_view attribute) const;
    // True when the class attribute holds cls as one of its white-space separated names.
    bool HasClass(std::string_view cls) const;
};

// Calls visit with each start tag of html, in order. Comments and the text of script and style elements
// are passed over; a quoted attribute value may hold ">". Not a full HTML parser: enough to read the
// elements of a page that a service writes, whatever their attributes' order, quoting or spacing.
void ForEachStartTag(std::string_view html, const std::function<void(const HtmlTag&)>& visit);

}  // namespace korvel
