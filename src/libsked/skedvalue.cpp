#include "skedvalue.h"
