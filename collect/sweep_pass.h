#pragma once

#include <stop_token>

#include "results/pass_settings.h"
#include "results/window_port.h"

namespace korvel {

// The broken-image sweep: visits the rows from the last to the first, fetches each row's address raw
// (body only) and deletes the row still standing at that index when the body holds "404 Not Found".
// Ends with Show all. Writes no log line and leaves the size figure, cursor and labels alone. A stop
// request ends it at the next transfer without Show all.
void RunSweepPass(WindowPort& window, const PassSettings& settings, std::stop_token stop);

}  // namespace korvel
