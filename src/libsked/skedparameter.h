/* Property parameters: one name=value attribute of a property (ROLE=CHAIR, TZID=US-Eastern).
 *
 * A parameter is a heap object behind the opaque handle `skedparameter`. It is created by
 * one of the constructors below and released with skedparameter_free. A parameter held by
 * a property is owned by that property. Texts handed in are copied; texts handed out are
 * the parameter's own and stay valid until the parameter changes or is freed.
 *
 * Every function that takes a parameter handle requires it to be non-null unless stated
 * otherwise; a null handle (or a null text where a text is required) is a fatal argument
 * check that stops the process. */
#ifndef SKEDPARAMETER_H
#define SKEDPARAMETER_H

#include "skeddefs.h"
#include "skedenums.h"
#include "skedtypes.h"

SKED_BEGIN_DECLS

/* A new bare parameter of `kind`: no texts, enumerated value 0, no parent. On allocation
 * failure: null, errno ENOMEM, skederrno SKED_NEWFAILED_ERROR. The kind is not checked. */
SKED_API skedparameter skedparameter_new(skedparameter_kind kind);

/* An independent copy of `p` (texts copied, no parent link), or null when a copy cannot be
 * made (nothing of the partial copy is left allocated). */
SKED_API skedparameter skedparameter_new_clone(skedparameter p);

/* A new parameter of `kind` holding the value that `value` names. The text is compared
 * whole and case-sensitively; nothing is trimmed or unquoted.
 * - text kinds: the text itself (SKED_X_PARAMETER: the x value; set the name separately);
 * - open enumerated kinds (CUTYPE, ENCODING, FBTYPE, PARTSTAT, RELTYPE, ROLE): the matching
 *   member, or the kind's XNAME member with the text as x value;
 * - closed kinds (RANGE, RELATED, RSVP, X-SKD-ERRORTYPE, X-SKD-COMPARETYPE) and VALUE: the
 *   matching member, or null with skederrno unchanged;
 * - SKED_NO_PARAMETER, SKED_ANY_PARAMETER and numbers outside the enumeration: null.
 * `value` must be non-null. */
SKED_API skedparameter skedparameter_new_from_string(skedparameter_kind kind, const char *value);

/* Releases `p` and its texts. Does nothing (no message, no error) while the parameter's
 * parent link is set. */
SKED_API void skedparameter_free(skedparameter p);

/* The parameter as iCalendar text "NAME=value", unquoted and unescaped, in a scratch buffer
 * (use or copy it before 26 more scratch requests; never free it). An extension parameter
 * renders as "<x name>=<value>".
 * - kinds without a name (SKED_NO_PARAMETER, SKED_ANY_PARAMETER, an extension parameter
 *   without an x name, numbers outside the enumeration): null, skederrno SKED_BADARG_ERROR;
 * - a missing text (text kind without text, open kind at XNAME without x value): the
 *   constant "Error: No Parameter", without the name;
 * - an enumerated value without a text (outside its enumeration, SKED_VALUE_ERROR) or
 *   ENCODING at SKED_ENCODING_XNAME: the name, "=" and the x value if there is one, with
 *   skederrno SKED_BADARG_ERROR (not set for X-SKD-ERRORTYPE);
 * - allocation failure: null. */
SKED_API const char *skedparameter_as_sked_string(skedparameter p);

/* The kind of `p`; SKED_NO_PARAMETER for a null handle. */
SKED_API skedparameter_kind skedparameter_isa(skedparameter p);

/* 1 if `param` is a parameter object (its tag reads "para"), else 0; 0 for null. Accepts
 * any object handle of the library. */
SKED_API int skedparameter_isa_parameter(void *param);

/* Name of an extension parameter ("X-NUM-GUESTS"). The setter replaces the previous name
 * with a copy of `v`; on allocation failure the name is left null and errno is ENOMEM. A
 * name that is not letters, digits and hyphens (one at least) is refused: the name stays as
 * it was, skederrno SKED_BADARG_ERROR. */
SKED_API void skedparameter_set_xname(skedparameter p, const char *v);
SKED_API const char *skedparameter_get_xname(skedparameter p);

/* The value text (x value) of an extension parameter, or the extension text of an
 * enumerated parameter at its XNAME member. The setter replaces the previous text with a
 * copy of `v`; on allocation failure the text is left null and errno is ENOMEM. */
SKED_API void skedparameter_set_xvalue(skedparameter p, const char *v);
SKED_API const char *skedparameter_get_xvalue(skedparameter p);

/* Parent link: set only by skedparameter_set_parent (a null `property` clears it). A link
 * is kept in a block made on its first setting; when memory runs out for it the link stays
 * as it was, with errno ENOMEM and skederrno SKED_ALLOCATION_ERROR. */
