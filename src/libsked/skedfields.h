/* Fields: the common properties of a component read and written in one call, such as
 * "the SUMMARY of this event", without fetching the property and checking it for null.
 *
 * A getter looks at the first property of its kind in the component. When the component
 * has none (or that property holds no value of a kind the field can read), the getter
 * gives the field's empty answer and stops nothing:
 *   texts      null
 *   times      a null time: year, month, day, hour, minute and second -1, is_utc and
 *              is_date 0 (test year < 0, or see SKED_TIME_IS_NULL)
 *   durations  the record with all fields zero
 *   integers   0
 *   methods    SKED_METHOD_NONE (0 would be SKED_METHOD_PUBLISH)
 * A null component is accepted by the getters and has no fields, so they chain after a
 * lookup that found nothing. Times come back as stored, in the zone the property names;
 * its TZID parameter (null when either is missing) is
 *   skedproperty_get_parameter(skedcomponent_get_property(c, SKED_DTSTART_PROPERTY),
 *                              SKED_TZID_PARAMETER)
 *
 * A setter replaces the first property of its kind, or appends a new one when there is
 * none. The replaced property keeps its place and its handle, takes the new value and
 * loses its parameters: a TZID, VALUE or LANGUAGE that described the old value would be
 * wrong for the new one; add what the new value needs through skedcomponent_get_property.
 * Further properties of the same kind are left alone. When memory runs out the component
 * is left as it was (skederrno SKED_NEWFAILED_ERROR or SKED_ALLOCATION_ERROR, errno
 * ENOMEM).
 *
 * Neither getters nor setters move a cursor of the component or of its properties, so they
 * are safe inside any walk. A setter's component must not be null, nor a text handed to a
 * setter (fatal argument checks, as everywhere in the object model). */
#ifndef SKEDFIELDS_H
#define SKEDFIELDS_H

#include "skeddefs.h"
#include "skedenums.h"
#include "skedtypes.h"

SKED_BEGIN_DECLS

/* One row per field: X(name, KIND, ctype, ARG)
 *   name   the suffix: skedcomponent_get_<name>, skedcomponent_set_<name>; the property
 *          family skedproperty_get_<name> / skedproperty_new_<name> does the value work
 *   KIND   infix of the property kind SKED_<KIND>_PROPERTY
 *   ctype  the getter result and the setter argument
 *   ARG    TEXT when the setter's argument is a text that must not be null, else NONE */
#define SKED_COMPONENT_FIELDS(X)                            \
    X(summary, SUMMARY, const char *, TEXT)                 \
    X(description, DESCRIPTION, const char *, TEXT)         \
    X(location, LOCATION, const char *, TEXT)               \
    X(uid, UID, const char *, TEXT)                         \
    X(status, STATUS, const char *, TEXT)                   \
    X(dtstart, DTSTART, skedtimetype, NONE)                 \
    X(dtend, DTEND, skedtimetype, NONE)                     \
    X(due, DUE, skedtimetype, NONE)                         \
    X(duration, DURATION, skeddurationtype, NONE)           \
    X(recurrenceid, RECURRENCEID, skedtimetype, NONE)       \
    X(sequence, SEQUENCE, int, NONE)                        \
    X(method, METHOD, skedproperty_method, NONE)

#define SKED_COMPONENT_DECLARE_FIELD(name, KIND, ctype, ARG)        \
    SKED_API ctype skedcomponent_get_##name(skedcomponent component); \
    SKED_API void skedcomponent_set_##name(skedcomponent component, ctype v);
SKED_COMPONENT_FIELDS(SKED_COMPONENT_DECLARE_FIELD)
#undef SKED_COMPONENT_DECLARE_FIELD

/* The value of the first property of `kind` as written after the colon of its content
 * line ("20240105T120000", "PT1H30M", "FREQ=WEEKLY;COUNT=4"; a text with its escapes, the
 * typed getters give the text itself), or null when the component (null accepted) has no
 * such property, it has no value with a text form, or memory runs out. A scratch string:
 * use or copy it before 26 more scratch requests, never free it. Moves no cursor. */
SKED_API const char *skedcomponent_get_value_text(skedcomponent component, skedproperty_kind kind);

/* 1 for the null time a time getter gives when the field is absent, else 0. */
#define SKED_TIME_IS_NULL(t) ((t).year < 0)

SKED_END_DECLS

#endif
