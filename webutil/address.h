#pragma once

#include <string>
#include <string_view>

// What an address names, as libcurl reads it.
namespace webutil {

// The host an address names; empty for a text that is no address with a host.
std::string HostOf(std::string_view address);

// "scheme://host:port" of an address, the unit in which transfers to one server are counted; the address
// itself when it cannot be read as one.
std::string OriginOf(const std::string& address);

// text with every byte but the letters, digits and "-._~" written as %XX, as libcurl escapes.
std::string PercentEncoded(std::string_view text);

// text with every %XX read as its byte, as libcurl reads them (a proxy's user and password among them).
std::string PercentDecoded(std::string_view text);

}  // namespace webutil