SKED_API void skedparameter_set_parent(skedparameter p, skedproperty property);
SKED_API skedproperty skedparameter_get_parent(skedparameter p);

/* Typed families, one row per parameter kind:
 *   X(name, KIND, type, SHAPE, XNAME)
 *   name:  the family suffix (iCalendar name in lower case without hyphens);
 *   KIND:  the parameter kind;
 *   type:  the constructor and setter argument and the getter result;
 *   SHAPE: TEXT (value in the text), OPEN (enumerated with an extension member) or
 *          CLOSED (enumerated without one);
 *   XNAME: the extension member of an OPEN kind, 0 otherwise.
 * For each row there are three functions:
 *   skedparameter skedparameter_new_<name>(type v);
 *       a new parameter of KIND holding v (a copy for texts), or null;
 *   type skedparameter_get_<name>(skedparameter p);
 *       TEXT: the parameter's own text (may be null);
 *       OPEN: XNAME while an x value is present, else the stored member;
 *       CLOSED: the stored member;
 *   void skedparameter_set_<name>(skedparameter p, type v);
 *       TEXT: replaces the text with a copy of v; enumerated: stores v unchecked; an
 *       OPEN kind set to a member other than XNAME drops its x value (so that the getter
 *       answers the member just set), CLOSED kinds and XNAME leave the x value in place.
 * Each of them resets skederrno to SKED_NO_ERROR. TEXT constructors and setters require a
 * non-null v; getters and setters require a non-null p. */
#define SKED_PARAMETER_FAMILIES(X)                                                          \
    X(altrep, SKED_ALTREP_PARAMETER, const char *, TEXT, 0)                                 \
    X(cn, SKED_CN_PARAMETER, const char *, TEXT, 0)                                         \
    X(cutype, SKED_CUTYPE_PARAMETER, skedparameter_cutype, OPEN, SKED_CUTYPE_XNAME)         \
    X(delegatedfrom, SKED_DELEGATEDFROM_PARAMETER, const char *, TEXT, 0)                   \
    X(delegatedto, SKED_DELEGATEDTO_PARAMETER, const char *, TEXT, 0)                       \
    X(dir, SKED_DIR_PARAMETER, const char *, TEXT, 0)                                       \
    X(encoding, SKED_ENCODING_PARAMETER, skedparameter_encoding, OPEN, SKED_ENCODING_XNAME) \
    X(fbtype, SKED_FBTYPE_PARAMETER, skedparameter_fbtype, OPEN, SKED_FBTYPE_XNAME)         \
    X(fmttype, SKED_FMTTYPE_PARAMETER, const char *, TEXT, 0)                               \
    X(language, SKED_LANGUAGE_PARAMETER, const char *, TEXT, 0)                             \
    X(member, SKED_MEMBER_PARAMETER, const char *, TEXT, 0)                                 \
    X(partstat, SKED_PARTSTAT_PARAMETER, skedparameter_partstat, OPEN, SKED_PARTSTAT_XNAME) \
    X(range, SKED_RANGE_PARAMETER, skedparameter_range, CLOSED, 0)                          \
    X(related, SKED_RELATED_PARAMETER, skedparameter_related, CLOSED, 0)                    \
    X(reltype, SKED_RELTYPE_PARAMETER, skedparameter_reltype, OPEN, SKED_RELTYPE_XNAME)     \
    X(role, SKED_ROLE_PARAMETER, skedparameter_role, OPEN, SKED_ROLE_XNAME)                 \
    X(rsvp, SKED_RSVP_PARAMETER, int, CLOSED, 0)                                            \
    X(sentby, SKED_SENTBY_PARAMETER, const char *, TEXT, 0)                                 \
    X(tzid, SKED_TZID_PARAMETER, const char *, TEXT, 0)                                     \
    X(value, SKED_VALUE_PARAMETER, skedparameter_value, OPEN, SKED_VALUE_XNAME)             \
    X(x, SKED_X_PARAMETER, const char *, TEXT, 0)                                           \
    X(xskderrortype, SKED_XSKDERRORTYPE_PARAMETER, skedparameter_xskderrortype, CLOSED, 0)  \
    X(xskdcomparetype, SKED_XSKDCOMPARETYPE_PARAMETER, skedparameter_xskdcomparetype, CLOSED, 0)

#define SKED_PARAMETER_DECLARE_FAMILY(name, KIND, type, SHAPE, XNAME) \
    SKED_API skedparameter skedparameter_new_##name(type v);          \
    SKED_API type skedparameter_get_##name(skedparameter p);          \
    SKED_API void skedparameter_set_##name(skedparameter p, type v);

SKED_PARAMETER_FAMILIES(SKED_PARAMETER_DECLARE_FAMILY)

#undef SKED_PARAMETER_DECLARE_FAMILY

SKED_END_DECLS

#endif
