#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_server.h"

namespace korvel::test {

// A local picture server: "/img/<n>" answers Picture(n); "/hold/<n>" answers Picture(n) too, but only
// after the test released it, so a download can be held at a known point; "/moved/<n>" redirects to
// "/img/<n>" with a long body of its own; "/missing" answers 404 and "/forbidden" 403.
class PictureService {
  public:
    PictureService();
    ~PictureService();
    PictureService(const PictureService&) = delete;
    PictureService& operator=(const PictureService&) = delete;

    // A small JPEG, a different picture for every n.
    static std::string Picture(int n);

    std::string Url(const std::string& path) const { return server_.Url(path); }
    // Number of requests answered or being answered.
    int RequestCount() const;
    std::vector<std::string> Targets() const;
    // Number of distinct client connections that asked for "/img/..." pictures.
    int PictureConnectionCount();

    // Waits until `count` requests for "/hold/..." have arrived; false after ten seconds.
    bool WaitUntilHeld(int count);
    // Lets every held request go on, and every later one pass at once.
    void ReleaseHolds();

  private:
    TestServer server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool released_ = false;
    std::set<int> clientPorts_;
};

}  // namespace korvel::test
