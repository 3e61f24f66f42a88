/* Value records: the plain structures that carry the payload of structured values (date-time,
 * duration, period, geographic position, trigger, recurrence rule, request status), passed by
 * value, and the attachment record, which lives on the heap and is shared by reference count. */
#ifndef SKEDTYPES_H
#define SKEDTYPES_H

#include <time.h>

#include "skeddefs.h"
#include "skedenums.h"

SKED_BEGIN_DECLS

/* A calendar date or date-time. A field that carries no value holds -1. */
typedef struct skedtimetype {
    int year;    /* full year, e.g. 1999 */
    int month;   /* 1 to 12 */
    int day;     /* 1 to 31 */
    int hour;    /* 0 to 23 */
    int minute;  /* 0 to 59 */
    int second;  /* 0 to 59 */
    int is_utc;  /* 1: UTC, written with a trailing "Z"; 0: floating local time */
    int is_date; /* 1: only year, month and day carry meaning (a DATE); 0: a DATE-TIME */
} skedtimetype;

/* A span of time. A zero count is absent (the renderer omits it). is_neg 1 means the span
 * points backwards (RFC 2445 allows a leading "-", as in TRIGGER:-PT15M); a record with
 * is_neg 0 is an ordinary, forward duration. */
typedef struct skeddurationtype {
    unsigned int days;
    unsigned int weeks;
    unsigned int hours;
    unsigned int minutes;
    unsigned int seconds;
    int is_neg; /* 0 or 1 */
} skeddurationtype;

/* A span between two instants. end.second == -1 means the period is start + duration;
 * any other value means start + end. The unused half is filled with -1 (all bits set). */
typedef struct skedperiodtype {
    skedtimetype start;
    skedtimetype end;
    skeddurationtype duration;
} skedperiodtype;

/* A geographic position in degrees, latitude first as in the iCalendar GEO value. */
typedef struct skedgeotype {
    float lat;
    float lon;
} skedgeotype;

/* A trigger: both members overlay the same storage; the caller knows which is in use. */
typedef union skedtriggertype {
    skedtimetype time;
    skeddurationtype duration;
} skedtriggertype;

/* A recurrence rule (RFC 2445 RECUR).
 *
 * Each of the nine by_ lists is packed from its first slot and ends at the first slot that
 * holds SKED_RECURRENCE_ARRAY_MAX; a list whose first slot holds it is absent. Each array has
 * one slot more than the longest list stored in it, so a full list still ends with the mark.
 * Rule text with a longer list (more than 7 BYDAY entries, say) is refused when read, so a
 * line never reads as a shorter rule than it says.
 * Entries may be negative (RFC 2445 allows -1 for the last one) and are stored unchanged.
 *
 * by_day entries: a plain weekday is its skedrecurrencetype_weekday code, 1 (SU) to 7 (SA).
 * A weekday with an ordinal n (RFC 2445 weekdaynum, "2TU", "-1FR") is stored as
 *     n * 8 + weekday       for n > 0   ("2TU"  -> 2*8+3 = 19)
 *     -(-n * 8 + weekday)   for n < 0   ("-1FR" -> -(1*8+6) = -14)
 * so |entry| % 8 is always the weekday code and the sign and |entry| / 8 give the ordinal.
 * SKED_RECURRENCE_BYDAY_* below encode and decode an entry. */
typedef struct skedrecurrencetype {
    skedrecurrencetype_frequency freq;       /* FREQ; SKED_NO_RECURRENCE when unset */
    skedtimetype until;                      /* UNTIL; absent when until.year is 0 */
    int count;                               /* COUNT; 0 when absent */
    short interval;                          /* INTERVAL; 0 when absent */
    skedrecurrencetype_weekday week_start;   /* WKST; SKED_NO_WEEKDAY when unset */
    short by_second[61];
    short by_minute[61];
    short by_hour[25];
    short by_day[8];
    short by_month_day[32];
    short by_year_day[367];
    short by_week_no[54];
    short by_month[13];
    short by_set_pos[367];
} skedrecurrencetype;

