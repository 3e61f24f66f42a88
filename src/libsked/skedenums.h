/* Calendar vocabulary: the kind enumerations with their numbers, the enumerated property and
 * parameter values, the recurrence vocabulary, request statuses, and the name maps over them.
 *
 * Every returned name points at constant text inside a static table: never free or change it;
 * it stays valid for the life of the process. No lookup checks its arguments, allocates or
 * touches skederrno. Name comparisons are exact byte comparisons (case-sensitive, no trimming). */
#ifndef SKEDENUMS_H
#define SKEDENUMS_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

/* ---- Component kinds ---------------------------------------------------------------- */

typedef enum skedcomponent_kind SKED_ENUM_INT {
    SKED_NO_COMPONENT = 0,
    SKED_ANY_COMPONENT = 1, /* filter value meaning any kind */
    SKED_XROOT_COMPONENT = 2,
    SKED_XATTACH_COMPONENT = 3,
    SKED_VEVENT_COMPONENT = 4,
    SKED_VTODO_COMPONENT = 5,
    SKED_VJOURNAL_COMPONENT = 6,
    SKED_VCALENDAR_COMPONENT = 7,
    SKED_VFREEBUSY_COMPONENT = 8,
    SKED_VALARM_COMPONENT = 9,
    SKED_XAUDIOALARM_COMPONENT = 10,
    SKED_XDISPLAYALARM_COMPONENT = 11,
    SKED_XEMAILALARM_COMPONENT = 12,
    SKED_XPROCEDUREALARM_COMPONENT = 13,
    SKED_VTIMEZONE_COMPONENT = 14,
    SKED_XSTANDARD_COMPONENT = 15,
    SKED_XDAYLIGHT_COMPONENT = 16,
    SKED_X_COMPONENT = 17,
    SKED_VSCHEDULE_COMPONENT = 18, /* named "SCHEDULE" */
    SKED_VQUERY_COMPONENT = 19,
    SKED_VCAR_COMPONENT = 20,
    SKED_VCOMMAND_COMPONENT = 21,
    SKED_XSKDINVALID_COMPONENT = 22 /* a component whose name the parser does not know */
} skedcomponent_kind;

/* ---- Property kinds ----------------------------------------------------------------- */

typedef enum skedproperty_kind SKED_ENUM_INT {
    SKED_ANY_PROPERTY = 0, /* filter value meaning any kind */
    SKED_CALSCALE_PROPERTY = 1,
    SKED_METHOD_PROPERTY = 2,
    SKED_PRODID_PROPERTY = 3,
    SKED_VERSION_PROPERTY = 4,
    SKED_ATTACH_PROPERTY = 5,
    SKED_CATEGORIES_PROPERTY = 6,
    SKED_CLASS_PROPERTY = 7,
    SKED_COMMENT_PROPERTY = 8,
    SKED_DESCRIPTION_PROPERTY = 9,
    SKED_GEO_PROPERTY = 10,
    SKED_LOCATION_PROPERTY = 11,
    SKED_PERCENTCOMPLETE_PROPERTY = 12,
    SKED_PRIORITY_PROPERTY = 13,
    SKED_RESOURCES_PROPERTY = 14,
    SKED_STATUS_PROPERTY = 15,
    SKED_SUMMARY_PROPERTY = 16,
    SKED_COMPLETED_PROPERTY = 17,
    SKED_DTEND_PROPERTY = 18,
    SKED_DUE_PROPERTY = 19,
    SKED_DTSTART_PROPERTY = 20,
    SKED_DURATION_PROPERTY = 21,
    SKED_FREEBUSY_PROPERTY = 22,
    SKED_TRANSP_PROPERTY = 23,
    SKED_TZID_PROPERTY = 24,
    SKED_TZNAME_PROPERTY = 25,
    SKED_TZOFFSETFROM_PROPERTY = 26,
    SKED_TZOFFSETTO_PROPERTY = 27,
    SKED_TZURL_PROPERTY = 28,
    SKED_ATTENDEE_PROPERTY = 29,
    SKED_CONTACT_PROPERTY = 30,
    SKED_ORGANIZER_PROPERTY = 31,
    SKED_RECURRENCEID_PROPERTY = 32,
    SKED_RELATEDTO_PROPERTY = 33,
    SKED_URL_PROPERTY = 34,
    SKED_UID_PROPERTY = 35,
    SKED_EXDATE_PROPERTY = 36,
    SKED_EXRULE_PROPERTY = 37,
    SKED_RDATE_PROPERTY = 38,
    SKED_RRULE_PROPERTY = 39,
    SKED_ACTION_PROPERTY = 40,
    SKED_REPEAT_PROPERTY = 41,
    SKED_TRIGGER_PROPERTY = 42,
    SKED_CREATED_PROPERTY = 43,
    SKED_DTSTAMP_PROPERTY = 44,
    SKED_LASTMODIFIED_PROPERTY = 45,
    SKED_SEQUENCE_PROPERTY = 46,
    SKED_REQUESTSTATUS_PROPERTY = 47,
    SKED_X_PROPERTY = 48, /* named "X_PROPERTY", with an underscore */
    SKED_SCOPE_PROPERTY = 49,
    SKED_MAXRESULTS_PROPERTY = 50,
    SKED_MAXRESULTSSIZE_PROPERTY = 51,
    SKED_QUERY_PROPERTY = 52,
    SKED_QUERYNAME_PROPERTY = 53,
    SKED_TARGET_PROPERTY = 54,
    SKED_XSKDERROR_PROPERTY = 55, /* the error property the parser inserts */
    SKED_XSKDCLUSTERCOUNT_PROPERTY = 56,
    SKED_NO_PROPERTY = 57 /* result for a text that names no property */
} skedproperty_kind;

