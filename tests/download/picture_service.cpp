/*
 * Serves generated pictures over a local HTTP server and lets a test steer and observe the
 * downloads. Handlers run on the server's threads and share the port set, the held count and the
 * release flag with the test thread, all under one mutex. A test waits until requests are held,
 * does its work, then releases them.
 */
#include "tests/download/picture_service.h"

#include <chrono>

#include "tests/support/test_pictures.h"

namespace korvel::test {

PictureService::PictureService() {
    auto& http = server_.server();
    http.Get(R"(/img/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex_);
            // A connection that is reused keeps its client port, so the size of the set counts
            // connections and not requests.
            clientPorts_.insert(request.remote_port);
        }
        response.set_content(Picture(std::stoi(request.matches[1])), "image/jpeg");
    });
    http.Get(R"(/hold/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        {
            std::unique_lock lock(mutex_);
            // Counts arrivals and never goes down, so a wait for a count still succeeds after the
            // release.
            ++held_;
            changed_.notify_all();
            // Waiting gives up the mutex, so other requests can arrive meanwhile. Once released,
            // the condition holds at once and later requests do not stop here.
            changed_.wait(lock, [this] { return released_; });
        }
        response.set_content(Picture(std::stoi(request.matches[1])), "image/jpeg");
    });
    http.Get(R"(/moved/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect("/img/" + std::string(request.matches[1]));
        response.set_content(std::string(50'000, 'r'), "text/html");
    });
    http.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("no such picture", "text/plain");
    });
    http.Get("/forbidden", [](const httplib::Request&, httplib::Response& response) {
        response.status = 403;
        response.set_content("forbidden", "text/plain");
    });
    // Started last, when every route is in place.
    server_.Start();
}

PictureService::~PictureService() {
    // A held handler would keep the server from stopping.
    ReleaseHolds();
}

std::string PictureService::Picture(int n) {
    return TestPicture(n);
}

int PictureService::RequestCount() const {
    return static_cast<int>(server_.Requests().size());
}

std::vector<std::string> PictureService::Targets() const {
    return server_.Targets();
}

int PictureService::PictureConnectionCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(clientPorts_.size());
}

bool PictureService::WaitUntilHeld(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= count; });
}

void PictureService::ReleaseHolds() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, or a handler that has just tested the flag could miss the
        // notification and sleep on.
        released_ = true;
    }
    changed_.notify_all();
}

}  // namespace korvel::test
