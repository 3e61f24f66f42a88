/* Properties: one content line of a component (a name, an ordered list of parameters and
 * one value), their creation, copy, release, parameter list and cursor, value, extension
 * name, parent link and rendering; and the typed families skedproperty_new_<name>,
 * skedproperty_vanew_<name>, skedproperty_set_<name>, skedproperty_get_<name>.
 *
 * Every function stops the process with a failed argument check when a property (or other
 * pointer argument) is null, unless its comment says that null is accepted. */
#ifndef SKEDPROPERTY_H
#define SKEDPROPERTY_H

#include "skeddefs.h"
#include "skedenums.h"
#include "skedtypes.h"

SKED_BEGIN_DECLS

/* ---- Property core ------------------------------------------------------------------ */

/* A new empty property of `kind` (any number is accepted): no parameters, no value, no
 * extension name, no parent. Null on allocation failure (errno ENOMEM, skederrno
 * SKED_NEWFAILED_ERROR). */
SKED_API skedproperty skedproperty_new(skedproperty_kind kind);

/* A new empty property of the kind that `str` names (whole name, case-sensitive, as in the
 * property name map, "X-SKD-ERROR" and "X_PROPERTY" included). Any other name that begins
 * with "X-" and is letters, digits and hyphens gives a SKED_X_PROPERTY carrying a copy of
 * the name. Otherwise null with
 * skederrno SKED_MALFORMEDDATA_ERROR; null with SKED_NEWFAILED_ERROR when out of memory. */
SKED_API skedproperty skedproperty_new_from_string(const char *str);

/* A deep copy: same kind, extension name, a copy of each parameter in order and a copy of
 * the value (whose parent link names the copy). The copy has no parent and a fresh cursor.
 * Null with skederrno SKED_NEWFAILED_ERROR when any part cannot be copied; nothing of a
 * partial copy is left. */
SKED_API skedproperty skedproperty_new_clone(skedproperty prop);

/* Releases the property with its parameters and its value. Does nothing (no message, no
 * error code) while the property has a parent component. */
SKED_API void skedproperty_free(skedproperty prop);

/* The property as folded content-line text, each line ended by "\n": the name line, one
 * line " ;NAME=value" per parameter in order, then " :" and the value text (nothing after
 * " :" when the property has no value or the value has no text form). Returns a scratch
 * buffer of the ring: never free it, use or copy it before 26 more scratch requests.
 * Null when the text cannot be allocated. Moves the parameter cursor to its end.
 * A kind without a name, or a parameter without a text form, is a usage error that stops
 * the process. */
SKED_API const char *skedproperty_as_sked_string(skedproperty prop);

/* The property's text in the layout `flags` names (see skedrender_flags in skeddefs.h):
 * SKED_RENDER_CLASSIC gives the text above, SKED_RENDER_RFC5545 one logical line
 * "NAME;PARAM=value:value" ended by CR LF. In both, a TEXT value is escaped (\\ \; \, \n),
 * a parameter value holding ':', ';' or ',' (or empty) is written between double quotes,
 * with '"', line breaks and '^' as ^' ^n ^^ (RFC 6868), and physical lines are folded at
 * 75 octets. Same result, ownership and usage errors as above; `flags` with any other bit
 * set fails its argument check. */
SKED_API const char *skedproperty_as_sked_string_with(skedproperty prop, unsigned flags);

/* The kind; SKED_NO_PROPERTY for a null handle (null accepted). */
SKED_API skedproperty_kind skedproperty_isa(skedproperty prop);

/* 1 when `property` points at a property record (tag "prop"), else 0. `property` must not
 * be null. */
SKED_API int skedproperty_isa_property(void *property);

/* Shared parameters: the properties the parser makes from one list line (CATEGORIES:a,b,c)
 * share that line's parameters, and so do their clones, instead of each holding copies. The
 * first call below that adds, removes or hands out a parameter of such a property gives it
 * copies of its own; when memory runs out for them the call does nothing (add: the parameter
 * stays the caller's) or returns null, with errno ENOMEM and skederrno
 * SKED_ALLOCATION_ERROR. Counting, rendering, cloning and freeing never copy. */

