/* Recurrence: the instances of one rule (RFC 5545 section 3.3.10) from a start, and the
 * recurrence set of one component (RRULE and RDATE minus EXRULE and EXDATE), in order.
 *
 * Times are wall-clock values: the iterators do no zone arithmetic. Every instance carries
 * the is_utc and is_date flags of the start; UNTIL, RDATE and EXDATE are compared field by
 * field, whatever their own is_utc says (a caller that mixes zones converts first).
 *
 * Horizon: no instance after 9999-12-31T23:59:59 is produced; an iterator that reaches that
 * point ends. Periods that cannot hold an instance are skipped a year, a month or a day at a
 * time, so one call of a next function examines at most one candidate per day up to the
 * horizon, and a rule that can never match again ends on its first call. */
#ifndef SKEDRECUR_H
#define SKEDRECUR_H

#include "skeddefs.h"
#include "skedtypes.h"

SKED_BEGIN_DECLS

/* ---- One rule ------------------------------------------------------------------------ */

typedef struct skedrecur_iterator_impl *skedrecur_iterator;

/* An iterator over the instances of `rule` from `dtstart`. `dtstart` is always the first
 * instance and counts toward COUNT, whether or not it matches the rule; every later instance
 * is one the rule produces after `dtstart`. A DATE `dtstart` gives DATE instances (each date
 * once). An UNTIL that is a DATE with a DATE-TIME `dtstart` includes that whole day; an UNTIL
 * before `dtstart` leaves `dtstart` as the only instance.
 *
 * Null with skederrno SKED_MALFORMEDDATA_ERROR for a rule without FREQ or with a frequency,
 * WKST, INTERVAL, COUNT or UNTIL out of range or a list entry out of range (BYSECOND 0..60,
 * BYMINUTE 0..59, BYHOUR 0..23, BYDAY weekday 1..7 with ordinal -53..53, BYMONTHDAY and
 * BYWEEKNO +-1..31 and +-1..53, BYYEARDAY and BYSETPOS +-1..366, BYMONTH 1..12), or for a
 * `dtstart` that is no valid date or time in years 1 to 9999; null with
 * SKED_NEWFAILED_ERROR when memory runs out.
 *
 * BYSECOND=60 is accepted and matches nothing: wall-clock minutes have no leap second. An
 * ordinal BYDAY entry ("1MO") with a FREQ other than MONTHLY or YEARLY counts as the plain
 * weekday. BYYEARDAY, BYWEEKNO and BYMONTHDAY with a FREQ that RFC 5545 does not list them
 * for limit the instances to days that match them. */
SKED_API skedrecur_iterator skedrecur_iterator_new(skedrecurrencetype rule, skedtimetype dtstart);

/* 1: *next is the next instance; 0: no more (and on every later call). `it` and `next` must
 * not be null (argument checks). Allocates nothing. */
SKED_API int skedrecur_iterator_next(skedrecur_iterator it, skedtimetype *next);

/* Moves on so that the next instance given is the first remaining one at or after `from`
 * (compared field by field; a DATE `from` means its 00:00:00). Instances passed over still
 * count toward COUNT. Jumps whole periods: cheap however far `from` lies. `it` must not be
 * null (argument check). */
SKED_API void skedrecur_iterator_skip_to(skedrecur_iterator it, skedtimetype from);

/* Releases the iterator; null is allowed and does nothing. */
SKED_API void skedrecur_iterator_free(skedrecur_iterator it);

/* ---- A recurrence set ---------------------------------------------------------------- */

typedef struct skedrecur_set_impl *skedrecur_set;

/* An empty recurrence set starting at `dtstart`, which is its first instance unless an
 * EXDATE or EXRULE removes it. Null with SKED_MALFORMEDDATA_ERROR for a `dtstart` that is
 * not valid (as for skedrecur_iterator_new), with SKED_NEWFAILED_ERROR out of memory. */
SKED_API skedrecur_set skedrecur_set_new(skedtimetype dtstart);

/* Add a rule or a date to the set. An RRULE gives `dtstart` and its instances; an EXRULE
 * removes the instances the rule itself produces from `dtstart` (`dtstart` only when it
 * matches the rule). An EXDATE that is a DATE removes every instance on that day. Each
 * returns 1, or 0 with skederrno SKED_MALFORMEDDATA_ERROR (a rule or date
 * skedrecur_iterator_new would refuse; the set is unchanged) or SKED_NEWFAILED_ERROR.
 * `set` must not be null (argument check). Add everything before the first next. */
SKED_API int skedrecur_set_add_rrule(skedrecur_set set, skedrecurrencetype rule);
SKED_API int skedrecur_set_add_exrule(skedrecur_set set, skedrecurrencetype rule);
SKED_API int skedrecur_set_add_rdate(skedrecur_set set, skedtimetype date);
SKED_API int skedrecur_set_add_exdate(skedrecur_set set, skedtimetype date);

/* The recurrence set of `component`, read from its own DTSTART, RRULE, RDATE (a PERIOD gives
 * its start), EXRULE and EXDATE properties (every value of each), as sked parses them. Null
 * with SKED_MALFORMEDDATA_ERROR when the component has no usable DTSTART or one of those
 * properties holds no usable value, with SKED_NEWFAILED_ERROR out of memory. `component`
 * must not be null (argument check). Reading moves the component's property cursor (it is
 * left null). */
SKED_API skedrecur_set skedrecur_set_new_from_component(skedcomponent component);

/* 1: *next is the next instance of the set (in time order, each instant once); 0: no
 * more. `set` and `next` must not be null (argument checks). Besides the horizon, a set
 * ends when EXRULEs remove 1,000,000 candidates in a row (an EXRULE that removes everything
 * would otherwise walk to year 9999 one candidate at a time). */
SKED_API int skedrecur_set_next(skedrecur_set set, skedtimetype *next);

/* As skedrecur_iterator_skip_to, for the whole set. */
SKED_API void skedrecur_set_skip_to(skedrecur_set set, skedtimetype from);

/* Releases the set; null is allowed and does nothing. */
SKED_API void skedrecur_set_free(skedrecur_set set);

SKED_END_DECLS

#endif
