#include "cli/signal_watch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace korvel {

namespace {

sigset_t WatchedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Blocks the watched signals in this thread, and so in every thread it starts afterwards.
int BlockedSignalFd() {
    const sigset_t signals = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return ::signalfd(-1, &signals, SFD_CLOEXEC);
}

}  // namespace

SignalWatch::Fd::~Fd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

SignalWatch::SignalWatch() : signals_(BlockedSignalFd()), wake_(::eventfd(0, EFD_CLOEXEC)) {
    if (signals_.get() < 0 || wake_.get() < 0) {
        throw std::runtime_error("cannot watch for SIGINT and SIGTERM");
    }
    thread_ = std::jthread([this] { Watch(); });
}

SignalWatch::~SignalWatch() {
    const std::uint64_t one = 1;
    if (::write(wake_.get(), &one, sizeof one) != sizeof one) {
        std::abort();  // the watch could never be joined
    }
}

void SignalWatch::Watch() {
    for (;;) {
        pollfd waits[] = {{signals_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            continue;  // interrupted by a signal this thread does not watch
        }
        if (waits[1].revents != 0) {
            return;
        }
        signalfd_siginfo info{};
        if (::read(signals_.get(), &info, sizeof info) != sizeof info) {
            continue;
        }
        const int signal = static_cast<int>(info.ssi_signo);
        int none = 0;
        if (!received_.compare_exchange_strong(none, signal)) {
            EndBy(signal);  // the second one: the user does not want to wait for the clean-up
        }
        stop_.request_stop();
    }
}

void SignalWatch::EndBy(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // not reached: the default action of SIGINT and SIGTERM ends the process
}

}  // namespace korvel
