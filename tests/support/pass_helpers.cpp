#include "pass_helpers.h"

namespace korvel::test {

webutil::PassSettings NoWaits() {
    return {.pageWait = std::chrono::milliseconds(0), .downloadWait = std::chrono::milliseconds(0)};
}

ResultRow PictureRow(const std::string& id, const std::string& address) {
    return {id, address, "640", "480", "-"};
}

}  // namespace korvel::test
