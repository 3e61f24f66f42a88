#ifndef SKEDITIP_H
#define SKEDITIP_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

SKED_END_DECLS

#endif
