#ifndef SKEDVALUE_H
#define SKEDVALUE_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

SKED_END_DECLS

#endif
