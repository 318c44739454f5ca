#pragma once

#include "webutil/curl_share.h"

namespace webutil {

// Lets a run of downloads reuse their connections, as the platform's download service keeps them open.
// Each download still has its own transfer; the connections close when the share goes.
class ConnectionShare : public CurlShare {
  public:
    ConnectionShare();
};

}  // namespace webutil
