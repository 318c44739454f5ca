#pragma once

// The worker threads of searching and sweeping.
#include "qingli.h"
#include "zhidao.h"
