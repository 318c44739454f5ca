/*
 * Turns whatever escapes a worker's body into a line on standard error and a returned text.
 */
#include "passes/worker_guard.h"

#include <exception>
#include <iostream>

namespace korvel {

std::string InternalErrorLine(const std::string& what) {
    return "内部错误：" + what;
}

std::optional<std::string> RunGuarded(std::string_view worker, const std::function<void()>& body) noexcept {
    try {
        body();
        return std::nullopt;
    } catch (const std::exception& error) {
        std::cerr << "korvel: worker " << worker << " ended by an error: " << error.what() << '\n';
        return error.what();
    } catch (...) {
        // A thrown value that is not a std::exception carries no what(), so a fixed text stands
        // in.
        std::cerr << "korvel: worker " << worker << " ended by an unknown error\n";
        return "unknown error";
    }
}

}  // namespace korvel
