/* Values: the typed payload of a property. Creation, deep copy, release, kind queries,
 * the typed constructors and accessors of every kind, the iCalendar text of each kind,
 * the ordering of two values, and creation from the text of a content line. */
#ifndef SKEDVALUE_H
#define SKEDVALUE_H

#include "skeddefs.h"
#include "skedenums.h"
#include "skedtypes.h"

SKED_BEGIN_DECLS

/* ---- Core ------------------------------------------------------------------------ */

/* A new value record of `kind` with an all-zero payload and no parent. On allocation
 * failure errno is ENOMEM, skederrno is SKED_NEWFAILED_ERROR and the result is null.
 * skedvalue_new only calls skedvalue_new_impl; neither checks that `kind` is a member
 * of the enumeration. */
SKED_API skedvalue skedvalue_new_impl(skedvalue_kind kind);
SKED_API skedvalue skedvalue_new(skedvalue_kind kind);

/* A deep copy without a parent: owned texts, the binary block of an attachment and a
 * recurrence rule are copied; an attachment's url and base64 pointers, which the value
 * does not own, are shared with the source. Null when any allocation fails. `value` must
 * not be null (not checked). */
SKED_API skedvalue skedvalue_new_clone(skedvalue value);

/* Releases the value and what it owns. Does nothing while the value has a parent
 * (the owning property detaches it first). A null `value` fails the argument check. */
SKED_API void skedvalue_free(skedvalue value);

/* 1 when `value` is non-null, else 0. */
SKED_API int skedvalue_is_valid(skedvalue value);
/* The value's kind; SKED_NO_VALUE for null. */
SKED_API skedvalue_kind skedvalue_isa(skedvalue value);
/* 1 when `value` points at a live value record, else 0. A null pointer fails the
 * argument check. */
SKED_API int skedvalue_isa_value(void *value);

/* The owning property, managed by the property layer. `value` must not be null. */
SKED_API void skedvalue_set_parent(skedvalue value, skedproperty property);
SKED_API skedproperty skedvalue_get_parent(skedvalue value);

/* ---- Typed constructors and accessors --------------------------------------------- */

/* One row per kind that carries data: X(name, kind, datum type, union member).
 * Each row declares
 *   skedvalue skedvalue_new_<name>(type v);
 *   void      skedvalue_set_<name>(skedvalue value, type v);
 *   type      skedvalue_get_<name>(skedvalue value);
 * Text members (type const char *) keep their own copy of `v`, which must be non-null
 * (argument check); a copy that cannot be made leaves the text null and sets errno to
 * ENOMEM. The recurrence member keeps a private heap copy of the rule (on allocation
 * failure skederrno becomes SKED_ALLOCATION_ERROR and the value holds no rule);
 * skedvalue_get_recur of a value without a rule returns a cleared rule, as
 * skedrecurrencetype_clear makes it. Attachments are stored member by member: no
 * reference is added, no text is copied, and the binary block passes to the value.
 * Getters return texts by pointer (owned by the value) and everything else by value.
 * No member checks the kind of the value it is given, with one exception that keeps
 * ownership sound: a setter that would put a text, rule or attachment into a value whose
 * kind owns something else (or a plain datum over an owned text, rule or attachment) is
 * refused, leaving the value as it was, with skederrno SKED_BADARG_ERROR; the getters of
 * texts, rules and attachments on such a value give null, a cleared rule and an all-zero
 * attachment. Texts move freely between the five text kinds. A text holding a CR or LF is
 * refused for a value of any kind but TEXT (such a text would end the content line it is
 * written in): the constructor gives null and the setter leaves the value as it was, both
 * with skederrno SKED_BADARG_ERROR. A period written into a value
 * of a kind whose own datum is narrower (a date-time, say) needs a larger block; when that
 * cannot be allocated the value stays as it was, with errno ENOMEM and skederrno
 * SKED_ALLOCATION_ERROR. */
#define SKEDVALUE_TYPED_MEMBERS(X)                                          \
    X(attach, SKED_ATTACH_VALUE, skedattachtype, v_attach)                  \
    X(binary, SKED_BINARY_VALUE, const char *, v_string)                    \
    X(boolean, SKED_BOOLEAN_VALUE, int, v_int)                              \
    X(caladdress, SKED_CALADDRESS_VALUE, const char *, v_string)            \
    X(date, SKED_DATE_VALUE, skedtimetype, v_time)                          \
    X(datetime, SKED_DATETIME_VALUE, skedtimetype, v_time)                  \
    X(datetimedate, SKED_DATETIMEDATE_VALUE, skedtimetype, v_time)          \
    X(datetimeperiod, SKED_DATETIMEPERIOD_VALUE, skedperiodtype, v_period)  \
    X(duration, SKED_DURATION_VALUE, skeddurationtype, v_duration)          \
    X(float, SKED_FLOAT_VALUE, float, v_float)                              \
    X(geo, SKED_GEO_VALUE, skedgeotype, v_geo)                              \
    X(integer, SKED_INTEGER_VALUE, int, v_int)                              \
    X(method, SKED_METHOD_VALUE, skedproperty_method, v_method)             \
    X(period, SKED_PERIOD_VALUE, skedperiodtype, v_period)                  \
    X(recur, SKED_RECUR_VALUE, skedrecurrencetype, v_recur)                 \
    X(text, SKED_TEXT_VALUE, const char *, v_string)                        \
    X(time, SKED_TIME_VALUE, skedtimetype, v_time)                          \
    X(trigger, SKED_TRIGGER_VALUE, skedtriggertype, v_trigger)              \
    X(uri, SKED_URI_VALUE, const char *, v_string)                          \
    X(utcoffset, SKED_UTCOFFSET_VALUE, int, v_int)                          \
    X(query, SKED_QUERY_VALUE, const char *, v_string)

