/*
 * Gives tests quick pass settings, ready-made rows, a bounded wait for a condition, and the id of
 * a child that has already exited.
 */
#include "tests/support/pass_helpers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace korvel::test {

korvel::PassSettings NoWaits() {
    return {.pageWait = std::chrono::milliseconds(0),
            .downloadWait = std::chrono::milliseconds(0),
            .retries = {.backoff = {}, .longest = std::chrono::milliseconds(0)}};
}

korvel::PassSettings OneAtATime() {
    korvel::PassSettings settings = NoWaits();
    settings.downloadJobs = 1;
    return settings;
}

std::vector<std::string> Statuses(const std::vector<ResultRow>& rows) {
    std::vector<std::string> statuses;
    for (const auto& row : rows) {
        statuses.emplace_back(StatusText(row.status));
    }
    return statuses;
}

ResultRow PictureRow(const std::string& id, const std::string& address) {
    return {id, address, "640", "480", korvel::RowStatus::kNone};
}

bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the clock, so one that already holds returns true without a
    // sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

pid_t EndedProcess() {
    // The child leaves through _exit, which skips the exit handlers and buffered output it
    // inherited from the test.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    // Until it is waited for, an ended child stays a zombie, and its id still looks alive to
    // kill(pid, 0).
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

}  // namespace korvel::test
