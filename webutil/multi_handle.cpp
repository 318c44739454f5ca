/*
 * Keeps the libcurl call out of the header, where the handle is a void*.
 */
#include "webutil/multi_handle.h"

#include <curl/curl.h>

namespace webutil::detail {

void MultiCleanup::operator()(void* multi) const {
    curl_multi_cleanup(multi);
}

}  // namespace webutil::detail
