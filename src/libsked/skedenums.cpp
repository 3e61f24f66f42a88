#include "skedenums.h"
