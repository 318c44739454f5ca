#pragma once

#include <chrono>
#include <cstdint>

namespace webutil {

// Bounds on one transfer, so that a dead, slow or endless server never holds a worker for long.
struct TransferLimits {
    std::chrono::milliseconds connectTimeout{10'000};
    // A transfer slower than stallBytesPerSecond for stallSeconds is given up.
    long stallBytesPerSecond = 1;
    long stallSeconds = 30;
    std::chrono::milliseconds totalTimeout{300'000};
    // Result pages are about 165 KB; 32 MiB leaves room for any real page yet stops an endless body.
    std::uint64_t maxPageBytes = 32ull << 20;
    // Pictures from an image search are at most a few tens of MB.
    std::uint64_t maxFileBytes = 128ull << 20;
};

}  // namespace webutil
