#ifndef SKEDMEMORY_H
#define SKEDMEMORY_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

SKED_END_DECLS

#endif
