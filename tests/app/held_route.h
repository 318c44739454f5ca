#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

// A server route that starts its reply and then holds the request until released, so a test knows
// where a worker stands: inside a transfer. Release it before the server goes.
class HeldRoute {
  public:
    ~HeldRoute() { Release(); }

    // Serves path: the first bytes of a body of promised length, then waits for Release.
    void Install(httplib::Server& server, const std::string& path);
    bool Entered() const;
    void Release();

  private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool entered_ = false;
    bool release_ = false;
};
