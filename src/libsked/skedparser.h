#ifndef SKEDPARSER_H
#define SKEDPARSER_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

SKED_END_DECLS

#endif
