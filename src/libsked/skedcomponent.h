#ifndef SKEDCOMPONENT_H
#define SKEDCOMPONENT_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

SKED_END_DECLS

#endif
