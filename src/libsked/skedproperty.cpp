#include "skedproperty.h"
