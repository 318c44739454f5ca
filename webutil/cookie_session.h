#pragma once

#include <array>
#include <memory>
#include <mutex>

namespace webutil {

// Cookies kept in memory for a run of FetchText calls, as a browser keeps them for a visit: a cookie one
// reply sets goes with every later request through the same session. Nothing is written to disk. The
// session must outlive every call that uses it; calls on several threads may share it.
class CookieSession {
  public:
    CookieSession();
    CookieSession(const CookieSession&) = delete;
    CookieSession& operator=(const CookieSession&) = delete;

    // libcurl's share handle (its CURLSH is a typedef of void), or null when it could not be made.
    void* native() const { return share_.get(); }

    using Locks = std::array<std::mutex, 16>;

  private:
    struct Cleanup {
        void operator()(void* share) const;
    };

    Locks locks_;
    std::unique_ptr<void, Cleanup> share_;  // released before the locks it uses
};

}  // namespace webutil