/* ---- Parameter kinds ---------------------------------------------------------------- */

typedef enum skedparameter_kind SKED_ENUM_INT {
    SKED_NO_PARAMETER = 0,
    SKED_ANY_PARAMETER = 1,
    SKED_ALTREP_PARAMETER = 2,
    SKED_CN_PARAMETER = 3,
    SKED_CUTYPE_PARAMETER = 4,
    SKED_DELEGATEDFROM_PARAMETER = 5,
    SKED_DELEGATEDTO_PARAMETER = 6,
    SKED_DIR_PARAMETER = 7,
    SKED_ENCODING_PARAMETER = 8,
    SKED_FMTTYPE_PARAMETER = 9, /* 9 and 10 are not in alphabetical order */
    SKED_FBTYPE_PARAMETER = 10,
    SKED_LANGUAGE_PARAMETER = 11,
    SKED_MEMBER_PARAMETER = 12,
    SKED_PARTSTAT_PARAMETER = 13,
    SKED_RANGE_PARAMETER = 14,
    SKED_RELATED_PARAMETER = 15,
    SKED_RELTYPE_PARAMETER = 16,
    SKED_ROLE_PARAMETER = 17,
    SKED_RSVP_PARAMETER = 18,
    SKED_SENTBY_PARAMETER = 19,
    SKED_TZID_PARAMETER = 20,
    SKED_VALUE_PARAMETER = 21,
    SKED_XSKDERRORTYPE_PARAMETER = 22,
    SKED_XSKDCOMPARETYPE_PARAMETER = 23,
    SKED_X_PARAMETER = 24
} skedparameter_kind;

/* ---- Value kinds -------------------------------------------------------------------- */

typedef enum skedvalue_kind SKED_ENUM_INT {
    SKED_NO_VALUE = 0,
    SKED_ATTACH_VALUE = 1,
    SKED_BINARY_VALUE = 2,
    SKED_BOOLEAN_VALUE = 3,
    SKED_CALADDRESS_VALUE = 4,
    SKED_DATE_VALUE = 5,
    SKED_DATETIME_VALUE = 6,
    SKED_DATETIMEDATE_VALUE = 7,
    SKED_DATETIMEPERIOD_VALUE = 8,
    SKED_DURATION_VALUE = 9,
    SKED_FLOAT_VALUE = 10,
    SKED_GEO_VALUE = 11, /* named "FLOAT", like SKED_FLOAT_VALUE */
    SKED_INTEGER_VALUE = 12,
    SKED_METHOD_VALUE = 13,
    SKED_PERIOD_VALUE = 14,
    SKED_RECUR_VALUE = 15,
    SKED_TEXT_VALUE = 16,
    SKED_TIME_VALUE = 17,
    SKED_TRIGGER_VALUE = 18,
    SKED_URI_VALUE = 19,
    SKED_UTCOFFSET_VALUE = 20,
    SKED_QUERY_VALUE = 21,
    SKED_XNAME_VALUE = 22
} skedvalue_kind;

