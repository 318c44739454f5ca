#include "collection_pass.h"
