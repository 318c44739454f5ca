#pragma once

#include <string>

#include "webutil.h"
#include "window_port.h"

namespace korvel::test {

// Pass settings without the mandated waits, for running passes fast.
webutil::PassSettings NoWaits();

// A row as a search adds it: 640 x 480, status "-".
ResultRow PictureRow(const std::string& id, const std::string& address);

}  // namespace korvel::test
