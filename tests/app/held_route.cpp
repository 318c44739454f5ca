/*
 * Answers in two provider calls: the first sends 1,000 of the promised 100,000 bytes and sets
 * entered_, the second blocks until Release or for 30 seconds at most.
 */
#include "tests/app/held_route.h"

void HeldRoute::Install(httplib::Server& server, const std::string& path) {
    server.Get(path, [this](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            100'000, "image/jpeg", [this](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(std::string(1000, 'h').data(), 1000);
                    std::lock_guard lock(mutex_);
                    entered_ = true;
                    return true;
                }
                std::unique_lock lock(mutex_);
                // The predicate lets a Release that came before this wait count. release_ is not
                // reset, so later requests are not held either.
                released_.wait_for(lock, std::chrono::seconds(30), [this] { return release_; });
                return false;  // the reply never completes
            });
    });
}

bool HeldRoute::Entered() const {
    std::lock_guard lock(mutex_);
    return entered_;
}

void HeldRoute::Release() {
    {
        std::lock_guard lock(mutex_);
        release_ = true;
    }
    released_.notify_all();
}
