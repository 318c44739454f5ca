/*
 * Stops exceptions at the edge of a worker: one that left the thread's function would end the
 * whole program, not just that worker.
 */
#include "results/worker_guard.h"

#include <exception>
#include <iostream>

namespace korvel {

void RunGuarded(std::string_view worker, const std::function<void()>& body) noexcept {
    try {
        body();
    } catch (const std::exception& error) {
        std::cerr << "korvel: worker " << worker << " ended by an error: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "korvel: worker " << worker << " ended by an unknown error\n";
    }
}

}  // namespace korvel
