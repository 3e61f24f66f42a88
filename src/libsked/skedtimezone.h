/* Time zones: the UTC offsets of a zone over time, read from a VTIMEZONE component or from the
 * operating system's compiled zone files, and conversion between wall-clock time in the zone
 * and UTC.
 *
 * A zone is immutable once made: any number of threads may convert through the same zone.
 *
 * Built-in zones come from the TZif files under $TZDIR, or /usr/share/zoneinfo when TZDIR is
 * unset or empty, including the rule at the end of a file for dates after its last
 * transition. A Windows zone name ("W. Europe Standard Time") is mapped to its IANA name
 * through a table built into the library from the Unicode CLDR; nothing but the zone files is
 * read at run time.
 *
 * A null time, as the functions below return it on failure, has every field 0. */
#ifndef SKEDTIMEZONE_H
#define SKEDTIMEZONE_H

#include "skeddefs.h"
#include "skedtypes.h"

SKED_BEGIN_DECLS

typedef struct skedtimezone_impl *skedtimezone;

/* A zone from a VTIMEZONE component: its STANDARD and DAYLIGHT observances, each onset given
 * by DTSTART and expanded through the observance's RRULEs (an UNTIL in UTC is honoured as an
 * instant) and RDATEs, with TZOFFSETFROM and TZOFFSETTO. Before the earliest onset the zone
 * has that onset's TZOFFSETFROM. Rules are expanded to the end of year 2200; later times keep
 * the offset in force then.
 *
 * Null with skederrno SKED_MALFORMEDDATA_ERROR when `vtimezone` is not a VTIMEZONE, has no
 * observance, or has an observance without a DATE-TIME DTSTART, without TZOFFSETFROM or
 * TZOFFSETTO, with an offset of a day or more, or with an RRULE the rule engine refuses or
 * that gives more than 10,000 onsets before the end of 2200. Null with SKED_NEWFAILED_ERROR
 * when memory runs out. `vtimezone` must not be null (argument check). The zone copies what
 * it needs: the component may be freed afterwards. */
SKED_API skedtimezone skedtimezone_new_from_component(skedcomponent vtimezone);

/* A zone of the system database by IANA name ("Europe/Berlin"), else by Windows name
 * (compared without regard to case). A name that is not a plain relative path of letters,
 * digits and "_+-./" with no empty, "." or ".." segment never opens a file: such a name can
 * only match a Windows name. Null with skederrno SKED_MALFORMEDDATA_ERROR for a name that
 * names no zone or a file that is not a complete TZif file (version 1 to 4), and with
 * SKED_NEWFAILED_ERROR when memory runs out. `tzid` must not be null (argument check). */
SKED_API skedtimezone skedtimezone_new_builtin(const char *tzid);

/* The zone's name: the VTIMEZONE's TZID ("" when it has none) or the name passed to
 * skedtimezone_new_builtin. Owned by the zone. `zone` must not be null (argument check). */
SKED_API const char *skedtimezone_get_tzid(skedtimezone zone);

/* The IANA name CLDR maps the Windows zone name `name` to (compared without regard to case,
 * the territory-neutral "001" row), or null when `name` is no Windows zone name. `name` must
 * not be null (argument check). */
SKED_API const char *skedtimezone_windows_to_iana(const char *name);

/* Releases the zone; null is allowed and does nothing. */
SKED_API void skedtimezone_free(skedtimezone zone);

/* The UTC instant of the wall-clock time `local` in the zone, as RFC 5545 section 3.3.5
 * reads it: a time that occurs twice (when clocks go back) is its first occurrence; a time
 * that does not occur (when clocks go forward) is read with the offset in force before the
 * gap, so 02:30 on the day New York moves from 02:00 to 03:00 is 07:30Z.
 *
 * The result has is_utc 1 and is_date 0. A `local` with is_utc 1 comes back unchanged; a DATE
 * is read as 00:00:00 of its day. A `local` whose fields are no valid date-time in years 1 to
 * 9999 gives a null time with skederrno SKED_MALFORMEDDATA_ERROR. `zone` must not be null
 * (argument check). */
SKED_API skedtimetype skedtimezone_to_utc(skedtimezone zone, skedtimetype local);

/* The wall-clock time in the zone at the UTC instant `utc` (is_utc 0, is_date 0). The fields
 * of `utc` are read as UTC whatever its is_utc flag says; a DATE is read as 00:00:00 UTC.
 * Invalid fields give a null time with SKED_MALFORMEDDATA_ERROR. `zone` must not be null
 * (argument check). */
SKED_API skedtimetype skedtimezone_from_utc(skedtimezone zone, skedtimetype utc);

/* The zone's offset from UTC in seconds (east positive) at the UTC instant `utc`, read as for
 * skedtimezone_from_utc; 0 with SKED_MALFORMEDDATA_ERROR for invalid fields. */
SKED_API int skedtimezone_get_utc_offset(skedtimezone zone, skedtimetype utc);

SKED_END_DECLS

#endif