/* ---- Methods (iTIP, RFC 2446, and a few more) --------------------------------------- */

typedef enum skedproperty_method SKED_ENUM_INT {
    SKED_METHOD_PUBLISH = 0,
    SKED_METHOD_REQUEST = 1,
    SKED_METHOD_REPLY = 2,
    SKED_METHOD_ADD = 3,
    SKED_METHOD_CANCEL = 4,
    SKED_METHOD_REFRESH = 5,
    SKED_METHOD_COUNTER = 6,
    SKED_METHOD_DECLINECOUNTER = 7,
    SKED_METHOD_CREATE = 8,
    SKED_METHOD_READ = 9,
    SKED_METHOD_RESPONSE = 10,
    SKED_METHOD_MOVE = 11,
    SKED_METHOD_MODIFY = 12,
    SKED_METHOD_GENERATEUID = 13,
    SKED_METHOD_DELETE = 14,
    SKED_METHOD_NONE = 15 /* ends method_map; also the result of a miss */
} skedproperty_method;

/* ---- Other enumerated property values (declared for callers only) -------------------- */

typedef enum skedproperty_transp SKED_ENUM_INT {
    SKED_TRANSP_OPAQUE = 0,
    SKED_TRANS_TRANSPARENT = 1 /* spelled TRANS, not TRANSP */
} skedproperty_transp;

typedef enum skedproperty_calscale SKED_ENUM_INT {
    SKED_CALSCALE_GREGORIAN = 0
} skedproperty_calscale;

typedef enum skedproperty_class SKED_ENUM_INT {
    SKED_CLASS_PUBLIC = 0,
    SKED_CLASS_PRIVATE = 1,
    SKED_CLASS_CONFIDENTIAL = 2,
    SKED_CLASS_XNAME = 3
} skedproperty_class;

typedef enum skedproperty_status SKED_ENUM_INT {
    SKED_STATUS_TENTATIVE = 0,
    SKED_STATUS_CONFIRMED = 1,
    SKED_STATUS_CANCELLED = 2,
    SKED_STATUS_NEEDSACTION = 3,
    SKED_STATUS_COMPLETED = 4,
    SKED_STATUS_INPROCESS = 5,
    SKED_STATUS_DRAFT = 6,
    SKED_STATUS_FINAL = 7
} skedproperty_status;

typedef enum skedproperty_action SKED_ENUM_INT {
    SKED_ACTION_AUDIO = 0,
    SKED_ACTION_DISPLAY = 1,
    SKED_ACTION_EMAIL = 2,
    SKED_ACTION_PROCEDURE = 3,
    SKED_ACTION_XNAME = 4
} skedproperty_action;

/* ---- Enumerated parameter values ----------------------------------------------------- */

typedef enum skedparameter_cutype SKED_ENUM_INT {
    SKED_CUTYPE_INDIVIDUAL = 0,
    SKED_CUTYPE_GROUP = 1,
    SKED_CUTYPE_RESOURCE = 2,
    SKED_CUTYPE_ROOM = 3,
    SKED_CUTYPE_UNKNOWN = 4,
    SKED_CUTYPE_XNAME = 5
} skedparameter_cutype;

typedef enum skedparameter_encoding SKED_ENUM_INT {
    SKED_ENCODING_8BIT = 0,
    SKED_ENCODING_BASE64 = 1,
    SKED_ENCODING_XNAME = 2
} skedparameter_encoding;

typedef enum skedparameter_fbtype SKED_ENUM_INT {
    SKED_FBTYPE_FREE = 0,
    SKED_FBTYPE_BUSY = 1,
    SKED_FBTYPE_BUSYUNAVAILABLE = 2,
    SKED_FBTYPE_BUSYTENTATIVE = 3,
    SKED_FBTYPE_XNAME = 4
} skedparameter_fbtype;

