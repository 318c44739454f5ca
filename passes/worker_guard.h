#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// Runs a worker's body. A pass ends itself on a stop or a failed fetch; an error that still escapes it is
// a fault, not a stop: it ends the worker, is written to standard error with the worker's name so that it
// can be told apart, and its text is returned for the run log.
// The run log's line for such an error: "内部错误：<what>".
std::string InternalErrorLine(const std::string& what);

std::optional<std::string> RunGuarded(std::string_view worker, const std::function<void()>& body) noexcept;

}  // namespace korvel
