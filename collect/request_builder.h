#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// Form-encodes bytes: letters, digits and ! $ ' ( ) * - . @ _ stay, a space becomes "+", every other
// byte becomes "%XX" in uppercase hex. A zero byte ends the input.
std::string FormEncode(std::string_view bytes);

// The number of pages a depth index asks for (1, 3, 5, 10, 20 for 0..4); 0 for any other.
int DepthPageCount(int depthIndex);

// The result page addresses for a UTF-8 keyword and a depth index (0..4 for 1, 3, 5, 10, 20 pages),
// first page first; any other depth index gives none. host is "name" or "name:port".
std::vector<std::string> BuildPageAddresses(std::string_view host, std::string_view keyword, int depthIndex);

// The result page address of page pageIndex (from 0) as a search deeper than one page asks for it.
std::string BuildPageAddress(std::string_view host, std::string_view keyword, int pageIndex);

// The address of the service's JSON answer for the page pageIndex (from 0) of a UTF-8 keyword: 30 records
// from the offset pageIndex * 30, asked with the keys a browser's script sends.
std::string BuildJsonAddress(std::string_view host, std::string_view keyword, int pageIndex);

// The image search service's host[:port]: KORVEL_SEARCH_HOST, or "image.baidu.com" when unset or empty.
std::string SearchHost();

}  // namespace korvel
