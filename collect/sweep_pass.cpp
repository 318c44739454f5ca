#include "sweep_pass.h"
