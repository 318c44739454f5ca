#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_server.h"

namespace korvel::test {

// Several origins (ports of 127.0.0.1) that answer as a real network would: each request waits one round
// trip plus the server's think time before its reply starts, a new connection costs two round trips more
// (the TCP and the HTTP handshake), and each connection's body flows at a fixed rate. Serves "/p/<n>.jpg"
// with body(n). Counts the most transfers any one origin had at once.
class PacedServer {
  public:
    struct Pacing {
        std::chrono::milliseconds roundTrip{40};
        std::chrono::milliseconds think{0};
        double bytesPerSecond = 2'000'000;
    };

    PacedServer(int origins, Pacing pacing, std::function<const std::string&(int n)> body);
    ~PacedServer();
    PacedServer(const PacedServer&) = delete;
    PacedServer& operator=(const PacedServer&) = delete;

    // The address of picture n, on origin n % origins.
    std::string Url(int n) const;
    // The most transfers one origin was answering at once, and all of them together, since the start or
    // the last ResetMostAtOnce.
    int MostAtOnceOnOneOrigin();
    int MostAtOnceInAll();
    void ResetMostAtOnce();
    int RequestCount();

  private:
    struct Origin;
    void Answer(Origin& origin, int n, const httplib::Request& request, httplib::Response& response);

    Pacing pacing_;
    std::function<const std::string&(int n)> body_;
    std::vector<std::unique_ptr<Origin>> origins_;
    std::mutex mutex_;
    int mostAtOnce_ = 0;
    int atOnceInAll_ = 0;
    int mostAtOnceInAll_ = 0;
    int requests_ = 0;
};

}  // namespace korvel::test
