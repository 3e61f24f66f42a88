/* Value grammar: reads the text of one structured value (a date, a date-time, a duration, a
 * period, a recurrence rule or a UTC offset) and builds the matching value object.
 *
 * The scanner and grammar behind this entry keep process-wide state: only one value can be
 * parsed at a time, and the library is not reentrant. */
#ifndef SKEDITIP_H
#define SKEDITIP_H

#include "skeddefs.h"
#include "skedenums.h"

SKED_BEGIN_DECLS

/* Parses `str` (NUL-terminated, not copied; it must stay valid and unchanged until the call
 * returns) as a value, the scanner reading it the way `kind` asks for. The value built follows
 * the shape of the text, not `kind`: a DATE-TIME request for "19980312" gives a DATE value,
 * a PERIOD request for a lone date-time gives a DATE-TIME value.
 *
 * Returns a new free-standing value owned by the caller, or null when the text does not fit
 * the grammar (nothing is printed, skederrno is untouched) or memory runs out. On success,
 * when `error` is not null, *error is set to null; on failure *error is left alone.
 *
 * Kinds read as line, number or ignored text (ATTACH, BINARY, CAL-ADDRESS, URI, BOOLEAN, FLOAT,
 * INTEGER, TEXT, GEO, QUERY, no kind) always give null. METHOD, TRIGGER, X-NAME and numbers
 * beyond QUERY have no reading at all: the process stops with a failed assertion "(1==0)". */
SKED_API skedvalue skedparser_parse_value(skedvalue_kind kind, const char *str, skedproperty *error);

SKED_END_DECLS

#endif
