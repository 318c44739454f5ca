#include "threads/background_pool.h"

#include <algorithm>

#include "threads/thread_priority.h"

namespace korvel {

BackgroundPool::BackgroundPool(int threads) {
    for (int i = 0; i < std::max(threads, 1); ++i) {
        threads_.emplace_back([this](std::stop_token stop) { Serve(stop); });
    }
}

BackgroundPool::~BackgroundPool() {
    for (std::jthread& thread : threads_) {
        thread.request_stop();
    }
    threads_.clear();  // joins
}

void BackgroundPool::Post(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
}

void BackgroundPool::Serve(std::stop_token stop) {
    LowerThisThreadPriority();
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            posted_.wait(lock, stop, [this] { return !tasks_.empty(); });
            if (stop.stop_requested()) {
                return;  // what is still queued is dropped
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace korvel
