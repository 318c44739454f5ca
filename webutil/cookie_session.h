#pragma once

#include "webutil/curl_share.h"

namespace webutil {

// Cookies kept in memory for a run of FetchText calls, as a browser keeps them for a visit: a cookie one
// reply sets goes with every later request through the same session. Nothing is written to disk.
class CookieSession : public CurlShare {
  public:
    CookieSession();
};

}  // namespace webutil