/* Appends `parameter` to the property's list; the property then owns it. No parent link is
 * set on the parameter. Parameters are linked through their own records, so appending
 * allocates nothing (except for shared parameters, above); a parameter that is still in the
 * list of a property (this one or another) is a usage error. */
SKED_API void skedproperty_add_parameter(skedproperty prop, skedparameter parameter);

/* Unlinks the first parameter of `kind` from the list without releasing it (the caller
 * owns it again and frees it). Does nothing when there is none. A cursor standing on the
 * removed parameter moves back, so skedproperty_get_next_parameter continues with the
 * parameter that followed it. */
SKED_API void skedproperty_remove_parameter(skedproperty prop, skedparameter_kind kind);

/* Number of parameters; -1 with skederrno SKED_USAGE_ERROR for a null handle (null
 * accepted). */
SKED_API int skedproperty_count_parameters(skedproperty prop);

/* Parameter cursor. The kind does not filter: every parameter is returned, in order of
 * addition. get_first puts the cursor on the first parameter and returns it (null when
 * there is none); get_next moves the cursor one on and returns that parameter, or null at
 * the end (and keeps returning null until get_first is called again). The cursor lives in a
 * block the property gets on the first get_first that finds parameters; when memory runs
 * out for it, get_first returns null with errno ENOMEM and skederrno SKED_ALLOCATION_ERROR
 * (skedproperty_get_parameter needs no cursor). */
SKED_API skedparameter skedproperty_get_first_parameter(skedproperty prop, skedparameter_kind kind);
SKED_API skedparameter skedproperty_get_next_parameter(skedproperty prop, skedparameter_kind kind);

/* The first parameter of `kind` (SKED_ANY_PARAMETER: the first of any kind), or null when
 * the property has none. Touches no cursor, so it is safe inside any walk of the property's
 * parameters or of its component's properties. A null property is accepted and has no
 * parameters, so lookups chain: skedproperty_get_parameter(skedcomponent_get_property(c,
 * SKED_DTSTART_PROPERTY), SKED_TZID_PARAMETER) is null when either is missing. */
SKED_API skedparameter skedproperty_get_parameter(skedproperty prop, skedparameter_kind kind);

/* Puts `parameter` in the place of the first parameter of its kind (for an extension
 * parameter: of its kind and name), which is released, or appends it when there is none;
 * the property owns it afterwards. So PARTSTAT=ACCEPTED replaces PARTSTAT=NEEDS-ACTION where
 * it stood. A cursor on the replaced parameter stands on the new one. Allocates nothing.
 * A parameter that is still in the list of a property is a usage error, as for
 * skedproperty_add_parameter. */
SKED_API void skedproperty_set_parameter(skedproperty prop, skedparameter parameter);

/* Gives `value` to the property, which then owns it and is its parent. The previous value,
 * if any, is released. Passing the value the property already holds changes nothing. */
SKED_API void skedproperty_set_value(skedproperty prop, skedvalue value);

/* The value (owned by the property), or null. */
SKED_API skedvalue skedproperty_get_value(skedproperty prop);

/* Stores a copy of `name` as the extension name (the rendered name of a SKED_X_PROPERTY).
 * When the copy cannot be made the name becomes null and skederrno SKED_ALLOCATION_ERROR.
 * A name that is not letters, digits and hyphens (one at least) would break the content line
 * it is written in: it is refused, the name stays as it was, skederrno SKED_BADARG_ERROR. */
SKED_API void skedproperty_set_x_name(skedproperty prop, const char *name);

/* The property's own copy of its extension name, or null. */
SKED_API const char *skedproperty_get_x_name(skedproperty prop);

/* The number of the input line on which the property's content line started, for a
 * property made by the parser (error properties included): 1-based, counting physical
 * lines, so the continuation lines of folded lines count too. 0 for a property not made by
 * the parser; a copy (skedproperty_new_clone) is not made by the parser. */
