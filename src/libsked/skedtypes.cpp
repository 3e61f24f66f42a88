#include "skedtypes.h"