/* by_day entry for `weekday` (1..7) with ordinal `ordinal` (0: none). */
#define SKED_RECURRENCE_BYDAY_ENCODE(ordinal, weekday)                                      \
    ((ordinal) > 0 ? (ordinal) * 8 + (weekday)                                              \
                   : (ordinal) < 0 ? -(-(ordinal) * 8 + (weekday)) : (weekday))
/* Weekday code (1..7) of a by_day entry. */
#define SKED_RECURRENCE_BYDAY_WEEKDAY(entry) (((entry) < 0 ? -(entry) : (entry)) % 8)
/* Ordinal of a by_day entry: 0 for a plain weekday, negative for one counted from the end. */
#define SKED_RECURRENCE_BYDAY_ORDINAL(entry) ((entry) < 0 ? -(-(entry) / 8) : (entry) / 8)

/* An attachment: created by skedattachtype_new, shared by reference count. */
typedef struct skedattachtype {
    void *binary;     /* inline binary content, or null */
    int owns_binary;  /* non-zero: the last release frees binary */
    char *base64;     /* base64-encoded content, or null */
    int owns_base64;  /* non-zero: the last release frees base64 */
    char *url;        /* location of the content, or null; always the record's own copy */
    int refcount;     /* number of holders; 1 after creation */
} skedattachtype;

/* A request status code, e.g. "3.1" is major 3, minor 1. Declared for callers only. */
typedef struct skedrequestsstatustype {
    short minor;
    short major;
} skedrequestsstatustype;

/* A UTC date-time from a count of seconds since 1970-01-01 00:00:00 UTC: is_utc is 1 and
 * is_date is `date` unchanged; the time fields are filled in either case. */
SKED_API skedtimetype skedtimetype_from_timet(time_t v, int date);

/* seconds + 60*minutes + 3600*hours + 86400*days + 604800*weeks, in 32-bit arithmetic
 * (a sum beyond the signed 32-bit range wraps); negated when is_neg is 1. */
SKED_API time_t skeddurationtype_as_timet(skeddurationtype dur);

/* Resets a rule: every by_ slot becomes SKED_RECURRENCE_ARRAY_MAX; freq, count, interval,
 * week_start and until.year become 0. The other fields of until keep the fill pattern
 * (2139062143). Checks nothing. */
SKED_API void skedrecurrencetype_clear(skedrecurrencetype *recur);

/* Attachment operations. Every one but skedattachtype_new stops the process when `v` is null.
 * skedattachtype_new returns null with errno ENOMEM when memory runs out. */
SKED_API skedattachtype *skedattachtype_new(void);
SKED_API void skedattachtype_add_reference(skedattachtype *v);
/* Drops one reference; the last one releases the owned contents, the url and the record. */
SKED_API void skedattachtype_free(skedattachtype *v);
/* Replaces the url with a copy of `url` (not null); url becomes null if the copy fails. A url
 * holding a CR or LF is refused (the url stays as it was, skederrno SKED_BADARG_ERROR).
 * Base64 content may hold line breaks: they are left out when it is written. */
SKED_API void skedattachtype_set_url(skedattachtype *v, const char *url);
SKED_API const char *skedattachtype_get_url(skedattachtype *v);
/* Store the pointer itself. `owns` non-zero: the caller keeps the content and the record never
 * frees it; `owns` 0: the record takes it and frees it with its last reference. The content
 * must then come from the library's allocator (malloc-compatible). */
SKED_API void skedattachtype_set_base64(skedattachtype *v, char *base64, int owns);
SKED_API const char *skedattachtype_get_base64(skedattachtype *v);
SKED_API void skedattachtype_set_binary(skedattachtype *v, void *binary, int owns);
SKED_API void *skedattachtype_get_binary(skedattachtype *v);

SKED_END_DECLS

#endif
