#include "skeditip.h"
