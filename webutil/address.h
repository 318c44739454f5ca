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

}  // namespace webutil
