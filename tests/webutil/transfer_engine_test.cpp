#include "webutil/transfer_engine.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "tests/support/test_server.h"
#include "webutil/http.h"

namespace {

// Serves "/n/<n>" with a body naming n, over connections it keeps open, and counts the client
// connections that asked.
class CountingServer {
  public:
    CountingServer() {
        server_.server().set_keep_alive_max_count(1000);
        server_.server().Get(
            R"(/n/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
                {
                    std::lock_guard lock(mutex_);
                    clientPorts_.insert(request.remote_port);
                }
                response.set_content("body " + std::string(request.matches[1]), "application/octet-stream");
            });
        server_.Start();
    }

    std::string Url(int n) const { return server_.Url("/n/" + std::to_string(n)); }
    int Connections() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(clientPorts_.size());
    }

  private:
    korvel::test::TestServer server_;
    std::mutex mutex_;
    std::set<int> clientPorts_;
};

// Every kind of call made through one engine, one after another, rides on the same connection.
TEST(TransferEngineTest, CallsThroughOneEngineReuseTheirConnection) {
    CountingServer server;
    webutil::TransferEngine engine;
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(webutil::FetchText(server.Url(n), false, {}, {}, {.engine = &engine}),
                  "body " + std::to_string(n));
    }
    EXPECT_EQ(webutil::FetchRaw(server.Url(10), false, {}, {}, &engine), "body 10");
    EXPECT_EQ(webutil::FetchText(server.Url(11), false, {}, {}, {.engine = &engine}), "body 11");
    EXPECT_EQ(server.Connections(), 1);
}

// Without an engine a call keeps nothing: each one connects anew.
TEST(TransferEngineTest, CallsWithoutAnEngineEachConnectAnew) {
    CountingServer server;
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(webutil::FetchRaw(server.Url(n), false), "body " + std::to_string(n));
    }
    EXPECT_EQ(webutil::FetchText(server.Url(3), false), "body 3");
    EXPECT_EQ(server.Connections(), 4);
}

}  // namespace
