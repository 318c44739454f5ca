/*
 * Serves pictures from several local servers at a set pace and counts the transfers under way.
 * Each server's route leads to Answer, which counts the request in, waits, then hands the HTTP
 * library a provider that sends the body in timed slices and a callback that counts the transfer
 * out. The counters and the connections seen are shared by the server threads under mutex_.
 */
#include "tests/support/paced_server.h"

#include <algorithm>
#include <thread>

namespace korvel::test {

struct PacedServer::Origin {
    TestServer server;
    std::set<std::pair<std::string, int>> connections;  // client address and port seen so far
    int atOnce = 0;
};

PacedServer::PacedServer(int origins, Pacing pacing, std::function<const std::string&(int n)> body)
    : pacing_(pacing), body_(std::move(body)) {
    for (int i = 0; i < origins; ++i) {
        // The handler keeps a reference to this Origin. It stays valid as origins_ grows, since
        // only the pointers move.
        auto origin = std::make_unique<Origin>();
        auto& http = origin->server.server();
        // As a web server keeps a connection open for many requests.
        http.set_keep_alive_max_count(1000);
        http.Get(R"(/p/(\d+)\.jpg)",
                 [this, &origin = *origin](const httplib::Request& request, httplib::Response& response) {
                     Answer(origin, std::stoi(request.matches[1]), request, response);
                 });
        // Started after the route is set, so no request arrives before it.
        origin->server.Start();
        origins_.push_back(std::move(origin));
    }
}

PacedServer::~PacedServer() = default;

std::string PacedServer::Url(int n) const {
    // With 3 origins, picture 7 is on origin 1 as "/p/7.jpg". There must be at least one origin.
    return origins_[static_cast<std::size_t>(n) % origins_.size()]->server.Url("/p/" + std::to_string(n) +
                                                                               ".jpg");
}

int PacedServer::MostAtOnceOnOneOrigin() {
    const std::lock_guard lock(mutex_);
    return mostAtOnce_;
}

int PacedServer::MostAtOnceInAll() {
    const std::lock_guard lock(mutex_);
    return mostAtOnceInAll_;
}

void PacedServer::ResetMostAtOnce() {
    const std::lock_guard lock(mutex_);
    // Only the peaks are reset. Transfers under way still count: with 3 running in all, the next
    // request sets the overall peak to 4.
    mostAtOnce_ = 0;
    mostAtOnceInAll_ = 0;
}

int PacedServer::RequestCount() {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void PacedServer::Answer(Origin& origin, int n, const httplib::Request& request,
                         httplib::Response& response) {
    bool newConnection = false;
    {
        const std::lock_guard lock(mutex_);
        ++requests_;
        newConnection = origin.connections.emplace(request.remote_addr, request.remote_port).second;
        mostAtOnce_ = std::max(mostAtOnce_, ++origin.atOnce);
        mostAtOnceInAll_ = std::max(mostAtOnceInAll_, ++atOnceInAll_);
    }
    // By default a new connection waits 120 ms and a reused one 40 ms. The lock is released first,
    // so that waiting requests overlap.
    std::this_thread::sleep_for(pacing_.roundTrip * (newConnection ? 3 : 1) + pacing_.think);
    // The provider reads this string after Answer has returned, so body_ must return a reference
    // that outlives the reply.
    const std::string& body = body_(n);
    const double bytesPerSecond = pacing_.bytesPerSecond;
    // The body goes out in slices, each when the rate allows it.
    response.set_content_provider(
        body.size(), "image/jpeg",
        [&body, bytesPerSecond, start = std::chrono::steady_clock::now()](
            std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Each slice is timed from the start of the body, not from the slice before, so delays
            // don't add up. At 2,000,000 bytes a second the first 16,384 bytes go out after about
            // 8.2 ms, the next after about 16.4 ms.
            constexpr std::size_t kSlice = 16 * 1024;
            const std::size_t size = std::min(length, kSlice);
            std::this_thread::sleep_until(
                start +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(offset + size) / bytesPerSecond)));
            return sink.write(body.data() + offset, size);
        },
        [this, &origin](bool) {
            // The flag for success is ignored, so a transfer that breaks off is counted out too.
            const std::lock_guard lock(mutex_);
            --origin.atOnce;
            --atOnceInAll_;
        });
}

}  // namespace korvel::test
