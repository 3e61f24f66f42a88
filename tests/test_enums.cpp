// Kind enumerations and name maps: every number, every row, the misses, and the fast lookups
// checked against a plain first-match scan of the same tables.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "sked.h"
#include "skedenums_internal.h"

namespace {

// A row pairs the value an enumerator has in the header with the number it must keep. Both are
// plain ints, so enumerators of unrelated enumerations can share one table.
struct Enumerator {
    int actual;
    // Written as a literal in one table and as an enumerator of another enumeration in the other;
    // either way it converts to int.
    int expected;
    // Printed when the comparison fails, since two bare numbers would not tell which enumerator
    // moved.
    const char *spelled;
};
// The # operator turns the argument into a string as it was spelled, so value and label come from
// one mention and cannot drift apart. E(SKED_CLASS_XNAME, 3) becomes {SKED_CLASS_XNAME, 3,
// "SKED_CLASS_XNAME"}.
#define E(name, number) {name, number, #name}

// One row type serves several enumerations because the kind is held as an int; the tests cast it
// back to the right enumeration before calling a lookup.
struct NamedKind {
    // Taken from the header's enumerator, so it follows a renumbering there, while the literal in
    // the next field does not. That difference is what the tests detect.
    int kind;
    int number;
    const char *name;  // null: the kind has no name
};

// Checks a looked-up name that may legitimately be absent. The checks are non-fatal, so a wrong
// row is reported and the caller's loop goes on to the next one; the last argument just labels the
// failure.
void expect_name(const char *actual, const char *expected, const char *what) {
    // A null expectation demands a null pointer. An empty string would fail here, so a lookup may
    // not return the "" text that some tables keep in their end row.
    if (expected == nullptr)
        EXPECT_EQ(actual, nullptr) << what;
    else
        EXPECT_STREQ(actual, expected) << what;
}

// ---- Component, parameter, value and property kinds ------------------------------------

const NamedKind kComponents[] = {
    {SKED_NO_COMPONENT, 0, nullptr},
    {SKED_ANY_COMPONENT, 1, nullptr},
    {SKED_XROOT_COMPONENT, 2, "ROOT"},
    {SKED_XATTACH_COMPONENT, 3, nullptr},
    {SKED_VEVENT_COMPONENT, 4, "VEVENT"},
    {SKED_VTODO_COMPONENT, 5, "VTODO"},
    {SKED_VJOURNAL_COMPONENT, 6, "VJOURNAL"},
    {SKED_VCALENDAR_COMPONENT, 7, "VCALENDAR"},
    {SKED_VFREEBUSY_COMPONENT, 8, "VFREEBUSY"},
    {SKED_VALARM_COMPONENT, 9, "VALARM"},
    {SKED_XAUDIOALARM_COMPONENT, 10, nullptr},
    {SKED_XDISPLAYALARM_COMPONENT, 11, nullptr},
    {SKED_XEMAILALARM_COMPONENT, 12, nullptr},
    {SKED_XPROCEDUREALARM_COMPONENT, 13, nullptr},
    {SKED_VTIMEZONE_COMPONENT, 14, "VTIMEZONE"},
    {SKED_XSTANDARD_COMPONENT, 15, "STANDARD"},
    {SKED_XDAYLIGHT_COMPONENT, 16, "DAYLIGHT"},
    {SKED_X_COMPONENT, 17, "X"},
    {SKED_VSCHEDULE_COMPONENT, 18, "SCHEDULE"},
    {SKED_VQUERY_COMPONENT, 19, "VQUERY"},
    {SKED_VCAR_COMPONENT, 20, "VCAR"},
    {SKED_VCOMMAND_COMPONENT, 21, "VCOMMAND"},
    {SKED_XSKDINVALID_COMPONENT, 22, "X-SKD-UNKNOWN"},
};

// Goes from kind to name and, where there is a name, back to the same kind. The names are not
// derivable from the enumerators: SKED_VSCHEDULE_COMPONENT is "SCHEDULE" and SKED_XROOT_COMPONENT
// is "ROOT".
TEST(ComponentKinds, NumbersNamesAndReverseLookup) {
    for (const auto &row : kComponents) {
        const auto kind = static_cast<skedcomponent_kind>(row.kind);
        // Streaming a null name is fine here, because gtest prints a null pointer as (null).
        EXPECT_EQ(row.kind, row.number) << row.name;
        expect_name(skedenum_component_kind_to_string(kind), row.name, "component");
        // Kinds without a name have no way back. Looking up a null text gives SKED_NO_COMPONENT,
        // which would be wrong for a nameless kind such as SKED_XATTACH_COMPONENT.
        if (row.name != nullptr) {
            EXPECT_EQ(skedenum_string_to_component_kind(row.name), kind);
        }
    }
}

// Listed by number, which is not the row order of parameter_map: FMTTYPE (9) comes before FBTYPE
// (10) here and after it there. The order of this table has no effect on its test.
const NamedKind kParameters[] = {
    {SKED_NO_PARAMETER, 0, nullptr},
    {SKED_ANY_PARAMETER, 1, nullptr},
    {SKED_ALTREP_PARAMETER, 2, "ALTREP"},
    {SKED_CN_PARAMETER, 3, "CN"},
    {SKED_CUTYPE_PARAMETER, 4, "CUTYPE"},
    {SKED_DELEGATEDFROM_PARAMETER, 5, "DELEGATED-FROM"},
    {SKED_DELEGATEDTO_PARAMETER, 6, "DELEGATED-TO"},
    {SKED_DIR_PARAMETER, 7, "DIR"},
    {SKED_ENCODING_PARAMETER, 8, "ENCODING"},
    {SKED_FMTTYPE_PARAMETER, 9, "FMTTYPE"},
    {SKED_FBTYPE_PARAMETER, 10, "FBTYPE"},
    {SKED_LANGUAGE_PARAMETER, 11, "LANGUAGE"},
    {SKED_MEMBER_PARAMETER, 12, "MEMBER"},
    {SKED_PARTSTAT_PARAMETER, 13, "PARTSTAT"},
    {SKED_RANGE_PARAMETER, 14, "RANGE"},
    {SKED_RELATED_PARAMETER, 15, "RELATED"},
    {SKED_RELTYPE_PARAMETER, 16, "RELTYPE"},
    {SKED_ROLE_PARAMETER, 17, "ROLE"},
    {SKED_RSVP_PARAMETER, 18, "RSVP"},
    {SKED_SENTBY_PARAMETER, 19, "SENT-BY"},
    {SKED_TZID_PARAMETER, 20, "TZID"},
    {SKED_VALUE_PARAMETER, 21, "VALUE"},
    {SKED_XSKDERRORTYPE_PARAMETER, 22, "X-SKD-ERRORTYPE"},
    {SKED_XSKDCOMPARETYPE_PARAMETER, 23, "X-SKD-COMPARETYPE"},
    {SKED_X_PARAMETER, 24, nullptr},
};

// Same round trip as for components. SKED_X_PARAMETER has a number (24) but no name, so it is
// checked in one direction, like SKED_NO_PARAMETER and SKED_ANY_PARAMETER.
TEST(ParameterKinds, NumbersNamesAndReverseLookup) {
    for (const auto &row : kParameters) {
        const auto kind = static_cast<skedparameter_kind>(row.kind);
        EXPECT_EQ(row.kind, row.number) << row.name;
        expect_name(skedenum_parameter_kind_to_string(kind), row.name, "parameter");
        if (row.name != nullptr) {
            EXPECT_EQ(skedenum_string_to_parameter_kind(row.name), kind);
        }
    }
}

// Names are not unique in this table: SKED_FLOAT_VALUE (10) and SKED_GEO_VALUE (11) both read
// "FLOAT".
const NamedKind kValues[] = {
    {SKED_NO_VALUE, 0, nullptr},
    {SKED_ATTACH_VALUE, 1, "XATTACH"},
    {SKED_BINARY_VALUE, 2, "BINARY"},
    {SKED_BOOLEAN_VALUE, 3, "BOOLEAN"},
    {SKED_CALADDRESS_VALUE, 4, "CAL-ADDRESS"},
    {SKED_DATE_VALUE, 5, "DATE"},
    {SKED_DATETIME_VALUE, 6, "DATE-TIME"},
    {SKED_DATETIMEDATE_VALUE, 7, "XDATETIMEDATE"},
    {SKED_DATETIMEPERIOD_VALUE, 8, "XDATETIMEPERIOD"},
    {SKED_DURATION_VALUE, 9, "DURATION"},
    {SKED_FLOAT_VALUE, 10, "FLOAT"},
    {SKED_GEO_VALUE, 11, "FLOAT"},
    {SKED_INTEGER_VALUE, 12, "INTEGER"},
    {SKED_METHOD_VALUE, 13, nullptr},
    {SKED_PERIOD_VALUE, 14, "PERIOD"},
    {SKED_RECUR_VALUE, 15, "RECUR"},
    {SKED_TEXT_VALUE, 16, "TEXT"},
    {SKED_TIME_VALUE, 17, "TIME"},
    {SKED_TRIGGER_VALUE, 18, nullptr},
    {SKED_URI_VALUE, 19, "URI"},
    {SKED_UTCOFFSET_VALUE, 20, "UTC-OFFSET"},
    {SKED_QUERY_VALUE, 21, "QUERY"},
    {SKED_XNAME_VALUE, 22, nullptr},
};

// There is no reverse step, unlike in the component and parameter tests. With "FLOAT" standing for
// both 10 and 11, a lookup by text could give back just one of them.
TEST(ValueKinds, NumbersAndNames) {
    for (const auto &row : kValues) {
        EXPECT_EQ(row.kind, row.number) << row.name;
        expect_name(skedenum_value_kind_to_string(static_cast<skedvalue_kind>(row.kind)), row.name,
                    "value");
    }
}

// Extends the idea of NamedKind with the value kind that belongs to a property.
struct PropertyRow {
    int kind;
    int number;
    const char *name;
    // The value kind a property has by default, for example SKED_DATETIME_VALUE for DTSTART. The
    // two rows without a name carry SKED_NO_VALUE.
    skedvalue_kind value;
};

// The "no" kind sits at the end here, 57, and the "any" kind at 0. For parameters and components
// it is the other way round, with "no" at 0 and "any" at 1, so a zeroed property kind means
// SKED_ANY_PROPERTY and not a missing one.
const PropertyRow kProperties[] = {
    {SKED_ANY_PROPERTY, 0, nullptr, SKED_NO_VALUE},
    {SKED_CALSCALE_PROPERTY, 1, "CALSCALE", SKED_TEXT_VALUE},
    {SKED_METHOD_PROPERTY, 2, "METHOD", SKED_TEXT_VALUE},
    {SKED_PRODID_PROPERTY, 3, "PRODID", SKED_TEXT_VALUE},
    {SKED_VERSION_PROPERTY, 4, "VERSION", SKED_TEXT_VALUE},
    {SKED_ATTACH_PROPERTY, 5, "ATTACH", SKED_URI_VALUE},
    {SKED_CATEGORIES_PROPERTY, 6, "CATEGORIES", SKED_TEXT_VALUE},
    {SKED_CLASS_PROPERTY, 7, "CLASS", SKED_TEXT_VALUE},
    {SKED_COMMENT_PROPERTY, 8, "COMMENT", SKED_TEXT_VALUE},
    {SKED_DESCRIPTION_PROPERTY, 9, "DESCRIPTION", SKED_TEXT_VALUE},
    {SKED_GEO_PROPERTY, 10, "GEO", SKED_GEO_VALUE},
    {SKED_LOCATION_PROPERTY, 11, "LOCATION", SKED_TEXT_VALUE},
    {SKED_PERCENTCOMPLETE_PROPERTY, 12, "PERCENT-COMPLETE", SKED_INTEGER_VALUE},
    {SKED_PRIORITY_PROPERTY, 13, "PRIORITY", SKED_INTEGER_VALUE},
    {SKED_RESOURCES_PROPERTY, 14, "RESOURCES", SKED_TEXT_VALUE},
    {SKED_STATUS_PROPERTY, 15, "STATUS", SKED_TEXT_VALUE},
    {SKED_SUMMARY_PROPERTY, 16, "SUMMARY", SKED_TEXT_VALUE},
    {SKED_COMPLETED_PROPERTY, 17, "COMPLETED", SKED_DATETIME_VALUE},
    {SKED_DTEND_PROPERTY, 18, "DTEND", SKED_DATETIME_VALUE},
    {SKED_DUE_PROPERTY, 19, "DUE", SKED_DATETIME_VALUE},
    {SKED_DTSTART_PROPERTY, 20, "DTSTART", SKED_DATETIME_VALUE},
    {SKED_DURATION_PROPERTY, 21, "DURATION", SKED_DURATION_VALUE},
    {SKED_FREEBUSY_PROPERTY, 22, "FREEBUSY", SKED_PERIOD_VALUE},
    {SKED_TRANSP_PROPERTY, 23, "TRANSP", SKED_TEXT_VALUE},
    {SKED_TZID_PROPERTY, 24, "TZID", SKED_TEXT_VALUE},
    {SKED_TZNAME_PROPERTY, 25, "TZNAME", SKED_TEXT_VALUE},
    {SKED_TZOFFSETFROM_PROPERTY, 26, "TZOFFSETFROM", SKED_UTCOFFSET_VALUE},
    {SKED_TZOFFSETTO_PROPERTY, 27, "TZOFFSETTO", SKED_UTCOFFSET_VALUE},
    {SKED_TZURL_PROPERTY, 28, "TZURL", SKED_URI_VALUE},
    {SKED_ATTENDEE_PROPERTY, 29, "ATTENDEE", SKED_CALADDRESS_VALUE},
    {SKED_CONTACT_PROPERTY, 30, "CONTACT", SKED_TEXT_VALUE},
    {SKED_ORGANIZER_PROPERTY, 31, "ORGANIZER", SKED_CALADDRESS_VALUE},
    {SKED_RECURRENCEID_PROPERTY, 32, "RECURRENCE-ID", SKED_DATETIME_VALUE},
    {SKED_RELATEDTO_PROPERTY, 33, "RELATED-TO", SKED_TEXT_VALUE},
    {SKED_URL_PROPERTY, 34, "URL", SKED_URI_VALUE},
    {SKED_UID_PROPERTY, 35, "UID", SKED_TEXT_VALUE},
    {SKED_EXDATE_PROPERTY, 36, "EXDATE", SKED_DATETIME_VALUE},
    {SKED_EXRULE_PROPERTY, 37, "EXRULE", SKED_RECUR_VALUE},
    {SKED_RDATE_PROPERTY, 38, "RDATE", SKED_DATETIME_VALUE},
    {SKED_RRULE_PROPERTY, 39, "RRULE", SKED_RECUR_VALUE},
    {SKED_ACTION_PROPERTY, 40, "ACTION", SKED_TEXT_VALUE},
    {SKED_REPEAT_PROPERTY, 41, "REPEAT", SKED_INTEGER_VALUE},
    {SKED_TRIGGER_PROPERTY, 42, "TRIGGER", SKED_DURATION_VALUE},
    {SKED_CREATED_PROPERTY, 43, "CREATED", SKED_DATETIME_VALUE},
    {SKED_DTSTAMP_PROPERTY, 44, "DTSTAMP", SKED_DATETIME_VALUE},
    {SKED_LASTMODIFIED_PROPERTY, 45, "LAST-MODIFIED", SKED_DATETIME_VALUE},
    {SKED_SEQUENCE_PROPERTY, 46, "SEQUENCE", SKED_INTEGER_VALUE},
    {SKED_REQUESTSTATUS_PROPERTY, 47, "REQUEST-STATUS", SKED_TEXT_VALUE},
    {SKED_X_PROPERTY, 48, "X_PROPERTY", SKED_TEXT_VALUE},
    {SKED_SCOPE_PROPERTY, 49, "SCOPE", SKED_TEXT_VALUE},
    {SKED_MAXRESULTS_PROPERTY, 50, "MAXRESULTS", SKED_INTEGER_VALUE},
    {SKED_MAXRESULTSSIZE_PROPERTY, 51, "MAXRESULTSSIZE", SKED_INTEGER_VALUE},
    {SKED_QUERY_PROPERTY, 52, "QUERY", SKED_QUERY_VALUE},
    {SKED_QUERYNAME_PROPERTY, 53, "QUERYNAME", SKED_TEXT_VALUE},
    {SKED_TARGET_PROPERTY, 54, "TARGET", SKED_CALADDRESS_VALUE},
    {SKED_XSKDERROR_PROPERTY, 55, "X-SKD-ERROR", SKED_TEXT_VALUE},
    {SKED_XSKDCLUSTERCOUNT_PROPERTY, 56, "X-SKD-CLUSTERCOUNT", SKED_INTEGER_VALUE},
    {SKED_NO_PROPERTY, 57, nullptr, SKED_NO_VALUE},
};

// Runs four lookups per property: kind to name, name back to kind, and kind to value kind through
// two separate functions.
TEST(PropertyKinds, NumbersNamesReverseLookupAndDefaultValueKinds) {
    for (const auto &row : kProperties) {
        const auto kind = static_cast<skedproperty_kind>(row.kind);
        EXPECT_EQ(row.kind, row.number) << row.name;
        expect_name(skedenum_property_kind_to_string(kind), row.name, "property");
        // Skips the reverse lookup for SKED_ANY_PROPERTY and SKED_NO_PROPERTY, which have no text
        // to look up.
        if (row.name != nullptr) {
            EXPECT_EQ(skedenum_string_to_property_kind(row.name), kind);
        }
        // The two functions must agree, and comparing both with the same column forces that.
        // Failures are labelled by number because the first and last rows have no name.
        EXPECT_EQ(skedenum_property_kind_to_value_kind(kind), row.value) << row.number;
        EXPECT_EQ(skedenum_value_kind_by_prop(kind), row.value) << row.number;
    }
}

// ---- Recurrence vocabulary and methods -------------------------------------------------

const NamedKind kFrequencies[] = {
    {SKED_NO_RECURRENCE, 0, nullptr},          {SKED_SECONDLY_RECURRENCE, 1, "SECONDLY"},
    {SKED_MINUTELY_RECURRENCE, 2, "MINUTELY"}, {SKED_HOURLY_RECURRENCE, 3, "HOURLY"},
    {SKED_DAILY_RECURRENCE, 4, "DAILY"},       {SKED_WEEKLY_RECURRENCE, 5, "WEEKLY"},
    {SKED_MONTHLY_RECURRENCE, 6, "MONTHLY"},   {SKED_YEARLY_RECURRENCE, 7, "YEARLY"},
};

// Counting starts at Sunday = 1, with 0 kept for "no weekday". wd_map stores the same kinds
// rotated by one, with the "no" row last.
const NamedKind kWeekdays[] = {
    {SKED_NO_WEEKDAY, 0, nullptr},     {SKED_SUNDAY_WEEKDAY, 1, "SU"},
    {SKED_MONDAY_WEEKDAY, 2, "MO"},    {SKED_TUESDAY_WEEKDAY, 3, "TU"},
    {SKED_WEDNESDAY_WEEKDAY, 4, "WE"}, {SKED_THURSDAY_WEEKDAY, 5, "TH"},
    {SKED_FRIDAY_WEEKDAY, 6, "FR"},    {SKED_SATURDAY_WEEKDAY, 7, "SA"},
};

// Rows must stay in numeric order with SKED_METHOD_NONE last: the table-order test further down
// reads kMethods[i].name for i from 0 to 14 and compares it with method_map row i. Unlike the
// frequency and weekday tables, 0 is a real method here and "none" is 15.
const NamedKind kMethods[] = {
    {SKED_METHOD_PUBLISH, 0, "PUBLISH"},   {SKED_METHOD_REQUEST, 1, "REQUEST"},
    {SKED_METHOD_REPLY, 2, "REPLY"},       {SKED_METHOD_ADD, 3, "ADD"},
    {SKED_METHOD_CANCEL, 4, "CANCEL"},     {SKED_METHOD_REFRESH, 5, "REFRESH"},
    {SKED_METHOD_COUNTER, 6, "COUNTER"},   {SKED_METHOD_DECLINECOUNTER, 7, "DECLINECOUNTER"},
    {SKED_METHOD_CREATE, 8, "CREATE"},     {SKED_METHOD_READ, 9, "READ"},
    {SKED_METHOD_RESPONSE, 10, "RESPONSE"}, {SKED_METHOD_MOVE, 11, "MOVE"},
    {SKED_METHOD_MODIFY, 12, "MODIFY"},    {SKED_METHOD_GENERATEUID, 13, "GENERATEUID"},
    {SKED_METHOD_DELETE, 14, "DELETE"},    {SKED_METHOD_NONE, 15, nullptr},
};

// Frequencies and weekdays are checked from kind to text only; this file exercises no lookup from
// text for them.
TEST(RecurrenceVocabulary, NumbersAndNames) {
    for (const auto &row : kFrequencies) {
        EXPECT_EQ(row.kind, row.number);
        expect_name(skedenum_recurrence_to_string(static_cast<skedrecurrencetype_frequency>(row.kind)),
                    row.name, "frequency");
    }
    for (const auto &row : kWeekdays) {
        EXPECT_EQ(row.kind, row.number);
        expect_name(skedenum_weekday_to_string(static_cast<skedrecurrencetype_weekday>(row.kind)),
                    row.name, "weekday");
    }
    // The two limits belong together: 127 * 256 + 127 = 32639, so a two-byte integer whose bytes
    // are both 127 holds exactly the first number. Changing one without the other breaks that
    // relation.
    EXPECT_EQ(SKED_RECURRENCE_ARRAY_MAX, 32639);
    EXPECT_EQ(SKED_RECURRENCE_ARRAY_MAX_BYTE, 127);
}

// Fifteen methods go there and back. SKED_METHOD_NONE must give a null name even though its row in
// method_map holds the text "NONE".
TEST(Methods, NumbersNamesAndReverseLookup) {
    for (const auto &row : kMethods) {
        const auto method = static_cast<skedproperty_method>(row.kind);
        EXPECT_EQ(row.kind, row.number);
        expect_name(skedenum_method_to_string(method), row.name, "method");
        if (row.name != nullptr) {
            EXPECT_EQ(skedenum_string_to_method(row.name), method);
        }
    }
}

// ---- Enumerated property and parameter values ------------------------------------------

TEST(EnumeratedValues, EveryEnumeratorHasItsNumber) {
    // Numbering starts afresh in each group, so the same number recurs between groups. Two groups
    // are irregular: the compare types include -1 for LESS and put GREATER at 1 but LESSEQUAL at
    // 2, and the SKED_VALUE_ numbers have gaps (1, 7, 8, 11, 13, 18 and 21 are absent), because
    // they follow the numbering of the value kinds.
    const Enumerator table[] = {
        E(SKED_TRANSP_OPAQUE, 0),
        E(SKED_TRANS_TRANSPARENT, 1),
        E(SKED_CALSCALE_GREGORIAN, 0),
        E(SKED_CLASS_PUBLIC, 0),
        E(SKED_CLASS_PRIVATE, 1),
        E(SKED_CLASS_CONFIDENTIAL, 2),
        E(SKED_CLASS_XNAME, 3),
        E(SKED_STATUS_TENTATIVE, 0),
        E(SKED_STATUS_CONFIRMED, 1),
        E(SKED_STATUS_CANCELLED, 2),
        E(SKED_STATUS_NEEDSACTION, 3),
        E(SKED_STATUS_COMPLETED, 4),
        E(SKED_STATUS_INPROCESS, 5),
        E(SKED_STATUS_DRAFT, 6),
        E(SKED_STATUS_FINAL, 7),
        E(SKED_ACTION_AUDIO, 0),
        E(SKED_ACTION_DISPLAY, 1),
        E(SKED_ACTION_EMAIL, 2),
        E(SKED_ACTION_PROCEDURE, 3),
        E(SKED_ACTION_XNAME, 4),
        E(SKED_CUTYPE_INDIVIDUAL, 0),
        E(SKED_CUTYPE_GROUP, 1),
        E(SKED_CUTYPE_RESOURCE, 2),
        E(SKED_CUTYPE_ROOM, 3),
        E(SKED_CUTYPE_UNKNOWN, 4),
        E(SKED_CUTYPE_XNAME, 5),
        E(SKED_ENCODING_8BIT, 0),
        E(SKED_ENCODING_BASE64, 1),
        E(SKED_ENCODING_XNAME, 2),
        E(SKED_FBTYPE_FREE, 0),
        E(SKED_FBTYPE_BUSY, 1),
        E(SKED_FBTYPE_BUSYUNAVAILABLE, 2),
        E(SKED_FBTYPE_BUSYTENTATIVE, 3),
        E(SKED_FBTYPE_XNAME, 4),
        E(SKED_PARTSTAT_NEEDSACTION, 0),
        E(SKED_PARTSTAT_ACCEPTED, 1),
        E(SKED_PARTSTAT_DECLINED, 2),
        E(SKED_PARTSTAT_TENTATIVE, 3),
        E(SKED_PARTSTAT_DELEGATED, 4),
        E(SKED_PARTSTAT_COMPLETED, 5),
        E(SKED_PARTSTAT_INPROCESS, 6),
        E(SKED_PARTSTAT_XNAME, 7),
        E(SKED_RANGE_THISANDPRIOR, 0),
        E(SKED_RANGE_THISANDFUTURE, 1),
        E(SKED_RELATED_START, 0),
        E(SKED_RELATED_END, 1),
        E(SKED_RELTYPE_PARENT, 0),
        E(SKED_RELTYPE_CHILD, 1),
        E(SKED_RELTYPE_SIBLING, 2),
        E(SKED_RELTYPE_XNAME, 3),
        E(SKED_ROLE_CHAIR, 0),
        E(SKED_ROLE_REQPARTICIPANT, 1),
        E(SKED_ROLE_OPTPARTICIPANT, 2),
        E(SKED_ROLE_NONPARTICIPANT, 3),
        E(SKED_ROLE_XNAME, 4),
        E(SKED_XSKDERRORTYPE_COMPONENTPARSEERROR, 0),
        E(SKED_XSKDERRORTYPE_PARAMETERPARSEERROR, 1),
        E(SKED_XSKDERRORTYPE_PROPERTYPARSEERROR, 2),
        E(SKED_XSKDERRORTYPE_VALUEPARSEERROR, 3),
        E(SKED_XSKDERRORTYPE_INVALIDITIP, 4),
        E(SKED_XSKDCOMPARETYPE_EQUAL, 0),
        E(SKED_XSKDCOMPARETYPE_LESS, -1),
        E(SKED_XSKDCOMPARETYPE_LESSEQUAL, 2),
        E(SKED_XSKDCOMPARETYPE_GREATER, 1),
        E(SKED_XSKDCOMPARETYPE_GREATEREQUAL, 3),
        E(SKED_XSKDCOMPARETYPE_NOTEQUAL, 4),
        E(SKED_XSKDCOMPARETYPE_REGEX, 5),
        E(SKED_VALUE_XNAME, 22),
        E(SKED_VALUE_BINARY, 2),
        E(SKED_VALUE_BOOLEAN, 3),
        E(SKED_VALUE_CALADDRESS, 4),
        E(SKED_VALUE_DATE, 5),
        E(SKED_VALUE_DATETIME, 6),
        E(SKED_VALUE_DURATION, 9),
        E(SKED_VALUE_FLOAT, 10),
        E(SKED_VALUE_INTEGER, 12),
        E(SKED_VALUE_PERIOD, 14),
        E(SKED_VALUE_RECUR, 15),
        E(SKED_VALUE_TEXT, 16),
        E(SKED_VALUE_TIME, 17),
        E(SKED_VALUE_UTCOFFSET, 20),
        E(SKED_VALUE_URI, 19),
        E(SKED_VALUE_ERROR, 0),
    };
    // Non-fatal checks, so one run lists every enumerator that has moved.
    for (const auto &e : table) EXPECT_EQ(e.actual, e.expected) << e.spelled;
}

// A VALUE parameter's enumerator doubles as the value kind it names.
TEST(EnumeratedValues, ValueParameterNumbersAreValueKinds) {
    // Here the expected column is itself an enumerator, so the test pins the relation between two
    // enumerations and not the numbers. Moving both sides together would pass here and fail in the
    // literal table above. SKED_VALUE_ERROR pairs with SKED_NO_VALUE, both 0.
    const Enumerator table[] = {
        E(SKED_VALUE_XNAME, SKED_XNAME_VALUE),        E(SKED_VALUE_BINARY, SKED_BINARY_VALUE),
        E(SKED_VALUE_BOOLEAN, SKED_BOOLEAN_VALUE),    E(SKED_VALUE_CALADDRESS, SKED_CALADDRESS_VALUE),
        E(SKED_VALUE_DATE, SKED_DATE_VALUE),          E(SKED_VALUE_DATETIME, SKED_DATETIME_VALUE),
        E(SKED_VALUE_DURATION, SKED_DURATION_VALUE),  E(SKED_VALUE_FLOAT, SKED_FLOAT_VALUE),
        E(SKED_VALUE_INTEGER, SKED_INTEGER_VALUE),    E(SKED_VALUE_PERIOD, SKED_PERIOD_VALUE),
        E(SKED_VALUE_RECUR, SKED_RECUR_VALUE),        E(SKED_VALUE_TEXT, SKED_TEXT_VALUE),
        E(SKED_VALUE_TIME, SKED_TIME_VALUE),          E(SKED_VALUE_UTCOFFSET, SKED_UTCOFFSET_VALUE),
        E(SKED_VALUE_URI, SKED_URI_VALUE),            E(SKED_VALUE_ERROR, SKED_NO_VALUE),
    };
    for (const auto &e : table) EXPECT_EQ(e.actual, e.expected) << e.spelled;
}

// ---- Request statuses -------------------------------------------------------------------

struct StatusRow {
    // Also the index of the row in status_map, which is how the test finds the entry to compare.
    int kind;
    int number;
    // Major and minor are separate integers and not a decimal fraction: SKED_2_10_ONETODO_STATUS
    // is major 2, minor 10, and distinct from 2.1. The running number does not restart with the
    // major, so 3.0 is number 12.
    int major;
    int minor;
    const char *text;
};

// The texts are compared character by character, so their uneven spacing and punctuation are part
// of the expectation. The 2.1 text has double spaces, the 2.11 text ends in two spaces and the
// 3.13 text has no full stop. Tidying a string here or in status_map alone makes the test fail.
TEST(RequestStatuses, EveryRowHoldsItsCodeAndExactText) {
    const StatusRow table[] = {
        {SKED_2_0_SUCCESS_STATUS, 0, 2, 0, "Success."},
        {SKED_2_1_FALLBACK_STATUS, 1, 2, 1, "Success but fallback taken  on one or more property  values."},
        {SKED_2_2_IGPROP_STATUS, 2, 2, 2, "Success, invalid property ignored."},
        {SKED_2_3_IGPARAM_STATUS, 3, 2, 3, "Success, invalid property parameter ignored."},
        {SKED_2_4_IGXPROP_STATUS, 4, 2, 4, "Success, unknown non-standard property ignored."},
        {SKED_2_5_IGXPARAM_STATUS, 5, 2, 5, "Success, unknown non standard property value  ignored."},
        {SKED_2_6_IGCOMP_STATUS, 6, 2, 6, "Success, invalid calendar component ignored."},
        {SKED_2_7_FORWARD_STATUS, 7, 2, 7, "Success, request forwarded to Calendar User."},
        {SKED_2_8_ONEEVENT_STATUS, 8, 2, 8, "Success, repeating event ignored. Scheduled as a  single component."},
        {SKED_2_9_TRUNC_STATUS, 9, 2, 9, "Success, truncated end date time to date boundary."},
        {SKED_2_10_ONETODO_STATUS, 10, 2, 10, "Success, repeating VTODO ignored. Scheduled as a  single VTODO."},
        {SKED_2_11_TRUNCRRULE_STATUS, 11, 2, 11, "Success, unbounded RRULE clipped at some finite  number of instances  "},
        {SKED_3_0_INVPROPNAME_STATUS, 12, 3, 0, "Invalid property name."},
        {SKED_3_1_INVPROPVAL_STATUS, 13, 3, 1, "Invalid property value."},
        {SKED_3_2_INVPARAM_STATUS, 14, 3, 2, "Invalid property parameter."},
        {SKED_3_3_INVPARAMVAL_STATUS, 15, 3, 3, "Invalid property parameter  value."},
        {SKED_3_4_INVCOMP_STATUS, 16, 3, 4, "Invalid calendar component  sequence."},
        {SKED_3_5_INVTIME_STATUS, 17, 3, 5, "Invalid date or time."},
        {SKED_3_6_INVRULE_STATUS, 18, 3, 6, "Invalid rule."},
        {SKED_3_7_INVCU_STATUS, 19, 3, 7, "Invalid Calendar User."},
        {SKED_3_8_NOAUTH_STATUS, 20, 3, 8, "No authority."},
        {SKED_3_9_BADVERSION_STATUS, 21, 3, 9, "Unsupported version."},
        {SKED_3_10_TOOBIG_STATUS, 22, 3, 10, "Request entity too large."},
        {SKED_3_11_MISSREQCOMP_STATUS, 23, 3, 11, "Required component or property missing."},
        {SKED_3_12_UNKCOMP_STATUS, 24, 3, 12, "Unknown component or property found."},
        {SKED_3_13_BADCOMP_STATUS, 25, 3, 13, "Unsupported component or property found"},
        {SKED_3_14_NOCAP_STATUS, 26, 3, 14, "Unsupported capability."},
        {SKED_4_0_BUSY_STATUS, 27, 4, 0, "Event conflict. Date/time  is busy."},
        {SKED_5_0_MAYBE_STATUS, 28, 5, 0, "Request MAY supported."},
        {SKED_5_1_UNAVAIL_STATUS, 29, 5, 1, "Service unavailable."},
        {SKED_5_2_NOSERVICE_STATUS, 30, 5, 2, "Invalid calendar service."},
        {SKED_5_3_NOSCHED_STATUS, 31, 5, 3, "No scheduling support for  user."},
    };
    // Compares the row counts at compile time, so a status added to one table and not the other
    // stops the build. Without it, an extra row in status_map would go unnoticed, because the loop
    // walks this table only.
    static_assert(sizeof table / sizeof table[0] == sizeof status_map / sizeof status_map[0]);
    for (const auto &row : table) {
        // Fatal on purpose, unlike the checks below: the kind is used as an array index on the
        // next line. Once it equals its number, which runs from 0 to 31 here, it lies within the
        // 32 rows whose count was just asserted.
        ASSERT_EQ(row.kind, row.number) << row.text;
        const auto &got = status_map[row.kind];
        // Confirms that a status sits at the position equal to its own number, so that direct
        // indexing finds the right row.
        EXPECT_EQ(static_cast<int>(got.kind), row.kind);
        EXPECT_EQ(got.major, row.major) << row.number;
        EXPECT_EQ(got.minor, row.minor) << row.number;
        EXPECT_STREQ(got.str, row.text) << row.number;
    }
}

// ---- Row order of the tables ------------------------------------------------------------

template <typename Row, std::size_t N, typename Name>
std::vector<std::string> names_of(const Row (&rows)[N], Name name) {
    // The array is taken by reference with its length deduced, so the end row is included in the
    // result and the expected lists have to spell it out too.
    std::vector<std::string> out;
    for (const auto &r : rows) out.push_back(name(r) ? name(r) : "(null)");
    return out;
}

// Pins the order of the internal tables, end rows included. The order is mostly not numeric, and
// it matters to a first-match search, which takes the earliest row with a given text and stops at
// the end row.
TEST(Tables, RowsInTheirFixedOrder) {
    using namespace sked::detail;
    // Generic, so that one lambda reads the name field of three different row types; the declared
    // return type gives them a common result.
    auto by_name = [](const auto &r) -> const char * { return r.name; };
    EXPECT_EQ(names_of(property_map, by_name),
              (std::vector<std::string>{
                  "ACTION", "ATTACH", "ATTENDEE", "CALSCALE", "CATEGORIES", "CLASS", "COMMENT",
                  "COMPLETED", "CONTACT", "CREATED", "DESCRIPTION", "DTEND", "DTSTAMP", "DTSTART",
                  "DUE", "DURATION", "EXDATE", "EXRULE", "FREEBUSY", "GEO", "LAST-MODIFIED",
                  "LOCATION", "METHOD", "ORGANIZER", "PERCENT-COMPLETE", "PRIORITY", "PRODID",
                  "RDATE", "RECURRENCE-ID", "RELATED-TO", "REPEAT", "REQUEST-STATUS", "RESOURCES",
                  "RRULE", "SEQUENCE", "STATUS", "SUMMARY", "TRANSP", "TRIGGER", "TZID", "TZNAME",
                  "TZOFFSETFROM", "TZOFFSETTO", "TZURL", "UID", "URL", "VERSION", "X_PROPERTY",
                  "SCOPE", "MAXRESULTS", "MAXRESULTSSIZE", "QUERY", "QUERYNAME", "TARGET",
                  "X-SKD-ERROR", "X-SKD-CLUSTERCOUNT", ""}));
    // 58 property kinds less the two nameless ones leave 56 names in rows 0 to 55, so the end row
    // has index 56. Adding a property moves this index and the one used for propval_map below.
    EXPECT_EQ(property_map[56].kind, SKED_NO_PROPERTY);
    EXPECT_EQ(names_of(parameter_map, by_name),
              (std::vector<std::string>{"ALTREP", "CN", "CUTYPE", "DELEGATED-FROM", "DELEGATED-TO",
                                        "DIR", "ENCODING", "FBTYPE", "FMTTYPE", "LANGUAGE",
                                        "MEMBER", "PARTSTAT", "RANGE", "RELATED", "RELTYPE",
                                        "ROLE", "RSVP", "SENT-BY", "TZID", "VALUE",
                                        "X-SKD-ERRORTYPE", "X-SKD-COMPARETYPE", ""}));
    // 25 parameter kinds less three nameless ones make 22 names, so the end row is number 22.
    EXPECT_EQ(parameter_map[22].kind, SKED_NO_PARAMETER);
    EXPECT_EQ(names_of(component_map, by_name),
              (std::vector<std::string>{"VEVENT", "VTODO", "VJOURNAL", "VCALENDAR", "VFREEBUSY",
                                        "VTIMEZONE", "VALARM", "STANDARD", "DAYLIGHT", "X",
                                        "SCHEDULE", "VQUERY", "VCAR", "VCOMMAND", "X-SKD-UNKNOWN",
                                        "ROOT", ""}));
    // 23 component kinds, of which seven have no name, make 16 names, so the end row is number 16.
    EXPECT_EQ(component_map[16].kind, SKED_NO_COMPONENT);

    // Listed by kind and not by name, because "FLOAT" belongs to two value kinds and a list of
    // texts could not show which of them comes first.
    std::vector<int> value_kinds;
    for (const auto &r : value_map) value_kinds.push_back(r.kind);
    EXPECT_EQ(value_kinds,
              (std::vector<int>{SKED_BINARY_VALUE, SKED_BOOLEAN_VALUE, SKED_CALADDRESS_VALUE,
                                SKED_DATE_VALUE, SKED_DATETIME_VALUE, SKED_DURATION_VALUE,
                                SKED_FLOAT_VALUE, SKED_INTEGER_VALUE, SKED_PERIOD_VALUE,
                                SKED_RECUR_VALUE, SKED_TEXT_VALUE, SKED_TIME_VALUE, SKED_URI_VALUE,
                                SKED_UTCOFFSET_VALUE, SKED_GEO_VALUE, SKED_ATTACH_VALUE,
                                SKED_DATETIMEDATE_VALUE, SKED_DATETIMEPERIOD_VALUE,
                                SKED_QUERY_VALUE, SKED_NO_VALUE}));
    // Nineteen value kinds fill rows 0 to 18, and row 19 closes the table with an empty name.
    EXPECT_STREQ(value_map[19].name, "");

    // Rows of this table are labelled through the kind-to-name lookup, so a fault in that lookup
    // would show up here as well. The end row comes out as "(null)", since SKED_NO_PROPERTY has no
    // name.
    auto prop_name = [](const skedproperty_kind_value_map &r) {
        return skedenum_property_kind_to_string(r.prop);
    };
    EXPECT_EQ(names_of(propval_map, prop_name),
              (std::vector<std::string>{
                  "CALSCALE", "METHOD", "PRODID", "VERSION", "CATEGORIES", "CLASS", "COMMENT",
                  "DESCRIPTION", "LOCATION", "PERCENT-COMPLETE", "PRIORITY", "RESOURCES", "STATUS",
                  "SUMMARY", "COMPLETED", "FREEBUSY", "TRANSP", "TZNAME", "TZOFFSETFROM",
                  "TZOFFSETTO", "TZURL", "TZID", "ATTENDEE", "CONTACT", "ORGANIZER", "RELATED-TO",
                  "URL", "UID", "EXRULE", "RRULE", "ACTION", "REPEAT", "CREATED", "DTSTAMP",
                  "LAST-MODIFIED", "SEQUENCE", "X_PROPERTY", "REQUEST-STATUS", "ATTACH", "GEO",
                  "DTEND", "DUE", "DTSTART", "RECURRENCE-ID", "EXDATE", "RDATE", "TRIGGER",
                  "DURATION", "SCOPE", "MAXRESULTS", "MAXRESULTSSIZE", "QUERY", "QUERYNAME",
                  "TARGET", "X-SKD-ERROR", "X-SKD-CLUSTERCOUNT", "(null)"}));
    // The same 56 properties as in property_map, in another order, followed by an end row that
    // pairs "no property" with "no value".
    EXPECT_EQ(propval_map[56].prop, SKED_NO_PROPERTY);
    EXPECT_EQ(propval_map[56].value, SKED_NO_VALUE);

    // These two tables keep their text in str, and their end rows hold a null pointer where the
    // three name tables above hold "".
    auto by_str = [](const auto &r) -> const char * { return r.str; };
    EXPECT_EQ(names_of(wd_map, by_str), (std::vector<std::string>{"SU", "MO", "TU", "WE", "TH",
                                                                  "FR", "SA", "(null)"}));
    EXPECT_EQ(wd_map[7].wd, SKED_NO_WEEKDAY);
    EXPECT_EQ(names_of(freq_map, by_str),
              (std::vector<std::string>{"SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY",
                                        "MONTHLY", "YEARLY", "(null)"}));
    EXPECT_EQ(freq_map[7].kind, SKED_NO_RECURRENCE);
    // Both tables are rotated by one against their numbering: index 0 holds kind 1, index 6 holds
    // kind 7, and index 7 holds (7 + 1) % 8 = 0, the "no" kind that closes the table.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(static_cast<int>(wd_map[i].wd), (i + 1) % 8);
        EXPECT_EQ(static_cast<int>(freq_map[i].kind), (i + 1) % 8);
    }
    // In method_map the position equals the number, with no rotation, because the "none" method
    // already has the highest number.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(static_cast<int>(method_map[i].method), i);
        // Row 15 stores the text "NONE", while kMethods has null there because that is what the
        // name lookup must return. The condition keeps the null from being used as the expected
        // text.
        EXPECT_STREQ(method_map[i].str, i < 15 ? kMethods[i].name : "NONE");
    }
}

