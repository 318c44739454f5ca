#pragma once

// The worker threads of searching and sweeping.
#include "collect/qingli.h"
#include "collect/zhidao.h"
