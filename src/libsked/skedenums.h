#ifndef SKEDENUMS_H
#define SKEDENUMS_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

SKED_END_DECLS

#endif
