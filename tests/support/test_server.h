#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvel::test {

// An HTTP server on 127.0.0.1 and a free port, serving what a test registers on server() before Start().
// Every request it answered is recorded.
class TestServer {
  public:
    struct Request {
        std::string target;  // path and query as sent
        std::string userAgent;
    };

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& server() { return server_; }
    // Starts listening; throws std::runtime_error when the server is not up within ten seconds.
    void Start();

    int port() const { return port_; }
    std::string host() const;                        // "127.0.0.1:port"
    std::string Url(const std::string& path) const;  // "http://127.0.0.1:port" + path
    std::vector<Request> Requests() const;
    std::vector<std::string> Targets() const;  // the targets of Requests(), in order
    void ClearRequests();                      // forgets the requests so far

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread listener_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

// Answers with bytes that outlive the server, written from where they lie instead of copied into the reply:
// a bench that measures its own process would otherwise count the freed copies its server's threads keep in
// their heaps.
void ReplyWithBytes(httplib::Response& response, const std::string& bytes, const std::string& contentType);

// A port on 127.0.0.1 that nothing listens on: connections to it are refused. It stays bound, and so
// no other server (of a test running beside this one) is given it, until the process ends.
int UnusedPort();

// A port on 127.0.0.1 whose connections are taken (by the system's backlog) but never answered.
class SilentPort {
  public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace korvel::test
