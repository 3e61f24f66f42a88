#ifndef SKEDPARAMETER_H
#define SKEDPARAMETER_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

SKED_END_DECLS

#endif
