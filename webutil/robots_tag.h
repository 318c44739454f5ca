#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The X-Robots-Tag response header, as its owner uses it to keep a picture out of data sets.
namespace webutil {

inline constexpr char kRobotsTagHeader[] = "X-Robots-Tag";

// The user agents whose scoped lines ("korvel: noai") speak to Korvel: its own name and that of its
// terminal tool, regardless of case. A line scoped to any other agent ("otherbot: noai") does not.
inline constexpr std::string_view kOwnAgentNames[] = {"korvel", "korvel-collect"};

// The first directive that opts a picture out of data sets ("noai", "noimageai", "noindex" or
// "noimageindex", in lower case) among the values of the reply's X-Robots-Tag lines, one value a line;
// nothing when none does. Each value is a comma-separated list of directives, read regardless of case; a
// directive written "agent: directive" scopes it and those after it on the line to that agent, while the
// directives that take a value ("unavailable_after: <date>", "max-snippet: <n>", ...) are read as such.
std::optional<std::string> OptOutDirective(const std::vector<std::string>& values);

}  // namespace webutil
