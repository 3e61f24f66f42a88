/* sked: an iCalendar (RFC 2445) object model, renderer and parser. Include this one header. */
#ifndef SKED_H
#define SKED_H

#include "skeddefs.h"
#include "skederror.h"
#include "skedmemory.h"
#include "pvl.h"
#include "skedenums.h"
#include "skedtypes.h"
#include "skedvalue.h"
#include "skedparameter.h"
#include "skedproperty.h"
#include "skedcomponent.h"
#include "skedfields.h"
#include "skeditip.h"
#include "skedparser.h"
#include "skedtimezone.h"

#endif
