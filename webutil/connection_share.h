#pragma once

#include <array>
#include <memory>
#include <mutex>

namespace webutil {

// Lets a run of downloads reuse their connections, as the platform's download service keeps them open.
// Each download still has its own transfer; the connections close when the share goes, which must be
// after the last download using it has returned. Downloads on several threads may use one share.
class ConnectionShare {
  public:
    ConnectionShare();
    ConnectionShare(const ConnectionShare&) = delete;
    ConnectionShare& operator=(const ConnectionShare&) = delete;

    // libcurl's share handle (its CURLSH is a typedef of void), or null when it could not be made.
    void* native() const { return share_.get(); }

    // One lock per kind of shared data, as libcurl may hold two kinds at once.
    using Locks = std::array<std::mutex, 16>;

  private:
    struct Cleanup {
        void operator()(void* share) const;
    };

    Locks locks_;
    std::unique_ptr<void, Cleanup> share_;  // released before the locks it uses
};

}  // namespace webutil
