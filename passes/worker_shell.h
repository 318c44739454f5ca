#pragma once

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace korvel {

// The thread of one worker (zhidao, qingli, xiazai): runs its body under RunGuarded, so an error that
// escapes the body ends the worker, is told on standard error with the worker's name and handed to
// onFailure (which says it in the run log and gives back what the worker had taken from the window);
// then marks the worker ended and calls onEnded as its last act. The destructor requests stop and joins.
class WorkerShell {
  public:
    using OnFailure = std::function<void(const std::string& what)>;

    // Starts at once. onEnded and onFailure may be empty; onEnded must not throw, and what onFailure
    // throws is dropped.
    WorkerShell(std::string name, std::function<void(std::stop_token)> body, std::function<void()> onEnded,
                OnFailure onFailure = {});
    WorkerShell(const WorkerShell&) = delete;
    WorkerShell& operator=(const WorkerShell&) = delete;

    // Any thread: ends the body's waits and transfers early.
    void RequestStop() { thread_.request_stop(); }
    // Any thread: true once the body is over, whichever way it ended.
    bool HasEnded() const { return ended_.load(); }

  private:
    std::atomic<bool> ended_{false};
    std::jthread thread_;  // last: started after the flag exists, joined before it goes
};

}  // namespace korvel
