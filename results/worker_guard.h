#pragma once

#include <functional>
#include <string_view>

namespace korvel {

// Runs a worker's body. A pass ends itself on a stop or a failed fetch; an error that still escapes it is
// a fault, not a stop: it ends the worker without troubling the user, and is written to standard error
// with the worker's name so that it can be told apart.
void RunGuarded(std::string_view worker, const std::function<void()>& body) noexcept;

}  // namespace korvel
