#include "pvl.h"
