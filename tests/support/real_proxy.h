#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_directory.h"

namespace korvel::test {

// A real proxy on 127.0.0.1, run for as long as the object lives: tinyproxy for HTTP, microsocks for
// SOCKS 5, with credentials when they are given. Throws std::runtime_error when its program is missing
// or does not come up, so that a test without it fails instead of passing quietly.
class RealProxy {
  public:
    // kHttpTunnelsTo443 is tinyproxy set up as many HTTP proxies are, to open tunnels to port 443 only.
    enum class Kind { kHttp, kHttpTunnelsTo443, kSocks5 };

    explicit RealProxy(Kind kind, std::string user = {}, std::string password = {});
    ~RealProxy();
    RealProxy(const RealProxy&) = delete;
    RealProxy& operator=(const RealProxy&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:port" or "socks5://127.0.0.1:port", with the credentials it was given.
    std::string Address() const;
    // The same with other credentials (none when user is empty).
    std::string AddressWith(const std::string& user, const std::string& password) const;
    // What the proxy wrote about the requests it passed on: tinyproxy's log, microsocks's output.
    std::string Log() const;

  private:
    bool Start();
    void Stop();

    Kind kind_;
    std::string user_;
    std::string password_;
    ScratchDirectory scratch_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace korvel::test
