#ifndef SKEDTYPES_H
#define SKEDTYPES_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

SKED_END_DECLS

#endif