SKED_API int skedproperty_get_lineno(skedproperty prop);

/* Parent link, set and cleared by the component operations (null accepted). */
SKED_API void skedproperty_set_parent(skedproperty prop, skedcomponent component);
SKED_API skedcomponent skedproperty_get_parent(skedproperty prop);

/* ---- Typed families ------------------------------------------------------------------
 *
 * One row per family: X(name, KIND, VKIND, vname, ctype, ARG)
 *   name   the family suffix: skedproperty_new_<name> and so on
 *   KIND   infix of the property kind SKED_<KIND>_PROPERTY
 *   VKIND  infix of the value kind SKED_<VKIND>_VALUE that the family creates
 *   vname  the value family that creates it: skedvalue_new_<vname>
 *   ctype  the type of the constructor and setter argument and of the getter result
 *   ARG    TEXT when the argument is a text that must not be null, else NONE
 *
 * For each row:
 *   skedproperty skedproperty_new_<name>(ctype v);
 *       a new property of the kind holding a new value made from v (texts and rules are
 *       copied); null with skederrno SKED_NEWFAILED_ERROR when the property, its value or
 *       the copy of v cannot be made.
 *   skedproperty skedproperty_vanew_<name>(ctype v, ...);
 *       the same, then attaches the parameter handles that follow v, in order, up to a
 *       null pointer (write NULL or a null pointer, not a plain 0). Value handles in the
 *       list are skipped; any other object stops the process. Attaching allocates
 *       nothing: when the property cannot be made, the result is null with skederrno
 *       SKED_NEWFAILED_ERROR and every listed parameter is still the caller's, attached to
 *       nothing (keep the handles to release them).
 *   void skedproperty_set_<name>(skedproperty prop, ctype v);
 *       replaces the value with a new one made from v (the old value is released); the
 *       property is left as it was when the new value or the copy of v cannot be made
 *       (skederrno SKED_NEWFAILED_ERROR or SKED_ALLOCATION_ERROR).
 *   ctype skedproperty_get_<name>(skedproperty prop);
 *       the datum of the value (texts: the value's own copy, not to be freed or kept past
 *       the next change of the value). The value is read only when its kind stores that
 *       datum; the kinds the parser gives a property read back too (a DATE-TIME value for
 *       DTSTART, a TEXT value for METHOD, a DURATION or DATE-TIME value for TRIGGER, a
 *       DATE-TIME value for RDATE as a period without end, a URI value for ATTACH as a
 *       record whose url points at the value's text). Without a value, or with a value
 *       of any other kind: null for texts, SKED_METHOD_NONE for methods, an empty rule
 *       (as skedrecurrencetype_clear makes it) for rules, and zeros otherwise. */