// ---- Misses -------------------------------------------------------------------------------

TEST(Lookups, MissesAndNullTexts) {
    // Far longer than the names in the tables. Its c_str() pointer is stored in a row below, so
    // the string has to outlive the table and stay unchanged.
    const std::string too_long(5000, 'A');
    // One text is put to four lookups, with the result expected from each. Matching is exact:
    // lower case, a leading or trailing blank and an extra letter all miss. "X-FOO" gives
    // SKED_NO_PROPERTY and not SKED_X_PROPERTY, and "VSCHEDULE" misses because that component's
    // text is "SCHEDULE". For "NONE", the method result is the same value as a miss.
    const struct {
        const char *text;
        skedproperty_kind property;
        skedparameter_kind parameter;
        skedcomponent_kind component;
        skedproperty_method method;
    } table[] = {
        {nullptr, SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
        {"", SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
        {"dtstart", SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
        {"X-FOO", SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
        {"DTSTART ", SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
        {" VEVENT", SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
        {"VSCHEDULE", SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
        {"counter", SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
        {"NONE", SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
        {"X-SKD-CLUSTERCOUNTX", SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT,
         SKED_METHOD_NONE},
        {too_long.c_str(), SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT,
         SKED_METHOD_NONE},
        // Names shared between tables resolve in each.
        {"TZID", SKED_TZID_PROPERTY, SKED_TZID_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
        {"X", SKED_NO_PROPERTY, SKED_NO_PARAMETER, SKED_X_COMPONENT, SKED_METHOD_NONE},
        {"QUERY", SKED_QUERY_PROPERTY, SKED_NO_PARAMETER, SKED_NO_COMPONENT, SKED_METHOD_NONE},
    };
    for (const auto &row : table) {
        // The null case is handled first because std::string cannot be built from a null pointer.
        // The cut to 30 characters keeps the 5000-letter text from flooding a failure message.
        const std::string label = row.text ? std::string(row.text).substr(0, 30) : "(null)";
        EXPECT_EQ(skedenum_string_to_property_kind(row.text), row.property) << label;
        EXPECT_EQ(skedenum_string_to_parameter_kind(row.text), row.parameter) << label;
        EXPECT_EQ(skedenum_string_to_component_kind(row.text), row.component) << label;
        EXPECT_EQ(skedenum_string_to_method(row.text), row.method) << label;
    }
}

// Numbers past the last enumerator (within the enumeration's range) name nothing.
TEST(Lookups, KindsOutsideTheTablesHaveNoName) {
    // The last property kind, 57, needs six bits, so the loop covers the remaining numbers up to
    // 63, the highest that six bits hold. Casting a number beyond an enumeration's range is
    // undefined unless its underlying type is fixed. If a new enumerator is added, the start of
    // the loop has to move with it.
    for (int k = 58; k < 64; ++k) {
        EXPECT_EQ(skedenum_property_kind_to_string(static_cast<skedproperty_kind>(k)), nullptr);
        EXPECT_EQ(skedenum_property_kind_to_value_kind(static_cast<skedproperty_kind>(k)),
                  SKED_NO_VALUE);
    }
    // The same reasoning with 24 as the last parameter kind: five bits hold up to 31, which leaves
    // 25 to 31.
    for (int k = 25; k < 32; ++k)
        EXPECT_EQ(skedenum_parameter_kind_to_string(static_cast<skedparameter_kind>(k)), nullptr);
    // Value kinds and component kinds both end at 22, so they can share one loop from 23 to 31.
    for (int k = 23; k < 32; ++k) {
        EXPECT_EQ(skedenum_value_kind_to_string(static_cast<skedvalue_kind>(k)), nullptr);
        EXPECT_EQ(skedenum_component_kind_to_string(static_cast<skedcomponent_kind>(k)), nullptr);
    }
}

// ---- The indexed lookups against the plain scan they replace ------------------------------

template <typename Row, std::size_t N, typename IsEnd, typename Name, typename Result>
Result scan(const Row (&rows)[N], IsEnd is_end, Name name, const char *text, Result miss,
            Result (*kind)(const Row &)) {
    // Must come first, since strcmp may not be given a null pointer. A null text counts as a miss.
    if (text == nullptr) return miss;
    // A deliberately simple linear search that serves as the yardstick for the fast lookups: the
    // earliest row whose whole text is equal wins.
    for (const auto &r : rows) {
        // Tested before the comparison, so the end row's own text is not matched. "" and "NONE"
        // leave the loop here and get the miss value.
        if (is_end(r)) break;
        if (std::strcmp(name(r), text) == 0) return kind(r);
    }
    return miss;
}

// Every name, and variants of it that must miss or hit just the same: cut short, extended,
// in lower case, with a changed letter.
std::vector<std::string> probes(const std::vector<std::string> &names) {
    // Very short texts that belong to no particular name, for lookups that might look at a length
    // or a first few characters. The empty string is one of them.
    std::vector<std::string> out{"", "A", "-", "X-", "XX"};
    for (const auto &n : names) {
        out.push_back(n);
        // Cuts the last letter, as in "TZID" to "TZI". The end rows contribute empty names, and
        // the guard keeps size() - 1 from wrapping round for those.
        if (!n.empty()) out.push_back(n.substr(0, n.size() - 1));
        // One letter too long, so that a lookup accepting a mere prefix match would be caught.
        out.push_back(n + "S");
        // Begins and ends like the real name but has twice its length.
        out.push_back(n + n);
        std::string lower = n;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, and plain char may be signed.
        for (auto &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.push_back(lower);
        std::string changed = n;
        // Flips the lowest bit of the middle character, which keeps the length. "DUE" has its
        // middle at 3 / 2 = 1, and 'U' (0x55) becomes 'T' (0x54), giving "DTE". From three letters
        // up, the first and last characters stay as they were, so a lookup that judged by length
        // and ends alone would be exposed.
        if (!changed.empty()) changed[changed.size() / 2] ^= 1;
        out.push_back(changed);
    }
    return out;
}

// Feeds the same probes to the four text lookups and to the plain scan, and expects equal results,
// whether hit or miss.
TEST(Lookups, SameResultsAsAFirstMatchScan) {
    using namespace sked::detail;
    // Names from five tables go into one pool, so a lookup is also asked for words that belong to
    // the other tables. Repeats such as "TZID" merely repeat a check.
    std::vector<std::string> names;
    for (const auto &r : property_map) names.push_back(r.name);
    for (const auto &r : parameter_map) names.push_back(r.name);
    for (const auto &r : component_map) names.push_back(r.name);
    // Value kinds have no text lookup in this test; their names serve as further probes for the
    // other four.
    for (const auto &r : value_map) names.push_back(r.name);
    // This adds "NONE" from the end row, a text that is present in the table and must still come
    // out as a miss.
    for (const auto &r : method_map) names.push_back(r.str);

    for (const auto &p : probes(names)) {
        const char *t = p.c_str();
        // The parser's lookups read past the name in its line buffer: what follows the name
        // must not change the result.
        if (p.size() <= 64) {
            // Room for the longest admitted probe, 64 characters, plus at least as many filler
            // bytes. The buffer has no terminating null, so the length passed along is the sole
            // sign of where the name ends.
            char padded[128];
            // The fill has to precede the copy, or it would wipe out the name. The letter E makes
            // the tail tempting: the probe "DU", cut from "DUE", lies in the buffer as "DUEEE...",
            // and a lookup that ignored the length 2 would report DUE.
            std::memset(padded, 'E', sizeof padded);
            std::memcpy(padded, t, p.size());
            // Compared with the null-terminated lookup, which is itself held against the scan
            // below, so the in-line variant is tied to the scan indirectly.
            EXPECT_EQ(property_kind_in_line(padded, p.size()), skedenum_string_to_property_kind(t)) << p;
            EXPECT_EQ(parameter_kind_in_line(padded, p.size()), skedenum_string_to_parameter_kind(t)) << p;
        }
        // The unary plus turns the last lambda into a plain function pointer. The scan template
        // deduces its result type from that parameter, and deduction does not consider the
        // conversion from a lambda. The result type must also match that of the miss value.
        EXPECT_EQ(skedenum_string_to_property_kind(t),
                  scan(property_map, [](auto &r) { return r.kind == SKED_NO_PROPERTY; },
                       [](auto &r) -> const char * { return r.name; }, t, SKED_NO_PROPERTY,
                       +[](const skedproperty_kind_map &r) { return r.kind; }))
            << p;
        // The end test uses the kind and not the empty name, so the scan stops at the first row
        // marked SKED_NO_PARAMETER.
        EXPECT_EQ(skedenum_string_to_parameter_kind(t),
                  scan(parameter_map, [](auto &r) { return r.kind == SKED_NO_PARAMETER; },
                       [](auto &r) -> const char * { return r.name; }, t, SKED_NO_PARAMETER,
                       +[](const skedparameter_kind_map &r) { return r.kind; }))
            << p;
        // Components have no in-line variant in this test, so the null-terminated lookup is the
        // one form compared.
        EXPECT_EQ(skedenum_string_to_component_kind(t),
                  scan(component_map, [](auto &r) { return r.kind == SKED_NO_COMPONENT; },
                       [](auto &r) -> const char * { return r.name; }, t, SKED_NO_COMPONENT,
                       +[](const skedcomponent_kind_map &r) { return r.kind; }))
            << p;
        // Method rows use other field names, method and str, which is why the scan takes its
        // accessors as arguments. The probe "NONE" stops at the end row and yields
        // SKED_METHOD_NONE.
        EXPECT_EQ(skedenum_string_to_method(t),
                  scan(method_map, [](auto &r) { return r.method == SKED_METHOD_NONE; },
                       [](auto &r) -> const char * { return r.str; }, t, SKED_METHOD_NONE,
                       +[](const skedproperty_method_map &r) { return r.method; }))
            << p;
    }
}

}  // namespace
