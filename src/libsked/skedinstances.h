/* Instances: when each event, to-do and journal entry of a calendar happens, in UTC.
 *
 * Time zones are resolved the same way everywhere here. A value with a TZID parameter is in
 * the zone of the VTIMEZONE of that TZID among the children of the enclosing VCALENDAR
 * (exact match; of two with the same TZID the first counts), else of the built-in zone of
 * that name (IANA, then Windows; see skedtimezone_new_builtin). A TZID that names neither is
 * an error, never guessed. A UTC value stands as it is. A floating date-time (no TZID, no
 * "Z") is in the zone the calendar's X-WR-TIMEZONE property names when it names a built-in
 * zone, else in the caller's default zone when one is given, else stays floating. A DATE is
 * in the caller's default zone when one is given, else stays floating. */
#ifndef SKEDINSTANCES_H
#define SKEDINSTANCES_H

#include "skeddefs.h"
#include "skedtimezone.h"
#include "skedtypes.h"

SKED_BEGIN_DECLS

/* The UTC instant of the property's date-time value (DTSTART, DTEND, DUE, RECURRENCE-ID, an
 * EXDATE or RDATE value, and any other; a PERIOD gives its start), zones resolved as above.
 * A floating date-time or a DATE that no zone applies to comes back unchanged (is_utc 0).
 * A null time (every field 0) with skederrno SKED_MALFORMEDDATA_ERROR when the property holds
 * no date-time or its TZID names no zone, with SKED_NEWFAILED_ERROR out of memory. `prop`
 * must not be null (argument check). */
SKED_API skedtimetype skedproperty_get_utc(skedproperty prop);

/* As skedproperty_get_utc, with `default_zone` (may be null) for floating times and DATEs
 * (a DATE becomes the instant of its 00:00:00 there). */
SKED_API skedtimetype skedproperty_get_utc_with_default(skedproperty prop, skedtimezone default_zone);

typedef struct skedinstances_impl *skedinstances;

/* An iterator over every instance of `component` that overlaps [from_utc, until_utc): of a
 * VEVENT, VTODO or VJOURNAL, or of every one of them below a VCALENDAR (or any other
 * container), merged in start order.
 *
 * Each recurring component's recurrence set (RRULE, RDATE, EXRULE from DTSTART) is expanded
 * in the wall-clock time of its DTSTART's zone, so a 09:00 meeting stays at 09:00 local time
 * across a change of offset, then converted to UTC. An UNTIL in UTC is compared as an
 * instant; RDATE and EXDATE values are compared as instants whatever zone each is written in
 * (a floating one is read in the DTSTART's zone), and an EXDATE that is a DATE removes every
 * instance on that day. The end of an instance comes from DTEND (or DUE) as the wall-clock
 * span between DTSTART and it, or from DURATION, whose days and weeks are nominal (wall-clock
 * days) and whose hours, minutes and seconds are exact (RFC 5545 section 3.3.6); without
 * either a DATE lasts one day and a date-time none. An instance of zero length overlaps the
 * window when it starts inside it.
 *
 * A component with the same UID and a RECURRENCE-ID overrides the instance that starts at
 * that instant (the override's own DTSTART, end and data replace it, inside or outside the
 * window); with RANGE=THISANDFUTURE it also moves every later instance by its own shift and
 * gives them its length and data, until a later such override; a single override always
 * wins over a range. An override with STATUS:CANCELLED removes what it would replace. An
 * override that matches no instance is given as an instance of its own.
 *
 * Floating instances are placed among the others by their wall-clock fields read as UTC.
 * A component whose times cannot be resolved (no DTSTART, an unknown TZID, a date-time
 * that is not valid) gives no instance and is counted by skedinstances_get_skipped. An
 * RRULE or EXRULE the rule engine refuses (no FREQ, an entry out of range) is left out: the
 * component still has its DTSTART and RDATE instances. Two wall times of one component that
 * fall on the same instant (one of them skipped by a change of offset) give one instance.
 * Nothing is materialised: a rule with millions of instances in the window streams.
 *
 * `floating_zone` (may be null) is the caller's default zone, as for
 * skedproperty_get_utc_with_default; the iterator does not take it over (free it after the
 * iterator). Null with SKED_MALFORMEDDATA_ERROR when a bound is no valid date-time, with
 * SKED_NEWFAILED_ERROR out of memory. `component` must not be null (argument check). The
 * component tree must not change while the iterator is in use. */
SKED_API skedinstances skedcomponent_instances_new(skedcomponent component, skedtimetype from_utc,
                                                   skedtimetype until_utc);
SKED_API skedinstances skedcomponent_instances_new_with_default(skedcomponent component, skedtimetype from_utc,
                                                                skedtimetype until_utc,
                                                                skedtimezone floating_zone);

/* 1: the next instance (start and end in UTC, or floating as described above; `source` is
 * the component that holds its data: the override, or the master); 0: no more. Each output
 * pointer may be null. `it` must not be null (argument check). */
SKED_API int skedinstances_next(skedinstances it, skedtimetype *start_utc, skedtimetype *end_utc,
                                skedcomponent *source);

/* Number of components the iterator left out because their times could not be resolved. */
SKED_API int skedinstances_get_skipped(skedinstances it);

/* Releases the iterator; null is allowed and does nothing. */
SKED_API void skedinstances_free(skedinstances it);

SKED_END_DECLS

#endif
