#include "skedcomponent.h"
