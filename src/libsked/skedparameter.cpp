#include "skedparameter.h"
