#include "tests/support/test_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace korvel::test {

TestServer::TestServer() {
    // Replies go out at once, as a real web server sends them (nginx's tcp_nodelay): with Nagle's
    // algorithm on, a small reply on a kept-alive connection waits up to 40 ms for the client's delayed
    // acknowledgement of its headers.
    server_.set_tcp_nodelay(true);
    // Recorded before the handler runs, so a client that has its reply sees its request recorded.
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.target, request.get_header_value("User-Agent")});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("test server cannot bind 127.0.0.1");
    }
}

void TestServer::Start() {
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("test server did not start listening within ten seconds");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestServer::~TestServer() {
    server_.stop();
    if (listener_.joinable()) {
        listener_.join();
    }
}

std::string TestServer::host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string TestServer::Url(const std::string& path) const {
    return "http://" + host() + path;
}

std::vector<TestServer::Request> TestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TestServer::ClearRequests() {
    const std::lock_guard lock(mutex_);
    requests_.clear();
}

std::vector<std::string> TestServer::Targets() const {
    std::vector<std::string> targets;
    for (const Request& request : Requests()) {
        targets.push_back(request.target);
    }
    return targets;
}

namespace {

// Sockets bound to a port and never listening, closed as the process ends.
class BoundSockets {
  public:
    ~BoundSockets() {
        for (const int fd : fds_) {
            ::close(fd);
        }
    }
    void Keep(int fd) {
        const std::lock_guard lock(mutex_);
        fds_.push_back(fd);
    }

  private:
    std::mutex mutex_;
    std::vector<int> fds_;
};

}  // namespace

int UnusedPort() {
    // Closed at once, the port could go to a server of a test running beside this one before the
    // connection meant to be refused is made.
    static BoundSockets held;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("no port can be bound on 127.0.0.1");
    }
    held.Keep(fd);
    return ntohs(address.sin_port);
}

SilentPort::SilentPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("silent port cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

SilentPort::~SilentPort() {
    ::close(fd_);
}

void ReplyWithBytes(httplib::Response& response, const std::string& bytes, const std::string& contentType) {
    static constexpr std::size_t kChunk = 64 * 1024;
    response.set_content_provider(bytes.size(), contentType,
                                  [&bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      return sink.write(bytes.data() + offset, std::min(length, kChunk));
                                  });
}

}  // namespace korvel::test
