#ifndef SKEDPROPERTY_H
#define SKEDPROPERTY_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

SKED_END_DECLS

#endif
