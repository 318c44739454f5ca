#include "webutil/robots_tag.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "webutil/text.h"

namespace webutil {

namespace {

constexpr std::array<std::string_view, 4> kOptOutDirectives = {"noai", "noimageai", "noindex",
                                                               "noimageindex"};
// Directives written "name: value", whose name is not an agent.
constexpr std::array<std::string_view, 4> kValuedDirectives = {"unavailable_after", "max-snippet",
                                                               "max-image-preview", "max-video-preview"};

// A product token as a user agent names itself: letters, digits, '-', '_' and '.'.
bool IsAgentName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
}

bool Contains(const auto& names, std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

std::optional<std::string> OptOutDirective(const std::vector<std::string>& values) {
    for (const std::string& value : values) {
        bool applies = true;  // a line without an agent speaks to every one
        for (std::size_t start = 0; start <= value.size();) {
            const std::size_t comma = std::min(value.find(',', start), value.size());
            std::string directive =
                AsciiLowercase(Trim(std::string_view(value).substr(start, comma - start)));
            start = comma + 1;
            if (const std::size_t colon = directive.find(':'); colon != std::string::npos) {
                const std::string name(Trim(std::string_view(directive).substr(0, colon)));
                if (IsAgentName(name) && !Contains(kValuedDirectives, name)) {
                    applies = Contains(kOwnAgentNames, name);
                    directive = std::string(Trim(std::string_view(directive).substr(colon + 1)));
                }
            }
            if (applies && Contains(kOptOutDirectives, directive)) {
                return directive;
            }
        }
    }
    return std::nullopt;
}

}  // namespace webutil
