#include "tests/support/pass_helpers.h"

#include <thread>

namespace korvel::test {

korvel::PassSettings NoWaits() {
    return {.pageWait = std::chrono::milliseconds(0),
            .downloadWait = std::chrono::milliseconds(0),
            .retries = {.backoff = {}, .longest = std::chrono::milliseconds(0)}};
}

ResultRow PictureRow(const std::string& id, const std::string& address) {
    return {id, address, "640", "480", "-"};
}

bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace korvel::test
