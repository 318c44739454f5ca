#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel {

// A few threads, at a lower priority than the window's, that run tasks in the order they were handed
// in. The destructor drops the tasks not yet begun, waits for those under way and joins.
class BackgroundPool {
  public:
    // threads is at least 1.
    explicit BackgroundPool(int threads);
    ~BackgroundPool();
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    // Any thread. A task must not throw.
    void Post(std::function<void()> task);

  private:
    void Serve(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any posted_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::jthread> threads_;  // last: started after the queue exists, joined before it goes
};

}  // namespace korvel