typedef enum skedparameter_partstat SKED_ENUM_INT {
    SKED_PARTSTAT_NEEDSACTION = 0,
    SKED_PARTSTAT_ACCEPTED = 1,
    SKED_PARTSTAT_DECLINED = 2,
    SKED_PARTSTAT_TENTATIVE = 3,
    SKED_PARTSTAT_DELEGATED = 4,
    SKED_PARTSTAT_COMPLETED = 5,
    SKED_PARTSTAT_INPROCESS = 6,
    SKED_PARTSTAT_XNAME = 7
} skedparameter_partstat;

typedef enum skedparameter_range SKED_ENUM_INT {
    SKED_RANGE_THISANDPRIOR = 0,
    SKED_RANGE_THISANDFUTURE = 1
} skedparameter_range;

typedef enum skedparameter_related SKED_ENUM_INT {
    SKED_RELATED_START = 0,
    SKED_RELATED_END = 1
} skedparameter_related;

typedef enum skedparameter_reltype SKED_ENUM_INT {
    SKED_RELTYPE_PARENT = 0,
    SKED_RELTYPE_CHILD = 1,
    SKED_RELTYPE_SIBLING = 2,
    SKED_RELTYPE_XNAME = 3
} skedparameter_reltype;

typedef enum skedparameter_role SKED_ENUM_INT {
    SKED_ROLE_CHAIR = 0,
    SKED_ROLE_REQPARTICIPANT = 1,
    SKED_ROLE_OPTPARTICIPANT = 2,
    SKED_ROLE_NONPARTICIPANT = 3,
    SKED_ROLE_XNAME = 4
} skedparameter_role;

typedef enum skedparameter_xskderrortype SKED_ENUM_INT {
    SKED_XSKDERRORTYPE_COMPONENTPARSEERROR = 0,
    SKED_XSKDERRORTYPE_PARAMETERPARSEERROR = 1,
    SKED_XSKDERRORTYPE_PROPERTYPARSEERROR = 2,
    SKED_XSKDERRORTYPE_VALUEPARSEERROR = 3,
    SKED_XSKDERRORTYPE_INVALIDITIP = 4
} skedparameter_xskderrortype;

/* LESS, EQUAL and GREATER are -1, 0 and 1: the signs of a comparison. */
typedef enum skedparameter_xskdcomparetype SKED_ENUM_INT {
    SKED_XSKDCOMPARETYPE_EQUAL = 0,
    SKED_XSKDCOMPARETYPE_LESS = -1,
    SKED_XSKDCOMPARETYPE_LESSEQUAL = 2,
    SKED_XSKDCOMPARETYPE_GREATER = 1,
    SKED_XSKDCOMPARETYPE_GREATEREQUAL = 3,
    SKED_XSKDCOMPARETYPE_NOTEQUAL = 4,
    SKED_XSKDCOMPARETYPE_REGEX = 5
} skedparameter_xskdcomparetype;

/* Each enumerator has the number of the value kind it names, so it can be used directly as a
 * skedvalue_kind; SKED_VALUE_ERROR (0 = SKED_NO_VALUE) stands for an unrecognised text. */
typedef enum skedparameter_value SKED_ENUM_INT {
    SKED_VALUE_XNAME = 22,
    SKED_VALUE_BINARY = 2,
    SKED_VALUE_BOOLEAN = 3,
    SKED_VALUE_CALADDRESS = 4,
    SKED_VALUE_DATE = 5,
    SKED_VALUE_DATETIME = 6,
    SKED_VALUE_DURATION = 9,
    SKED_VALUE_FLOAT = 10,
    SKED_VALUE_INTEGER = 12,
    SKED_VALUE_PERIOD = 14,
    SKED_VALUE_RECUR = 15,
    SKED_VALUE_TEXT = 16,
    SKED_VALUE_TIME = 17,
    SKED_VALUE_UTCOFFSET = 20,
    SKED_VALUE_URI = 19,
    SKED_VALUE_ERROR = 0
} skedparameter_value;

/* ---- Recurrence vocabulary ------------------------------------------------------------ */

typedef enum skedrecurrencetype_frequency SKED_ENUM_INT {
    SKED_NO_RECURRENCE = 0,
    SKED_SECONDLY_RECURRENCE = 1,
    SKED_MINUTELY_RECURRENCE = 2,
    SKED_HOURLY_RECURRENCE = 3,
    SKED_DAILY_RECURRENCE = 4,
    SKED_WEEKLY_RECURRENCE = 5,
    SKED_MONTHLY_RECURRENCE = 6,
    SKED_YEARLY_RECURRENCE = 7
} skedrecurrencetype_frequency;

