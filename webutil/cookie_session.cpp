/*
 * Selects cookies as the data a CurlShare shares.
 */
#include "webutil/cookie_session.h"

#include <curl/curl.h>

namespace webutil {

CookieSession::CookieSession() : CurlShare(CURL_LOCK_DATA_COOKIE) {}

}  // namespace webutil
