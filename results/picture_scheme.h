#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The program's own address scheme for the web pictures of a preview page, for a web view that cannot
// reach them itself (a proxy that wants a password): the window answers it with the program's own
// transfers. An address reads "korvel-picture:" and the picture's address percent-encoded, then
// "?from=" and its source page percent-encoded when the row names one, sent as the Referer as the
// downloads send it.
inline constexpr std::string_view kPictureScheme = "korvel-picture";

// What a picture scheme address asks for.
struct PictureRequest {
    std::string address;  // http or https
    std::string referer;  // http or https, or empty for none

    bool operator==(const PictureRequest&) const = default;
};

// The scheme's address of a web address (JSON-escaped slashes read as "/") and its source page, which is
// left out unless it is a web address too.
std::string PictureSchemeAddress(std::string_view address, std::string_view sourcePage);

// What a scheme address asks for; nothing for any other text, and for an address that names anything but
// an http or https one: the scheme never fetches a file or another scheme's address.
std::optional<PictureRequest> ReadPictureSchemeAddress(std::string_view url);

}  // namespace korvel
