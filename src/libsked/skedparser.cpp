#include "skedparser.h"
