#pragma once

#include <memory>

namespace webutil::detail {

// Cleans up a libcurl multi handle (a CURLM*), for the unique_ptr that owns it.
struct MultiCleanup {
    void operator()(void* multi) const;
};

using MultiHandle = std::unique_ptr<void, MultiCleanup>;

}  // namespace webutil::detail