typedef enum skedrecurrencetype_weekday SKED_ENUM_INT {
    SKED_NO_WEEKDAY = 0,
    SKED_SUNDAY_WEEKDAY = 1,
    SKED_MONDAY_WEEKDAY = 2,
    SKED_TUESDAY_WEEKDAY = 3,
    SKED_WEDNESDAY_WEEKDAY = 4,
    SKED_THURSDAY_WEEKDAY = 5,
    SKED_FRIDAY_WEEKDAY = 6,
    SKED_SATURDAY_WEEKDAY = 7
} skedrecurrencetype_weekday;

/* Constants of the recurrence record (skedtypes.h): the end-of-list mark of every by_ list,
 * and the byte that, repeated, makes that mark (a record is filled with it to clear it). */
enum {
    SKED_RECURRENCE_ARRAY_MAX = 32639,     /* 0x7f7f */
    SKED_RECURRENCE_ARRAY_MAX_BYTE = 127   /* 0x7f */
};

/* ---- Request statuses ----------------------------------------------------------------- */

typedef enum skedrequeststatus SKED_ENUM_INT {
    SKED_2_0_SUCCESS_STATUS = 0,
    SKED_2_1_FALLBACK_STATUS = 1,
    SKED_2_2_IGPROP_STATUS = 2,
    SKED_2_3_IGPARAM_STATUS = 3,
    SKED_2_4_IGXPROP_STATUS = 4,
    SKED_2_5_IGXPARAM_STATUS = 5,
    SKED_2_6_IGCOMP_STATUS = 6,
    SKED_2_7_FORWARD_STATUS = 7,
    SKED_2_8_ONEEVENT_STATUS = 8,
    SKED_2_9_TRUNC_STATUS = 9,
    SKED_2_10_ONETODO_STATUS = 10,
    SKED_2_11_TRUNCRRULE_STATUS = 11,
    SKED_3_0_INVPROPNAME_STATUS = 12,
    SKED_3_1_INVPROPVAL_STATUS = 13,
    SKED_3_2_INVPARAM_STATUS = 14,
    SKED_3_3_INVPARAMVAL_STATUS = 15,
    SKED_3_4_INVCOMP_STATUS = 16,
    SKED_3_5_INVTIME_STATUS = 17,
    SKED_3_6_INVRULE_STATUS = 18,
    SKED_3_7_INVCU_STATUS = 19,
    SKED_3_8_NOAUTH_STATUS = 20,
    SKED_3_9_BADVERSION_STATUS = 21,
    SKED_3_10_TOOBIG_STATUS = 22,
    SKED_3_11_MISSREQCOMP_STATUS = 23,
    SKED_3_12_UNKCOMP_STATUS = 24,
    SKED_3_13_BADCOMP_STATUS = 25,
    SKED_3_14_NOCAP_STATUS = 26,
    SKED_4_0_BUSY_STATUS = 27,
    SKED_5_0_MAYBE_STATUS = 28,
    SKED_5_1_UNAVAIL_STATUS = 29,
    SKED_5_2_NOSERVICE_STATUS = 30,
    SKED_5_3_NOSCHED_STATUS = 31
} skedrequeststatus;

/* ---- Table rows ------------------------------------------------------------------------ */

/* Rows of the private kind maps. A name is stored in the row; the longest,
 * "X-SKD-CLUSTERCOUNT", fits with its NUL. */
typedef struct skedproperty_kind_map {
    skedproperty_kind kind;
    char name[20];
} skedproperty_kind_map;

typedef struct skedparameter_kind_map {
    skedparameter_kind kind;
    char name[20];
} skedparameter_kind_map;

typedef struct skedvalue_kind_map {
    skedvalue_kind kind;
    char name[20];
} skedvalue_kind_map;

typedef struct skedcomponent_kind_map {
    skedcomponent_kind kind;
    char name[20];
} skedcomponent_kind_map;

/* Row of the private property-to-value map: a property kind and its default value kind. */
typedef struct skedproperty_kind_value_map {
    skedproperty_kind prop;
    skedvalue_kind value;
} skedproperty_kind_value_map;

