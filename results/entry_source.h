#pragma once

#include <string>

namespace korvel {

// What a result record tells of a picture beyond its address and size, as far as the record has it:
// empty texts where it says nothing.
struct EntrySource {
    std::string sourcePage{};  // the page the picture stands on
    std::string title{};       // that page's title, as plain text
    // The service's own copies of the picture, largest first.
    std::string hoverAddress{};
    std::string middleAddress{};
    std::string thumbAddress{};
    std::string type{};  // as the service names it: "jpg", "png", "gif"...

    bool operator==(const EntrySource&) const = default;
};

}  // namespace korvel
