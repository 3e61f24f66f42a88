#ifndef PVL_H
#define PVL_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

SKED_END_DECLS

#endif
