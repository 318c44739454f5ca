#pragma once

#include "tests/support/real_proxy.h"

// The HTTP proxy the whole program goes through, started before the web engine.
korvel::test::RealProxy& GalleryProxy();
