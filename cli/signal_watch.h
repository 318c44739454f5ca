#pragma once

#include <atomic>
#include <stop_token>
#include <thread>

namespace korvel {

// Turns SIGINT and SIGTERM into a stop request that every pass sees. Create it in main before any other
// thread starts: it blocks both signals, which the threads started later inherit, and takes them on a
// thread of its own, where a stop may be requested (a signal handler may not do that). The first signal
// asks the passes to stop; a second one ends the process at once, by that signal.
class SignalWatch {
  public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    std::stop_token token() const { return stop_.get_token(); }
    // The first signal taken, 0 while none has come.
    int received() const { return received_.load(); }

    // Ends the process by signal with its default action, as a parent expects of a program that signal
    // ended. Call it after the watch has gone, once everything is cleaned up.
    [[noreturn]] static void EndBy(int signal);

  private:
    // A file descriptor, closed when it goes.
    class Fd {
      public:
        explicit Fd(int fd) : fd_(fd) {}
        ~Fd();
        Fd(const Fd&) = delete;
        Fd& operator=(const Fd&) = delete;
        int get() const { return fd_; }

      private:
        int fd_;
    };

    void Watch();

    std::stop_source stop_;
    std::atomic<int> received_{0};
    Fd signals_;  // a signalfd for SIGINT and SIGTERM
    Fd wake_;     // an eventfd that ends the watch
    std::jthread thread_;
};

}  // namespace korvel