#define SKEDVALUE_DECLARE_TYPED_(name, kind, type, member)       \
    SKED_API skedvalue skedvalue_new_##name(type v);             \
    SKED_API void skedvalue_set_##name(skedvalue value, type v); \
    SKED_API type skedvalue_get_##name(skedvalue value);
SKEDVALUE_TYPED_MEMBERS(SKEDVALUE_DECLARE_TYPED_)
#undef SKEDVALUE_DECLARE_TYPED_

/* ---- Text rendering ---------------------------------------------------------------- */

/* The iCalendar text of a value (what follows the colon of a content line), by kind.
 * The result is a scratch string from the ring (use or copy it before 26 more scratch
 * requests), a static name (methods), or null: for a null value, a kind without a text
 * form (SKED_NO_VALUE, SKED_QUERY_VALUE, SKED_XNAME_VALUE, unknown numbers), a text
 * kind holding no text, a method without a name, a recurrence value without a rule or
 * frequency, an attachment without content, or when memory runs out. */
SKED_API const char *skedvalue_as_sked_string(skedvalue value);

/* The per-kind renderers, callable directly; each reads the member of its kind without
 * checking the value's kind. All but skedvalue_text_as_sked_string require a non-null
 * value (argument check); that one returns null for a null value. */
SKED_API const char *skedvalue_attach_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_binary_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_int_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_string_as_sked_string(skedvalue value);
/* Escapes backslash, ';', ',' and line breaks as RFC 5545 has them (\\ \; \, \n; a CR LF
 * pair or a lone CR is one line break, \n). Every other byte, '"' and tab included, is
 * written as it is. The text is not folded: folding belongs to whole content lines, which
 * the property and component renderers fold at 75 octets. */
SKED_API const char *skedvalue_text_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_date_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_datetime_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_datetimedate_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_time_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_datetimeperiod_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_period_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_duration_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_float_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_geo_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_recur_as_sked_string(skedvalue value);
/* A trigger record does not say which member it holds: one whose time.is_utc is 1 renders
 * as that UTC date-time (RFC 5545 date-time triggers are UTC), any other as its duration
 * ("-PT15M"). Build a duration trigger from a zeroed record. */
SKED_API const char *skedvalue_trigger_as_sked_string(skedvalue value);
SKED_API const char *skedvalue_utcoffset_as_sked_string(skedvalue value);

/* Append the date (YYYYMMDD), time (HHMMSS, or HHMMSSZ when is_utc is 1) or date-time
 * (date, "T", time) form of `data` to the NUL-terminated text in `str`, which must have
 * room for it (at most 30 more bytes for any field values). Fields print as they are. */
SKED_API void skedvalue_print_date_to_string(char *str, const skedtimetype *data);
SKED_API void skedvalue_print_time_to_string(char *str, const skedtimetype *data);
SKED_API void skedvalue_print_datetime_to_string(char *str, const skedtimetype *data);

/* Orders two values of one kind: SKED_XSKDCOMPARETYPE_LESS, _EQUAL or _GREATER (or
 * _EQUAL/_NOTEQUAL for kinds compared for identity or equality only); values of
 * different kinds give SKED_XSKDCOMPARETYPE_NOTEQUAL. Booleans and methods compare
 * their codes, binaries and attachments the identity of their stored block, numbers
 * numerically, and the text, address, date/time, duration and trigger kinds their
 * rendered text byte by byte. Geo, period, recurrence, query, x-name and no-value
 * values stop the process with "Comparison not implemented for value type". Both
 * arguments must be non-null (argument checks). */
SKED_API skedparameter_xskdcomparetype skedvalue_compare(skedvalue a, skedvalue b);

/* ---- Values from text -------------------------------------------------------------- */

/* A new free-standing value of `kind` read from `str` (the text after the colon of a
 * content line), or null. `str` must be non-null (argument check). When `error` is
 * non-null, *error is set to null on entry and, on failure, receives one new
 * X-SKD-ERROR property (X-SKD-ERRORTYPE=VALUE_PARSE_ERROR) that the caller owns.
 * TEXT values are unescaped (\\ \; \, \" \n \N \t \r \b \f); other backslash
 * sequences are kept as they stand. Integer, float, text, address, URI and method
 * texts always give a value; structured kinds go through the value grammar. GEO is
 * latitude;longitude (an escaped \; accepted), BOOLEAN TRUE or FALSE in any case, BINARY
 * keeps its base64 text, ATTACH is read as a URI, TRIGGER as a duration or a date-time
 * (the value has the kind its text has). Unknown kinds give null. Nothing is ever
 * written to standard error. */
SKED_API skedvalue skedvalue_new_from_string_with_error(skedvalue_kind kind, const char *str,
                                               skedproperty *error);
/* The same without an error property. */
SKED_API skedvalue skedvalue_new_from_string(skedvalue_kind kind, const char *str);

SKED_END_DECLS

#endif
