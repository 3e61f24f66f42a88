// The private name maps of skedenums, visible to the library and its tests only.
// Each table is searched from its first row and ends at the row noted above it; the end row
// itself is never compared. Row order is fixed and checked by the tests.
#ifndef SKEDENUMS_INTERNAL_H
#define SKEDENUMS_INTERNAL_H

#include <cstddef>

#include "skedenums.h"
#include "skednames_internal.h"

namespace sked::detail {

// The standard property names in alphabetical order, then the extensions; ends at
// SKED_NO_PROPERTY.
inline constexpr skedproperty_kind_map property_map[] = {
    {SKED_ACTION_PROPERTY, "ACTION"},
    {SKED_ATTACH_PROPERTY, "ATTACH"},
    {SKED_ATTENDEE_PROPERTY, "ATTENDEE"},
    {SKED_CALSCALE_PROPERTY, "CALSCALE"},
    {SKED_CATEGORIES_PROPERTY, "CATEGORIES"},
    {SKED_CLASS_PROPERTY, "CLASS"},
    {SKED_COMMENT_PROPERTY, "COMMENT"},
    {SKED_COMPLETED_PROPERTY, "COMPLETED"},
    {SKED_CONTACT_PROPERTY, "CONTACT"},
    {SKED_CREATED_PROPERTY, "CREATED"},
    {SKED_DESCRIPTION_PROPERTY, "DESCRIPTION"},
    {SKED_DTEND_PROPERTY, "DTEND"},
    {SKED_DTSTAMP_PROPERTY, "DTSTAMP"},
    {SKED_DTSTART_PROPERTY, "DTSTART"},
    {SKED_DUE_PROPERTY, "DUE"},
    {SKED_DURATION_PROPERTY, "DURATION"},
    {SKED_EXDATE_PROPERTY, "EXDATE"},
    {SKED_EXRULE_PROPERTY, "EXRULE"},
    {SKED_FREEBUSY_PROPERTY, "FREEBUSY"},
    {SKED_GEO_PROPERTY, "GEO"},
    {SKED_LASTMODIFIED_PROPERTY, "LAST-MODIFIED"},
    {SKED_LOCATION_PROPERTY, "LOCATION"},
    {SKED_METHOD_PROPERTY, "METHOD"},
    {SKED_ORGANIZER_PROPERTY, "ORGANIZER"},
    {SKED_PERCENTCOMPLETE_PROPERTY, "PERCENT-COMPLETE"},
    {SKED_PRIORITY_PROPERTY, "PRIORITY"},
    {SKED_PRODID_PROPERTY, "PRODID"},
    {SKED_RDATE_PROPERTY, "RDATE"},
    {SKED_RECURRENCEID_PROPERTY, "RECURRENCE-ID"},
    {SKED_RELATEDTO_PROPERTY, "RELATED-TO"},
    {SKED_REPEAT_PROPERTY, "REPEAT"},
    {SKED_REQUESTSTATUS_PROPERTY, "REQUEST-STATUS"},
    {SKED_RESOURCES_PROPERTY, "RESOURCES"},
    {SKED_RRULE_PROPERTY, "RRULE"},
    {SKED_SEQUENCE_PROPERTY, "SEQUENCE"},
    {SKED_STATUS_PROPERTY, "STATUS"},
    {SKED_SUMMARY_PROPERTY, "SUMMARY"},
    {SKED_TRANSP_PROPERTY, "TRANSP"},
    {SKED_TRIGGER_PROPERTY, "TRIGGER"},
    {SKED_TZID_PROPERTY, "TZID"},
    {SKED_TZNAME_PROPERTY, "TZNAME"},
    {SKED_TZOFFSETFROM_PROPERTY, "TZOFFSETFROM"},
    {SKED_TZOFFSETTO_PROPERTY, "TZOFFSETTO"},
    {SKED_TZURL_PROPERTY, "TZURL"},
    {SKED_UID_PROPERTY, "UID"},
    {SKED_URL_PROPERTY, "URL"},
    {SKED_VERSION_PROPERTY, "VERSION"},
    {SKED_X_PROPERTY, "X_PROPERTY"},
    {SKED_SCOPE_PROPERTY, "SCOPE"},
    {SKED_MAXRESULTS_PROPERTY, "MAXRESULTS"},
    {SKED_MAXRESULTSSIZE_PROPERTY, "MAXRESULTSSIZE"},
    {SKED_QUERY_PROPERTY, "QUERY"},
    {SKED_QUERYNAME_PROPERTY, "QUERYNAME"},
    {SKED_TARGET_PROPERTY, "TARGET"},
    {SKED_XSKDERROR_PROPERTY, "X-SKD-ERROR"},
    {SKED_XSKDCLUSTERCOUNT_PROPERTY, "X-SKD-CLUSTERCOUNT"},
    {SKED_NO_PROPERTY, ""},
};

// Alphabetical (so FBTYPE before FMTTYPE), then the two extensions; ends at SKED_NO_PARAMETER.
inline constexpr skedparameter_kind_map parameter_map[] = {
    {SKED_ALTREP_PARAMETER, "ALTREP"},
    {SKED_CN_PARAMETER, "CN"},
    {SKED_CUTYPE_PARAMETER, "CUTYPE"},
    {SKED_DELEGATEDFROM_PARAMETER, "DELEGATED-FROM"},
    {SKED_DELEGATEDTO_PARAMETER, "DELEGATED-TO"},
    {SKED_DIR_PARAMETER, "DIR"},
    {SKED_ENCODING_PARAMETER, "ENCODING"},
    {SKED_FBTYPE_PARAMETER, "FBTYPE"},
    {SKED_FMTTYPE_PARAMETER, "FMTTYPE"},
    {SKED_LANGUAGE_PARAMETER, "LANGUAGE"},
    {SKED_MEMBER_PARAMETER, "MEMBER"},
    {SKED_PARTSTAT_PARAMETER, "PARTSTAT"},
    {SKED_RANGE_PARAMETER, "RANGE"},
    {SKED_RELATED_PARAMETER, "RELATED"},
    {SKED_RELTYPE_PARAMETER, "RELTYPE"},
    {SKED_ROLE_PARAMETER, "ROLE"},
    {SKED_RSVP_PARAMETER, "RSVP"},
    {SKED_SENTBY_PARAMETER, "SENT-BY"},
    {SKED_TZID_PARAMETER, "TZID"},
    {SKED_VALUE_PARAMETER, "VALUE"},
    {SKED_XSKDERRORTYPE_PARAMETER, "X-SKD-ERRORTYPE"},
    {SKED_XSKDCOMPARETYPE_PARAMETER, "X-SKD-COMPARETYPE"},
    {SKED_NO_PARAMETER, ""},
};

// Two rows are named "FLOAT"; there is no reverse lookup over this table. Ends at SKED_NO_VALUE.
inline constexpr skedvalue_kind_map value_map[] = {
    {SKED_BINARY_VALUE, "BINARY"},
    {SKED_BOOLEAN_VALUE, "BOOLEAN"},
    {SKED_CALADDRESS_VALUE, "CAL-ADDRESS"},
    {SKED_DATE_VALUE, "DATE"},
    {SKED_DATETIME_VALUE, "DATE-TIME"},
    {SKED_DURATION_VALUE, "DURATION"},
    {SKED_FLOAT_VALUE, "FLOAT"},
    {SKED_INTEGER_VALUE, "INTEGER"},
    {SKED_PERIOD_VALUE, "PERIOD"},
    {SKED_RECUR_VALUE, "RECUR"},
    {SKED_TEXT_VALUE, "TEXT"},
    {SKED_TIME_VALUE, "TIME"},
    {SKED_URI_VALUE, "URI"},
    {SKED_UTCOFFSET_VALUE, "UTC-OFFSET"},
    {SKED_GEO_VALUE, "FLOAT"},
    {SKED_ATTACH_VALUE, "XATTACH"},
    {SKED_DATETIMEDATE_VALUE, "XDATETIMEDATE"},
    {SKED_DATETIMEPERIOD_VALUE, "XDATETIMEPERIOD"},
    {SKED_QUERY_VALUE, "QUERY"},
    {SKED_NO_VALUE, ""},
};

// Ends at SKED_NO_COMPONENT.
inline constexpr skedcomponent_kind_map component_map[] = {
    {SKED_VEVENT_COMPONENT, "VEVENT"},
    {SKED_VTODO_COMPONENT, "VTODO"},
    {SKED_VJOURNAL_COMPONENT, "VJOURNAL"},
    {SKED_VCALENDAR_COMPONENT, "VCALENDAR"},
    {SKED_VFREEBUSY_COMPONENT, "VFREEBUSY"},
    {SKED_VTIMEZONE_COMPONENT, "VTIMEZONE"},
    {SKED_VALARM_COMPONENT, "VALARM"},
    {SKED_XSTANDARD_COMPONENT, "STANDARD"},
    {SKED_XDAYLIGHT_COMPONENT, "DAYLIGHT"},
    {SKED_X_COMPONENT, "X"},
    {SKED_VSCHEDULE_COMPONENT, "SCHEDULE"},
    {SKED_VQUERY_COMPONENT, "VQUERY"},
    {SKED_VCAR_COMPONENT, "VCAR"},
    {SKED_VCOMMAND_COMPONENT, "VCOMMAND"},
    {SKED_XSKDINVALID_COMPONENT, "X-SKD-UNKNOWN"},
    {SKED_XROOT_COMPONENT, "ROOT"},
    {SKED_NO_COMPONENT, ""},
};

// Default value kind of every property kind but SKED_ANY_PROPERTY and SKED_NO_PROPERTY;
// the scan ends at the first row whose value is SKED_NO_VALUE.
inline constexpr skedproperty_kind_value_map propval_map[] = {
    {SKED_CALSCALE_PROPERTY, SKED_TEXT_VALUE},
    {SKED_METHOD_PROPERTY, SKED_TEXT_VALUE},
    {SKED_PRODID_PROPERTY, SKED_TEXT_VALUE},
    {SKED_VERSION_PROPERTY, SKED_TEXT_VALUE},
    {SKED_CATEGORIES_PROPERTY, SKED_TEXT_VALUE},
    {SKED_CLASS_PROPERTY, SKED_TEXT_VALUE},
    {SKED_COMMENT_PROPERTY, SKED_TEXT_VALUE},
    {SKED_DESCRIPTION_PROPERTY, SKED_TEXT_VALUE},
    {SKED_LOCATION_PROPERTY, SKED_TEXT_VALUE},
    {SKED_PERCENTCOMPLETE_PROPERTY, SKED_INTEGER_VALUE},
    {SKED_PRIORITY_PROPERTY, SKED_INTEGER_VALUE},
    {SKED_RESOURCES_PROPERTY, SKED_TEXT_VALUE},
    {SKED_STATUS_PROPERTY, SKED_TEXT_VALUE},
    {SKED_SUMMARY_PROPERTY, SKED_TEXT_VALUE},
    {SKED_COMPLETED_PROPERTY, SKED_DATETIME_VALUE},
    {SKED_FREEBUSY_PROPERTY, SKED_PERIOD_VALUE},
    {SKED_TRANSP_PROPERTY, SKED_TEXT_VALUE},
    {SKED_TZNAME_PROPERTY, SKED_TEXT_VALUE},
    {SKED_TZOFFSETFROM_PROPERTY, SKED_UTCOFFSET_VALUE},
    {SKED_TZOFFSETTO_PROPERTY, SKED_UTCOFFSET_VALUE},
    {SKED_TZURL_PROPERTY, SKED_URI_VALUE},
    {SKED_TZID_PROPERTY, SKED_TEXT_VALUE},
    {SKED_ATTENDEE_PROPERTY, SKED_CALADDRESS_VALUE},
    {SKED_CONTACT_PROPERTY, SKED_TEXT_VALUE},
    {SKED_ORGANIZER_PROPERTY, SKED_CALADDRESS_VALUE},
    {SKED_RELATEDTO_PROPERTY, SKED_TEXT_VALUE},
    {SKED_URL_PROPERTY, SKED_URI_VALUE},
    {SKED_UID_PROPERTY, SKED_TEXT_VALUE},
    {SKED_EXRULE_PROPERTY, SKED_RECUR_VALUE},
    {SKED_RRULE_PROPERTY, SKED_RECUR_VALUE},
    {SKED_ACTION_PROPERTY, SKED_TEXT_VALUE},
    {SKED_REPEAT_PROPERTY, SKED_INTEGER_VALUE},
    {SKED_CREATED_PROPERTY, SKED_DATETIME_VALUE},
    {SKED_DTSTAMP_PROPERTY, SKED_DATETIME_VALUE},
    {SKED_LASTMODIFIED_PROPERTY, SKED_DATETIME_VALUE},
    {SKED_SEQUENCE_PROPERTY, SKED_INTEGER_VALUE},
    {SKED_X_PROPERTY, SKED_TEXT_VALUE},
    {SKED_REQUESTSTATUS_PROPERTY, SKED_TEXT_VALUE},
    {SKED_ATTACH_PROPERTY, SKED_URI_VALUE},
    {SKED_GEO_PROPERTY, SKED_GEO_VALUE},
    {SKED_DTEND_PROPERTY, SKED_DATETIME_VALUE},
    {SKED_DUE_PROPERTY, SKED_DATETIME_VALUE},
    {SKED_DTSTART_PROPERTY, SKED_DATETIME_VALUE},
    {SKED_RECURRENCEID_PROPERTY, SKED_DATETIME_VALUE},
    {SKED_EXDATE_PROPERTY, SKED_DATETIME_VALUE},
    {SKED_RDATE_PROPERTY, SKED_DATETIME_VALUE},
    {SKED_TRIGGER_PROPERTY, SKED_DURATION_VALUE},
    {SKED_DURATION_PROPERTY, SKED_DURATION_VALUE},
    {SKED_SCOPE_PROPERTY, SKED_TEXT_VALUE},
    {SKED_MAXRESULTS_PROPERTY, SKED_INTEGER_VALUE},
    {SKED_MAXRESULTSSIZE_PROPERTY, SKED_INTEGER_VALUE},
    {SKED_QUERY_PROPERTY, SKED_QUERY_VALUE},
    {SKED_QUERYNAME_PROPERTY, SKED_TEXT_VALUE},
    {SKED_TARGET_PROPERTY, SKED_CALADDRESS_VALUE},
    {SKED_XSKDERROR_PROPERTY, SKED_TEXT_VALUE},
    {SKED_XSKDCLUSTERCOUNT_PROPERTY, SKED_INTEGER_VALUE},
    {SKED_NO_PROPERTY, SKED_NO_VALUE},
};

// The length counts the end row: 56 named properties plus SKED_NO_PROPERTY make 57. Adding a row
// without raising the number stops the build, a reminder that a new property kind also needs its
// default value kind in propval_map, whose length is checked below.
static_assert(sizeof property_map / sizeof property_map[0] == 57);
// 22 parameter names and the end row. A new name must go above the SKED_NO_PARAMETER row, because
// a search never gets past that row.
static_assert(sizeof parameter_map / sizeof parameter_map[0] == 23);
// 19 value kinds and the end row, but only 18 distinct names, since SKED_FLOAT_VALUE and
// SKED_GEO_VALUE share one. A name could not pick a single row here, and so this table gets no
// name index below.
static_assert(sizeof value_map / sizeof value_map[0] == 20);
// 16 component names and the end row.
static_assert(sizeof component_map / sizeof component_map[0] == 17);
// The same 56 property kinds as property_map and an end row, but in another order: row 0 is
// SKED_CALSCALE_PROPERTY here and SKED_ACTION_PROPERTY there. A row number found in one table must
// therefore not be used in the other; go through the kind.
static_assert(sizeof propval_map / sizeof propval_map[0] == 57);

// Name -> row indexes of the three kind maps (skednames_internal.h). They live here so that
// the parser's lookups are inlined where it reads its names.
constexpr bool property_row_ends(const skedproperty_kind_map &r) { return r.kind == SKED_NO_PROPERTY; }
// Each table ends at a different enumerator, so each row type has its own end test. The test looks
// at the kind and not at the empty name.
constexpr bool parameter_row_ends(const skedparameter_kind_map &r) { return r.kind == SKED_NO_PARAMETER; }
// Handed to the index builder as the test for the SKED_NO_COMPONENT row, which closes
// component_map.
constexpr bool component_row_ends(const skedcomponent_kind_map &r) { return r.kind == SKED_NO_COMPONENT; }
// Names within each indexed table are unique, so no second key is needed to tell rows apart. The
// constant 0 must match the 0 that the lookups below pass to names::find; change them together.
template <typename Row>
constexpr int no_key(const Row &) { return 0; }
// Gives the builders the text of a row. The pointer leads into a table with static storage, so it
// stays valid for the whole run.
template <typename Row>
constexpr const char *row_name(const Row &r) { return r.name; }

// Being constexpr, the index is computed at compile time from property_map: it costs nothing at
// start-up, is ready for use in other static initialisers, and follows the table whenever a row is
// added or moved.
inline constexpr auto property_name_index = names::build<128>(
    property_map, property_row_ends, no_key<skedproperty_kind_map>, row_name<skedproperty_kind_map>);
// Kept apart from the property index because the two name sets overlap: "TZID" is
// SKED_TZID_PROPERTY as a property and SKED_TZID_PARAMETER as a parameter. The caller's place in
// the content line decides which index to ask.
inline constexpr auto parameter_name_index = names::build<64>(
    parameter_map, parameter_row_ends, no_key<skedparameter_kind_map>, row_name<skedparameter_kind_map>);
// Names here are the texts in component_map, which do not always follow the enumerator: "STANDARD"
// leads to SKED_XSTANDARD_COMPONENT and "SCHEDULE" to SKED_VSCHEDULE_COMPONENT, while "VSCHEDULE"
// has no row.
inline constexpr auto component_name_index = names::build<64>(
    component_map, component_row_ends, no_key<skedcomponent_kind_map>, row_name<skedcomponent_kind_map>);

// The kind whose name is the text [name, name + length), compared byte for byte (the names
// are upper case): as skedenum_string_to_property_kind and its siblings, for a name that
// lies inside a longer text and is not terminated.
inline skedproperty_kind property_kind_named(const char *name, std::size_t length) {
    // The result is a row number of property_map, or negative when no row matches. With the text
    // "DTSTART:2024" and length 7 it is 13, the fourteenth row; with length 5 the name is "DTSTA",
    // which matches nothing.
    const int r = names::find(property_name_index, 0, name, length);
    // The sign is tested before the table is indexed, since a negative row would read in front of
    // the array. SKED_NO_PROPERTY means only that the name is not in the table: an extension such
    // as "X-WR-TIMEZONE" gives it too.
    return r < 0 ? SKED_NO_PROPERTY : property_map[r].kind;
}
// Works as property_kind_named does, over the parameter table. A lower-case "tzid" is not found,
// so a caller that accepts either case must convert the name first.
inline skedparameter_kind parameter_kind_named(const char *name, std::size_t length) {
    // The length alone bounds the name: for "TZID=Europe/Paris" the caller passes 4, and the "="
    // is not part of the comparison.
    const int r = names::find(parameter_name_index, 0, name, length);
    // The row number is meaningful only for parameter_map, the table this index was built from.
    return r < 0 ? SKED_NO_PARAMETER : parameter_map[r].kind;
}
// Also serves names inside a line, because components have no word index of their own below.
inline skedcomponent_kind component_kind_named(const char *name, std::size_t length) {
    // "VEVENT" with length 6 gives row 0, a valid match, which is why the next line tests for less
    // than zero and not for zero.
    const int r = names::find(component_name_index, 0, name, length);
    // An unlisted component name gives SKED_NO_COMPONENT, which is distinct from the
    // SKED_XSKDINVALID_COMPONENT that the listed name "X-SKD-UNKNOWN" gives.
    return r < 0 ? SKED_NO_COMPONENT : component_map[r].kind;
}

// The same two lookups for the parser, for a name in its line buffer (at least 16 readable
// bytes from the name's start): word indexes, one bucket and one comparison a name.
template <typename Row>
constexpr int row_kind(const Row &r) { return static_cast<int>(r.kind); }
// Unlike the row indexes above, this one yields the kind itself, stored as an int through
// row_kind, so a lookup need not go back to property_map. SKED_NO_PROPERTY is the kind for names
// that are not found, and the lookup below passes the same one.
inline constexpr auto property_word_index = names::build_words<512, 64>(
    property_map, property_row_ends, row_name<skedproperty_kind_map>, row_kind<skedproperty_kind_map>,
    SKED_NO_PROPERTY);
// The parameter counterpart, with SKED_NO_PARAMETER for unknown names. Both word indexes come from
// the same tables as the row indexes, so an edited row reaches both forms of lookup.
inline constexpr auto parameter_word_index = names::build_words<256, 32>(
    parameter_map, parameter_row_ends, row_name<skedparameter_kind_map>, row_kind<skedparameter_kind_map>,
    SKED_NO_PARAMETER);

// The 16 readable bytes are needed however short the name is: "DUE" has length 3, yet the 13 bytes
// after it must be readable too. For a name that may end closer to the end of its memory, use
// property_kind_named.
inline skedproperty_kind property_kind_in_line(const char *name, std::size_t length) {
    // The cast undoes the one in row_kind. No sign test is needed, because a miss comes back as
    // the SKED_NO_PROPERTY passed here and not as a negative row.
    return static_cast<skedproperty_kind>(names::find_word(property_word_index, name, length, SKED_NO_PROPERTY));
}
// Has the same precondition on readable bytes as property_kind_in_line; parameter_kind_named is
// the form without it.
inline skedparameter_kind parameter_kind_in_line(const char *name, std::size_t length) {
    // The index and the fallback must belong to the same enumeration: both travel as plain ints,
    // so the compiler would not notice a property index or SKED_NO_PROPERTY used here.
    return static_cast<skedparameter_kind>(names::find_word(parameter_word_index, name, length, SKED_NO_PARAMETER));
}

}  // namespace sked::detail

#endif
