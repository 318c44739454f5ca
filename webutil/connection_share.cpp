/*
 * Selects connections as the data a CurlShare shares.
 */
#include "webutil/connection_share.h"

#include <curl/curl.h>

namespace webutil {

ConnectionShare::ConnectionShare() : CurlShare(CURL_LOCK_DATA_CONNECT) {}

}  // namespace webutil