/* Rows of the public tables below. */
typedef struct skedrecurrencetype_weekday_map {
    skedrecurrencetype_weekday wd;
    const char *str;
} skedrecurrencetype_weekday_map;

typedef struct skedrecurrencetype_frequency_map {
    skedrecurrencetype_frequency kind;
    const char *str;
} skedrecurrencetype_frequency_map;

typedef struct skedproperty_method_map {
    skedproperty_method method;
    const char *str;
} skedproperty_method_map;

typedef struct skedrequeststatus_map {
    skedrequeststatus kind;
    int major;
    int minor;
    const char *str;
} skedrequeststatus_map;

/* ---- Public tables --------------------------------------------------------------------- */

/* SU, MO, TU, WE, TH, FR, SA, then the end row {SKED_NO_WEEKDAY, null}. */
extern SKED_API const skedrecurrencetype_weekday_map wd_map[8];
/* SECONDLY ... YEARLY, then the end row {SKED_NO_RECURRENCE, null}. */
extern SKED_API const skedrecurrencetype_frequency_map freq_map[8];
/* In enumerator order; the last row {SKED_METHOD_NONE, "NONE"} ends the table. */
extern SKED_API const skedproperty_method_map method_map[16];
/* One row per request status, in enumerator order, no end row: index it by the enumerator. */
extern SKED_API const skedrequeststatus_map status_map[32];

/* ---- Lookups ---------------------------------------------------------------------------- */

/* The iCalendar name of a kind, or null for a kind without a name (SKED_ANY_PROPERTY,
 * SKED_NO_PROPERTY, or any number outside the enumeration). */
SKED_API const char *skedenum_property_kind_to_string(skedproperty_kind kind);
/* The kind named by `string`; SKED_NO_PROPERTY for an unknown or null text. */
SKED_API skedproperty_kind skedenum_string_to_property_kind(const char *string);

/* Null for SKED_NO_PARAMETER, SKED_ANY_PARAMETER and SKED_X_PARAMETER. */
SKED_API const char *skedenum_parameter_kind_to_string(skedparameter_kind kind);
/* SKED_NO_PARAMETER for an unknown or null text. */
SKED_API skedparameter_kind skedenum_string_to_parameter_kind(const char *string);

/* Null for SKED_NO_VALUE, SKED_METHOD_VALUE, SKED_TRIGGER_VALUE and SKED_XNAME_VALUE.
 * SKED_FLOAT_VALUE and SKED_GEO_VALUE are both "FLOAT"; there is no reverse lookup. */
SKED_API const char *skedenum_value_kind_to_string(skedvalue_kind kind);

/* Null for SKED_NO_COMPONENT, SKED_ANY_COMPONENT and the X...ALARM/XATTACH kinds. */
SKED_API const char *skedenum_component_kind_to_string(skedcomponent_kind kind);
/* SKED_NO_COMPONENT for an unknown or null text. */
SKED_API skedcomponent_kind skedenum_string_to_component_kind(const char *string);

/* The default value kind of a property kind; SKED_NO_VALUE for SKED_ANY_PROPERTY,
 * SKED_NO_PROPERTY and numbers outside the enumeration. */
SKED_API skedvalue_kind skedenum_property_kind_to_value_kind(skedproperty_kind kind);
/* Same result as skedenum_property_kind_to_value_kind, kept under a second name. */
SKED_API skedvalue_kind skedenum_value_kind_by_prop(skedproperty_kind kind);

/* "SU" ... "SA"; null for SKED_NO_WEEKDAY and any other number. */
SKED_API const char *skedenum_weekday_to_string(skedrecurrencetype_weekday kind);
/* "SECONDLY" ... "YEARLY"; null for SKED_NO_RECURRENCE and any other number. */
SKED_API const char *skedenum_recurrence_to_string(skedrecurrencetype_frequency kind);

/* The method's name; null for SKED_METHOD_NONE and any other number. */
SKED_API const char *skedenum_method_to_string(skedproperty_method method);
/* SKED_METHOD_NONE for an unknown or null text, and for "NONE" itself. */
SKED_API skedproperty_method skedenum_string_to_method(const char *str);

SKED_END_DECLS

#endif
