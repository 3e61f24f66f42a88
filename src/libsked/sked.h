/* sked: an iCalendar (RFC 2445) object model, renderer and parser. Include this one header.
 *
 * Threads: any number of threads may each parse, build, render, clone and free their own
 * trees at the same time: skederrno, the scratch ring (a rendered text stays valid until
 * its own thread makes 26 more renderings) and each parse's reader belong to the calling
 * thread or to the parse. One tree, with everything in it, is used by one thread at a time,
 * and may be handed from one thread to another between uses. */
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
#include "skedinput.h"
#include "skedrecur.h"
#include "skedtimezone.h"
#include "skedinstances.h"

#endif
