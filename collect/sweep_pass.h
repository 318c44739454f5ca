#pragma once

#include <stop_token>

#include "passes/pass_settings.h"
#include "passes/pass_sinks.h"

namespace korvel {

// The broken-image sweep: visits the rows from the last to the first, fetches each row's address raw
// (body only) and deletes the row still standing at that index when the body holds "404 Not Found".
// Writes no log line and leaves the size figure, cursor and labels alone. True when it went through every
// row, and the caller then shows all rows; false when a stop request ended it at its next transfer.
bool RunSweepPass(ResultRows& rows, const PassSettings& settings, std::stop_token stop);

}  // namespace korvel