#define SKED_PROPERTY_FAMILIES(X)                                                         \
    X(calscale, CALSCALE, TEXT, text, const char *, TEXT)                                 \
    X(method, METHOD, METHOD, method, skedproperty_method, NONE)                          \
    X(prodid, PRODID, TEXT, text, const char *, TEXT)                                     \
    X(version, VERSION, TEXT, text, const char *, TEXT)                                   \
    X(attach, ATTACH, ATTACH, attach, skedattachtype, NONE)                               \
    X(categories, CATEGORIES, TEXT, text, const char *, TEXT)                             \
    X(class, CLASS, TEXT, text, const char *, TEXT)                                       \
    X(comment, COMMENT, TEXT, text, const char *, TEXT)                                   \
    X(description, DESCRIPTION, TEXT, text, const char *, TEXT)                           \
    X(geo, GEO, GEO, geo, skedgeotype, NONE)                                              \
    X(location, LOCATION, TEXT, text, const char *, TEXT)                                 \
    X(percentcomplete, PERCENTCOMPLETE, INTEGER, integer, int, NONE)                      \
    X(priority, PRIORITY, INTEGER, integer, int, NONE)                                    \
    X(resources, RESOURCES, TEXT, text, const char *, TEXT)                               \
    X(status, STATUS, TEXT, text, const char *, TEXT)                                     \
    X(summary, SUMMARY, TEXT, text, const char *, TEXT)                                   \
    X(completed, COMPLETED, DATETIME, datetime, skedtimetype, NONE)                       \
    X(dtend, DTEND, DATETIMEDATE, datetimedate, skedtimetype, NONE)                       \
    X(due, DUE, DATETIMEDATE, datetimedate, skedtimetype, NONE)                           \
    X(dtstart, DTSTART, DATETIMEDATE, datetimedate, skedtimetype, NONE)                   \
    X(duration, DURATION, DURATION, duration, skeddurationtype, NONE)                     \
    X(freebusy, FREEBUSY, PERIOD, period, skedperiodtype, NONE)                           \
    X(transp, TRANSP, TEXT, text, const char *, TEXT)                                     \
    X(tzid, TZID, TEXT, text, const char *, TEXT)                                         \
    X(tzname, TZNAME, TEXT, text, const char *, TEXT)                                     \
    X(tzoffsetfrom, TZOFFSETFROM, UTCOFFSET, utcoffset, int, NONE)                        \
    X(tzoffsetto, TZOFFSETTO, UTCOFFSET, utcoffset, int, NONE)                            \
    X(tzurl, TZURL, URI, uri, const char *, TEXT)                                         \
    X(attendee, ATTENDEE, CALADDRESS, caladdress, const char *, TEXT)                     \
    X(contact, CONTACT, TEXT, text, const char *, TEXT)                                   \
    X(organizer, ORGANIZER, CALADDRESS, caladdress, const char *, TEXT)                   \
    X(recurrenceid, RECURRENCEID, DATETIMEDATE, datetimedate, skedtimetype, NONE)         \
    X(relatedto, RELATEDTO, TEXT, text, const char *, TEXT)                               \
    X(url, URL, URI, uri, const char *, TEXT)                                             \
    X(uid, UID, TEXT, text, const char *, TEXT)                                           \
    X(exdate, EXDATE, DATETIMEDATE, datetimedate, skedtimetype, NONE)                     \
    X(exrule, EXRULE, RECUR, recur, skedrecurrencetype, NONE)                             \
    X(rdate, RDATE, DATETIMEPERIOD, datetimeperiod, skedperiodtype, NONE)                 \
    X(rrule, RRULE, RECUR, recur, skedrecurrencetype, NONE)                               \
    X(action, ACTION, TEXT, text, const char *, TEXT)                                     \
    X(repeat, REPEAT, INTEGER, integer, int, NONE)                                        \
    X(trigger, TRIGGER, TRIGGER, trigger, skedtriggertype, NONE)                          \
    X(created, CREATED, DATETIME, datetime, skedtimetype, NONE)                           \
    X(dtstamp, DTSTAMP, DATETIME, datetime, skedtimetype, NONE)                           \
    X(lastmodified, LASTMODIFIED, DATETIME, datetime, skedtimetype, NONE)                 \
    X(sequence, SEQUENCE, INTEGER, integer, int, NONE)                                    \
    X(requeststatus, REQUESTSTATUS, TEXT, text, const char *, TEXT)                       \
    X(query, QUERY, QUERY, query, const char *, TEXT)                                     \
    X(xskderror, XSKDERROR, TEXT, text, const char *, TEXT)                               \
    X(xskdclustercount, XSKDCLUSTERCOUNT, INTEGER, integer, int, NONE)

#define SKED_PROPERTY_DECLARE_FAMILY(name, KIND, VKIND, vname, ctype, ARG) \
    SKED_API skedproperty skedproperty_new_##name(ctype v);                \
    SKED_API skedproperty skedproperty_vanew_##name(ctype v, ...);         \
    SKED_API void skedproperty_set_##name(skedproperty prop, ctype v);     \
    SKED_API ctype skedproperty_get_##name(skedproperty prop);
SKED_PROPERTY_FAMILIES(SKED_PROPERTY_DECLARE_FAMILY)
#undef SKED_PROPERTY_DECLARE_FAMILY

SKED_END_DECLS

#endif
