#include "skedmemory.h"
