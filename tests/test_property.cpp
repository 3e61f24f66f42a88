// Properties: rendering, creation from names, the typed families, copies, release, the
// parameter cursor and removal, the vanew collector, allocation failures and the checks
// that stop the process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sked.h"
#include "sked_test.h"
#include "skedinternal.h"
#include "skedvalue_internal.h"

namespace {

using sked_test::render;
// Takes year, month, day, hour, minute, second and a UTC flag, in that order. With the flag at 1
// the 1998-03-12 08:30:00 record renders as 19980312T083000Z; with 0 the same numbers render
// without the Z.
constexpr auto make_time = sked_test::date_time;

// Compares the records byte by byte, with no normalising: two records that name the same moment
// through different field values count as different, and so does a difference in the UTC flag
// alone.
bool same_time(const skedtimetype &a, const skedtimetype &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- Rendering -------------------------------------------------------------------------

struct RenderCase {
    // Added to the failure message, since the cases of a table share one set of assertions and
    // could not be told apart otherwise.
    const char *what;
    // Builds a fresh property that the test then owns and frees. The table's lambdas capture
    // nothing, which is what lets them convert to this plain function pointer.
    skedproperty (*make)();
    // The whole text, compared exactly: the name on its own line, then a line starting with " ;"
    // for each parameter, then " :" and the value, with a newline at the end.
    const char *expected;
};

// Expected texts are C++ literals, so a doubled backslash here is a single one in the output. Rows
// need no particular order, because each builds its own property and shares nothing with the
// others.
const RenderCase kRenderings[] = {
    // no parameters
    {"text value", [] { return skedproperty_new_summary("XYZ Project Review"); },
     "SUMMARY\n :XYZ Project Review\n"},
    {"version", [] { return skedproperty_new_version("2.0"); }, "VERSION\n :2.0\n"},
    {"integer", [] { return skedproperty_new_priority(1); }, "PRIORITY\n :1\n"},
    {"method", [] { return skedproperty_new_method(SKED_METHOD_REQUEST); }, "METHOD\n :REQUEST\n"},
    {"hyphenated name", [] { return skedproperty_new_lastmodified(make_time(1998, 3, 12, 8, 30, 0, 1)); },
     "LAST-MODIFIED\n :19980312T083000Z\n"},
    // no value, or a value without a text form: nothing after " :"
    {"no value", [] { return skedproperty_new(SKED_SUMMARY_PROPERTY); }, "SUMMARY\n :\n"},
    {"method without a name", [] { return skedproperty_new_method(SKED_METHOD_NONE); }, "METHOD\n :\n"},
    {"query value", [] { return skedproperty_new_query("SELECT"); }, "QUERY\n :\n"},
    // names of extension properties
    {"x name", [] {
         // A property made from a name starts without a value, so the text has to be attached
         // separately. set_value hands the value over to the property, and freeing the property is
         // then enough.
         skedproperty p = skedproperty_new_from_string("X-FOO");
         skedproperty_set_value(p, skedvalue_new_text("bar"));
         return p;
     },
     "X-FOO\n :bar\n"},
    {"x property without a name", [] { return skedproperty_new(SKED_X_PROPERTY); }, "X_PROPERTY\n :\n"},
    // parameters, one line each, in order of addition
    {"date-time with TZID", [] {
         // TZID goes on its own line between the name and the value, and the value stays in local
         // form: the UTC flag is 0, so no Z follows the seconds.
         return skedproperty_vanew_dtstart(make_time(1998, 3, 12, 8, 30, 0, 0),
                                           skedparameter_new_tzid("US-Eastern"), nullptr);
     },
     "DTSTART\n ;TZID=US-Eastern\n :19980312T083000\n"},
    {"attendee with ROLE, RSVP, CUTYPE", [] {
         // The output lines must follow the argument order: ROLE, RSVP, CUTYPE. The RSVP flag 1 is
         // spelled TRUE, and the address is written as given, including its upper-case MAILTO.
         return skedproperty_vanew_attendee("MAILTO:employee-A@host.com",
                                            skedparameter_new_role(SKED_ROLE_REQPARTICIPANT),
                                            skedparameter_new_rsvp(1),
                                            skedparameter_new_cutype(SKED_CUTYPE_GROUP), nullptr);
     },
     "ATTENDEE\n ;ROLE=REQ-PARTICIPANT\n ;RSVP=TRUE\n ;CUTYPE=GROUP\n :MAILTO:employee-A@host.com\n"},
    {"error property", [] {
         // The comma of the message is escaped in the rendered text: "Bad date, 1998" comes out
         // with a backslash before the comma. The enumerator for the error type comes out as
         // VALUE_PARSE_ERROR, with underscores.
         return skedproperty_vanew_xskderror(
             "Bad date, 1998", skedparameter_new_xskderrortype(SKED_XSKDERRORTYPE_VALUEPARSEERROR), nullptr);
     },
     "X-SKD-ERROR\n ;X-SKD-ERRORTYPE=VALUE_PARSE_ERROR\n :Bad date\\, 1998\n"},
    // a parameter without text keeps its name, with an empty value
    {"parameter without text", [] {
         // A parameter created from its kind alone holds no text. Rendering must still write the
         // line, as CN followed by an empty quoted string, and not drop the parameter or stop.
         skedproperty p = skedproperty_new_comment("c");
         skedproperty_add_parameter(p, skedparameter_new(SKED_CN_PARAMETER));
         return p;
     },
     "COMMENT\n ;CN=\"\"\n :c\n"},
    {"named x parameter", [] {
         // The constructor takes the value; the name is set in a second step and must be there
         // before rendering. An X parameter left without a name stops the process, as a row of
         // kDeaths shows.
         skedparameter x = skedparameter_new_x("0");
         skedparameter_set_xname(x, "X-NUM-GUESTS");
         return skedproperty_vanew_comment("c", x, nullptr);
     },
     "COMMENT\n ;X-NUM-GUESTS=0\n :c\n"},
};

// Runs every row of kRenderings through the same steps: build, compare the text, free. The null
// check asserts, because rendering a null handle would make the rest of the loop meaningless.
TEST(PropertyRender, ExactText) {
    for (const RenderCase &c : kRenderings) {
        skedproperty p = c.make();
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(render(p), c.expected) << c.what;
        skedproperty_free(p);
    }
}

// More parameters than the scratch ring has slots, and more text than the first buffer.
TEST(PropertyRender, ManyParametersAllKept) {
    skedproperty p = skedproperty_new_comment("end");
    // The expected text grows in step with the property, so a parameter that is lost, doubled or
    // moved shows up as a difference in the final comparison.
    std::string expected = "COMMENT\n";
    // Numbers 0 to 9 give lines of 26 characters and 10 to 39 lines of 27, so the parameters take
    // 260 + 810 = 1070. With the 8 of the name line and the 6 of the value line the text is 1084
    // characters long.
    for (int i = 0; i < 40; ++i) {
        // This string is gone at the end of each turn, long before the rendering below. The
        // parameter therefore has to hold its own copy of the text.
        std::string cn = "Participant number " + std::to_string(i);
        skedproperty_add_parameter(p, skedparameter_new_cn(cn.c_str()));
        expected += " ;CN=" + cn + "\n";
    }
    expected += " :end\n";
    EXPECT_EQ(render(p), expected);
    // Counted after rendering, which also shows that writing the text takes nothing out of the
    // list.
    EXPECT_EQ(skedproperty_count_parameters(p), 40);
    skedproperty_free(p);
}

// ---- Creation from a name ------------------------------------------------------------

struct NameCase {
    const char *name;
    // Also selects the branch of the test: with SKED_NO_PROPERTY the call must return null and set
    // SKED_MALFORMEDDATA_ERROR, and the x_name column is not looked at.
    skedproperty_kind kind;  // SKED_NO_PROPERTY: no property
    // The extension name the new property must report, or null when it must report none.
    const char *x_name;
};

// Pins down how exact the lookup is. Case matters ("summary" and "x-foo" are refused), a trailing
// space is not trimmed, and the prefix "X-" alone is enough for an extension property while "X" is
// not. X_PROPERTY is a name of the map itself, so it gives the X kind without an extension name.
const NameCase kNames[] = {
    // names of the map
    {"SUMMARY", SKED_SUMMARY_PROPERTY, nullptr},
    {"LAST-MODIFIED", SKED_LASTMODIFIED_PROPERTY, nullptr},
    {"X-SKD-ERROR", SKED_XSKDERROR_PROPERTY, nullptr},
    {"X-SKD-CLUSTERCOUNT", SKED_XSKDCLUSTERCOUNT_PROPERTY, nullptr},
    {"X_PROPERTY", SKED_X_PROPERTY, nullptr},
    {"TARGET", SKED_TARGET_PROPERTY, nullptr},
    // extension names
    {"X-FOO", SKED_X_PROPERTY, "X-FOO"},
    {"X-", SKED_X_PROPERTY, "X-"},
    // nothing else
    {"summary", SKED_NO_PROPERTY, nullptr},
    {"x-foo", SKED_NO_PROPERTY, nullptr},
    {"SUMMARY ", SKED_NO_PROPERTY, nullptr},
    {"X", SKED_NO_PROPERTY, nullptr},
    {"", SKED_NO_PROPERTY, nullptr},
};

TEST(PropertyFromString, Table) {
    for (const NameCase &c : kNames) {
        // Without this, an error left by an earlier row could satisfy the errno check of a row
        // whose call set nothing.
        skederror_clear_errno();
        skedproperty p = skedproperty_new_from_string(c.name);
        if (c.kind == SKED_NO_PROPERTY) {
            EXPECT_EQ(p, nullptr) << c.name;
            EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR) << c.name;
            // A refused name gives no object, so there is nothing to inspect or free.
            continue;
        }
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(skedproperty_isa(p), c.kind) << c.name;
        if (c.x_name == nullptr) {
            EXPECT_EQ(skedproperty_get_x_name(p), nullptr) << c.name;
        } else {
            EXPECT_STREQ(skedproperty_get_x_name(p), c.x_name) << c.name;
            // Compares addresses, not text: the property must own a copy, or it would depend on
            // the caller keeping its string alive.
            EXPECT_NE(skedproperty_get_x_name(p), c.x_name) << "name not copied";
        }
        // The name settles the kind and the extension name and nothing else; value and parameters
        // are for the caller to add.
        EXPECT_EQ(skedproperty_get_value(p), nullptr);
        EXPECT_EQ(skedproperty_count_parameters(p), 0);
        skedproperty_free(p);
    }
}

// ---- Typed families --------------------------------------------------------------------

struct FamilyCase {
    const char *name;
    skedproperty (*make)();
    // The property kind the constructor must set.
    skedproperty_kind kind;
    // The kind of value the constructor must attach. It is listed separately because it does not
    // follow from the C++ argument type: skedtimetype gives SKED_DATETIME_VALUE for COMPLETED but
    // SKED_DATETIMEDATE_VALUE for DTEND.
    skedvalue_kind value_kind;
};

// One row for each typed constructor under test. The arguments are placeholders such as "x", 1 or
// a zeroed record, because only the kinds are checked here; reading values back is the job of the
// next test.
const FamilyCase kFamilies[] = {
    {"calscale", [] { return skedproperty_new_calscale("x"); }, SKED_CALSCALE_PROPERTY, SKED_TEXT_VALUE},
    {"method", [] { return skedproperty_new_method(SKED_METHOD_ADD); }, SKED_METHOD_PROPERTY, SKED_METHOD_VALUE},
    {"prodid", [] { return skedproperty_new_prodid("x"); }, SKED_PRODID_PROPERTY, SKED_TEXT_VALUE},
    {"version", [] { return skedproperty_new_version("x"); }, SKED_VERSION_PROPERTY, SKED_TEXT_VALUE},
    {"attach", [] { return skedproperty_new_attach(skedattachtype{}); }, SKED_ATTACH_PROPERTY, SKED_ATTACH_VALUE},
    {"categories", [] { return skedproperty_new_categories("x"); }, SKED_CATEGORIES_PROPERTY, SKED_TEXT_VALUE},
    {"class", [] { return skedproperty_new_class("x"); }, SKED_CLASS_PROPERTY, SKED_TEXT_VALUE},
    {"comment", [] { return skedproperty_new_comment("x"); }, SKED_COMMENT_PROPERTY, SKED_TEXT_VALUE},
    {"description", [] { return skedproperty_new_description("x"); }, SKED_DESCRIPTION_PROPERTY, SKED_TEXT_VALUE},
    {"geo", [] { return skedproperty_new_geo(skedgeotype{}); }, SKED_GEO_PROPERTY, SKED_GEO_VALUE},
    {"location", [] { return skedproperty_new_location("x"); }, SKED_LOCATION_PROPERTY, SKED_TEXT_VALUE},
    {"percentcomplete", [] { return skedproperty_new_percentcomplete(1); }, SKED_PERCENTCOMPLETE_PROPERTY, SKED_INTEGER_VALUE},
    {"priority", [] { return skedproperty_new_priority(1); }, SKED_PRIORITY_PROPERTY, SKED_INTEGER_VALUE},
    {"resources", [] { return skedproperty_new_resources("x"); }, SKED_RESOURCES_PROPERTY, SKED_TEXT_VALUE},
    {"status", [] { return skedproperty_new_status("CONFIRMED"); }, SKED_STATUS_PROPERTY, SKED_TEXT_VALUE},
    {"summary", [] { return skedproperty_new_summary("x"); }, SKED_SUMMARY_PROPERTY, SKED_TEXT_VALUE},
    {"completed", [] { return skedproperty_new_completed(skedtimetype{}); }, SKED_COMPLETED_PROPERTY, SKED_DATETIME_VALUE},
    {"dtend", [] { return skedproperty_new_dtend(skedtimetype{}); }, SKED_DTEND_PROPERTY, SKED_DATETIMEDATE_VALUE},
    {"due", [] { return skedproperty_new_due(skedtimetype{}); }, SKED_DUE_PROPERTY, SKED_DATETIMEDATE_VALUE},
    {"dtstart", [] { return skedproperty_new_dtstart(skedtimetype{}); }, SKED_DTSTART_PROPERTY, SKED_DATETIMEDATE_VALUE},
    {"duration", [] { return skedproperty_new_duration(skeddurationtype{}); }, SKED_DURATION_PROPERTY, SKED_DURATION_VALUE},
    {"freebusy", [] { return skedproperty_new_freebusy(skedperiodtype{}); }, SKED_FREEBUSY_PROPERTY, SKED_PERIOD_VALUE},
    {"transp", [] { return skedproperty_new_transp("x"); }, SKED_TRANSP_PROPERTY, SKED_TEXT_VALUE},
    {"tzid", [] { return skedproperty_new_tzid("x"); }, SKED_TZID_PROPERTY, SKED_TEXT_VALUE},
    {"tzname", [] { return skedproperty_new_tzname("x"); }, SKED_TZNAME_PROPERTY, SKED_TEXT_VALUE},
    {"tzoffsetfrom", [] { return skedproperty_new_tzoffsetfrom(1); }, SKED_TZOFFSETFROM_PROPERTY, SKED_UTCOFFSET_VALUE},
    {"tzoffsetto", [] { return skedproperty_new_tzoffsetto(1); }, SKED_TZOFFSETTO_PROPERTY, SKED_UTCOFFSET_VALUE},
    {"tzurl", [] { return skedproperty_new_tzurl("x"); }, SKED_TZURL_PROPERTY, SKED_URI_VALUE},
    {"attendee", [] { return skedproperty_new_attendee("x"); }, SKED_ATTENDEE_PROPERTY, SKED_CALADDRESS_VALUE},
    {"contact", [] { return skedproperty_new_contact("x"); }, SKED_CONTACT_PROPERTY, SKED_TEXT_VALUE},
    {"organizer", [] { return skedproperty_new_organizer("x"); }, SKED_ORGANIZER_PROPERTY, SKED_CALADDRESS_VALUE},
    {"recurrenceid", [] { return skedproperty_new_recurrenceid(skedtimetype{}); }, SKED_RECURRENCEID_PROPERTY, SKED_DATETIMEDATE_VALUE},
    {"relatedto", [] { return skedproperty_new_relatedto("x"); }, SKED_RELATEDTO_PROPERTY, SKED_TEXT_VALUE},
    {"url", [] { return skedproperty_new_url("x"); }, SKED_URL_PROPERTY, SKED_URI_VALUE},
    {"uid", [] { return skedproperty_new_uid("x"); }, SKED_UID_PROPERTY, SKED_TEXT_VALUE},
    {"exdate", [] { return skedproperty_new_exdate(skedtimetype{}); }, SKED_EXDATE_PROPERTY, SKED_DATETIMEDATE_VALUE},
    {"exrule", [] { return skedproperty_new_exrule(skedrecurrencetype{}); }, SKED_EXRULE_PROPERTY, SKED_RECUR_VALUE},
    {"rdate", [] { return skedproperty_new_rdate(skedperiodtype{}); }, SKED_RDATE_PROPERTY, SKED_DATETIMEPERIOD_VALUE},
    {"rrule", [] { return skedproperty_new_rrule(skedrecurrencetype{}); }, SKED_RRULE_PROPERTY, SKED_RECUR_VALUE},
    {"action", [] { return skedproperty_new_action("x"); }, SKED_ACTION_PROPERTY, SKED_TEXT_VALUE},
    {"repeat", [] { return skedproperty_new_repeat(1); }, SKED_REPEAT_PROPERTY, SKED_INTEGER_VALUE},
    {"trigger", [] { return skedproperty_new_trigger(skedtriggertype{}); }, SKED_TRIGGER_PROPERTY, SKED_TRIGGER_VALUE},
    {"created", [] { return skedproperty_new_created(skedtimetype{}); }, SKED_CREATED_PROPERTY, SKED_DATETIME_VALUE},
    {"dtstamp", [] { return skedproperty_new_dtstamp(skedtimetype{}); }, SKED_DTSTAMP_PROPERTY, SKED_DATETIME_VALUE},
    {"lastmodified", [] { return skedproperty_new_lastmodified(skedtimetype{}); }, SKED_LASTMODIFIED_PROPERTY, SKED_DATETIME_VALUE},
    {"sequence", [] { return skedproperty_new_sequence(1); }, SKED_SEQUENCE_PROPERTY, SKED_INTEGER_VALUE},
    {"requeststatus", [] { return skedproperty_new_requeststatus("x"); }, SKED_REQUESTSTATUS_PROPERTY, SKED_TEXT_VALUE},
    {"query", [] { return skedproperty_new_query("x"); }, SKED_QUERY_PROPERTY, SKED_QUERY_VALUE},
    {"xskderror", [] { return skedproperty_new_xskderror("x"); }, SKED_XSKDERROR_PROPERTY, SKED_TEXT_VALUE},
    {"xskdclustercount", [] { return skedproperty_new_xskdclustercount(1); }, SKED_XSKDCLUSTERCOUNT_PROPERTY, SKED_INTEGER_VALUE},
};
// Stops the build when a row is lost or added by accident. Whoever adds a family on purpose has to
// raise the number along with the table.
static_assert(sizeof kFamilies / sizeof kFamilies[0] == 50);

// Checks what the constructors have in common: the right property kind, the right value kind, a
// value that points back at its property, and no parameters.
TEST(PropertyFamilies, KindAndValueKind) {
    for (const FamilyCase &c : kFamilies) {
        skedproperty p = c.make();
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(skedproperty_isa(p), c.kind) << c.name;
        skedvalue v = skedproperty_get_value(p);
        EXPECT_EQ(skedvalue_isa(v), c.value_kind) << c.name;
        // The back link is what ties the value to its owner; a stray value that belongs to nothing
        // answers null here.
        EXPECT_EQ(skedvalue_get_parent(v), p) << c.name;
        EXPECT_EQ(skedproperty_count_parameters(p), 0) << c.name;
        skedproperty_free(p);
    }
}

// Takes one property from several storage types (text, time, recurrence, method, offset,
// coordinates) and checks that the getter returns what the constructor or setter was given.
TEST(PropertyFamilies, ValuesReadBack) {
    const char text[] = "Lunch";
    skedproperty summary = skedproperty_new_summary(text);
    EXPECT_STREQ(skedproperty_get_summary(summary), "Lunch");
    EXPECT_NE(skedproperty_get_summary(summary), text) << "text not copied";
    skedproperty_set_summary(summary, "Dinner");  // the first value is released
    EXPECT_STREQ(skedproperty_get_summary(summary), "Dinner");
    EXPECT_EQ(render(summary), "SUMMARY\n :Dinner\n");
    // The argument points into the very value being replaced. The setter has to copy the text
    // before it releases the old value, or it would copy from freed memory.
    skedproperty_set_summary(summary, skedproperty_get_summary(summary));  // its own text
    EXPECT_STREQ(skedproperty_get_summary(summary), "Dinner");
    skedproperty_free(summary);

    skedtimetype t = make_time(1998, 3, 12, 8, 30, 0, 1);
    skedproperty dtstart = skedproperty_new_dtstart(t);
    EXPECT_TRUE(same_time(skedproperty_get_dtstart(dtstart), t));
    skedproperty_free(dtstart);

    skedrecurrencetype r;
    // Clearing fills the list fields with the end mark SKED_RECURRENCE_ARRAY_MAX. It must come
    // before the assignments below, which it would otherwise wipe out.
    skedrecurrencetype_clear(&r);
    r.freq = SKED_WEEKLY_RECURRENCE;
    r.count = 10;
    r.by_day[0] = SKED_MONDAY_WEEKDAY;
    skedproperty rrule = skedproperty_new_rrule(r);
    skedrecurrencetype_clear(&r);  // the value keeps its own copy
    skedrecurrencetype back = skedproperty_get_rrule(rrule);
    EXPECT_EQ(back.freq, SKED_WEEKLY_RECURRENCE);
    EXPECT_EQ(back.count, 10);
    EXPECT_EQ(back.by_day[0], SKED_MONDAY_WEEKDAY);
    // Only by_day[0] was set, so the next entry must still hold the end mark. A reader of the list
    // stops there, which makes the list one weekday long.
    EXPECT_EQ(back.by_day[1], SKED_RECURRENCE_ARRAY_MAX);
    skedproperty_free(rrule);

    skedproperty method = skedproperty_new_method(SKED_METHOD_COUNTER);
    EXPECT_EQ(skedproperty_get_method(method), SKED_METHOD_COUNTER);
    // Replaces the method value in place, as set_summary does for text; the property is kept and
    // its old value is gone.
    skedproperty_set_method(method, SKED_METHOD_REPLY);
    EXPECT_EQ(skedproperty_get_method(method), SKED_METHOD_REPLY);
    skedproperty_free(method);

    // The offset is a signed number of seconds: -18000 / 3600 = -5 hours, which renders as -0500.
    skedproperty offset = skedproperty_new_tzoffsetfrom(-18000);
    EXPECT_EQ(skedproperty_get_tzoffsetfrom(offset), -18000);
    EXPECT_EQ(render(offset), "TZOFFSETFROM\n :-0500\n");
    skedproperty_free(offset);

    // Both numbers are sums of powers of two (37.5 = 32 + 4 + 1 + 0.5), so a float holds them
    // exactly and the comparisons need no tolerance.
    skedgeotype g{37.5f, -122.25f};
    skedproperty geo = skedproperty_new_geo(g);
    EXPECT_EQ(skedproperty_get_geo(geo).lat, 37.5f);
    EXPECT_EQ(skedproperty_get_geo(geo).lon, -122.25f);
    skedproperty_free(geo);
}

// A property without a value, or with a value kind that stores another datum than the
// getter's, answers an empty datum; the kinds the parser gives these properties read back.
TEST(PropertyFamilies, GettersOnOtherValueKinds) {
    // One property without a value serves for getters of five families. They must look at the
    // value that is there, not assume one that fits their name, and each has its own empty answer:
    // null, 0, SKED_METHOD_NONE, a zeroed time, a cleared recurrence.
    skedproperty empty = skedproperty_new(SKED_SUMMARY_PROPERTY);
    EXPECT_EQ(skedproperty_get_summary(empty), nullptr);
    EXPECT_EQ(skedproperty_get_priority(empty), 0);
    EXPECT_EQ(skedproperty_get_method(empty), SKED_METHOD_NONE);
    EXPECT_TRUE(same_time(skedproperty_get_dtstart(empty), skedtimetype{}));
    skedrecurrencetype none = skedproperty_get_rrule(empty);
    // An empty recurrence is a cleared record, not a zeroed one: its lists begin with the end
    // mark, so code that walks them finds no entries.
    EXPECT_EQ(none.freq, SKED_NO_RECURRENCE);
    EXPECT_EQ(none.by_month[0], SKED_RECURRENCE_ARRAY_MAX);
    skedproperty_free(empty);

    skedtimetype t = make_time(1998, 3, 12, 8, 30, 0, 0);
    skedproperty dtstart = skedproperty_new(SKED_DTSTART_PROPERTY);
    // The typed constructor would attach a SKED_DATETIMEDATE_VALUE. A plain date-time value stores
    // the same record, so the DTSTART getter has to accept it too.
    skedproperty_set_value(dtstart, skedvalue_new_datetime(t));
    EXPECT_TRUE(same_time(skedproperty_get_dtstart(dtstart), t));
    skedproperty_free(dtstart);

    skedproperty method = skedproperty_new(SKED_METHOD_PROPERTY);
    // The value holds a word where the typed constructor stores a number, so the getter must look
    // the word up: "REQUEST" gives SKED_METHOD_REQUEST.
    skedproperty_set_value(method, skedvalue_new_text("REQUEST"));
    EXPECT_EQ(skedproperty_get_method(method), SKED_METHOD_REQUEST);
    skedproperty_free(method);

    skedproperty rdate = skedproperty_new(SKED_RDATE_PROPERTY);
    skedproperty_set_value(rdate, skedvalue_new_datetime(t));
    // A single date-time answers as a period that starts there. The end comes back with second -1,
    // which no clock time has, so it cannot be mistaken for a real end.
    skedperiodtype p = skedproperty_get_rdate(rdate);
    EXPECT_TRUE(same_time(p.start, t));
    EXPECT_EQ(p.end.second, -1);
    skedproperty_free(rdate);

    skeddurationtype d{};
    d.minutes = 15;
    skedproperty trigger = skedproperty_new(SKED_TRIGGER_PROPERTY);
    skedproperty_set_value(trigger, skedvalue_new_duration(d));
    // A trigger can be a duration or a time; a plain duration value must land in the duration
    // member.
    EXPECT_EQ(skedproperty_get_trigger(trigger).duration.minutes, 15u);
    skedproperty_free(trigger);

    skedproperty attach = skedproperty_new(SKED_ATTACH_PROPERTY);
    // The getter returns an attachment record whose url member carries the text of the URI value.
    skedproperty_set_value(attach, skedvalue_new_uri("http://host/doc"));
    EXPECT_STREQ(skedproperty_get_attach(attach).url, "http://host/doc");
    skedproperty_free(attach);

    // SUMMARY;VALUE=INTEGER: a number is never read as a text pointer
    skedproperty summary = skedproperty_new(SKED_SUMMARY_PROPERTY);
    skedproperty_set_value(summary, skedvalue_new_integer(42));
    EXPECT_EQ(skedproperty_get_summary(summary), nullptr);
    skedproperty_free(summary);
}

// ---- The vanew collector ---------------------------------------------------------------

TEST(PropertyVanew, CollectsParametersInOrder) {
    // The arguments after the text are variadic, so the closing nullptr is required: it is the
    // only sign by which the collector can tell where the list ends.
    skedproperty p = skedproperty_vanew_comment("Another Comment", skedparameter_new_cn("A Common Name 1"),
                                                skedparameter_new_cn("A Common Name 2"),
                                                skedparameter_new_cn("A Common Name 3"),
                                                skedparameter_new_cn("A Common Name 4"), nullptr);
    // Starts at 1 to match the numbers in the names. After four parameters it stands at 5, so the
    // check after the loop also catches a list that is too short, which the loop body alone would
    // not.
    int i = 1;
    // SKED_NO_PARAMETER is no filter here: the cursor visits the CN parameters all the same.
    for (skedparameter q = skedproperty_get_first_parameter(p, SKED_NO_PARAMETER); q != nullptr;
         q = skedproperty_get_next_parameter(p, SKED_NO_PARAMETER), ++i) {
        EXPECT_EQ(skedparameter_get_cn(q), "A Common Name " + std::to_string(i));
    }
    EXPECT_EQ(i, 5);
    skedproperty_free(p);

    skedproperty bare = skedproperty_vanew_summary("s", nullptr);
    EXPECT_EQ(skedproperty_count_parameters(bare), 0);
    skedproperty_free(bare);

    // a value among the parameters is skipped and stays the caller's
    skedvalue stray = skedvalue_new_text("stray");
    // The stray value stands between two good parameters, to show that the collector steps over it
    // and goes on, not that it stops there.
    skedproperty mixed = skedproperty_vanew_summary("s", skedparameter_new_language("en"), stray,
                                                    skedparameter_new_cn("N"), nullptr);
    EXPECT_EQ(render(mixed), "SUMMARY\n ;LANGUAGE=en\n ;CN=N\n :s\n");
    // A null parent shows that the collector did not attach the value, so it has to be freed here
    // and not by the property.
    EXPECT_EQ(skedvalue_get_parent(stray), nullptr);
    skedvalue_free(stray);
    skedproperty_free(mixed);
}

// ---- Parameter cursor and removal ------------------------------------------------------

TEST(PropertyParameters, CursorDoesNotFilter) {
    // The kind argument of the cursor functions does not select anything: asked for ROLE, the
    // first step gives RSVP. Callers that want one kind must check skedparameter_isa on each
    // result.
    skedproperty p = skedproperty_vanew_attendee("MAILTO:a@b", skedparameter_new_rsvp(0),
                                                 skedparameter_new_role(SKED_ROLE_CHAIR), nullptr);
    skedparameter first = skedproperty_get_first_parameter(p, SKED_ROLE_PARAMETER);
    EXPECT_EQ(skedparameter_isa(first), SKED_RSVP_PARAMETER);
    EXPECT_EQ(skedparameter_isa(skedproperty_get_next_parameter(p, SKED_RSVP_PARAMETER)), SKED_ROLE_PARAMETER);
    EXPECT_EQ(skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER), nullptr);
    // Asking again at the end gives null again; the cursor does not wrap round to the start. Only
    // get_first, used next, takes it back.
    EXPECT_EQ(skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER), nullptr);
    EXPECT_EQ(skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER), first);
    // A property has one cursor, shared by its callers and by rendering. Code that renders a
    // property in the middle of a walk therefore loses its place and must start over.
    render(p);  // rendering walks the cursor to the end
    EXPECT_EQ(skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER), nullptr);
    skedproperty_free(p);

    skedproperty none = skedproperty_new(SKED_COMMENT_PROPERTY);
    EXPECT_EQ(skedproperty_get_first_parameter(none, SKED_ANY_PARAMETER), nullptr);
    // A next step with no first step that found something must also answer null.
    EXPECT_EQ(skedproperty_get_next_parameter(none, SKED_ANY_PARAMETER), nullptr);
    skedproperty_free(none);
}

// Removal takes a parameter out of the list and leaves it to the caller, who must have kept a
// pointer to it in order to free it. The list starts as ROLE, PARTSTAT=ACCEPTED, RSVP,
// PARTSTAT=DECLINED, and the two PARTSTATs show that only the first match goes.
TEST(PropertyParameters, RemoveUnlinksFirstOfKind) {
    skedproperty p = skedproperty_vanew_attendee(
        "MAILTO:a@b", skedparameter_new_role(SKED_ROLE_CHAIR), skedparameter_new_partstat(SKED_PARTSTAT_ACCEPTED),
        skedparameter_new_rsvp(1), skedparameter_new_partstat(SKED_PARTSTAT_DECLINED), nullptr);

    // the cursor stands on the parameter being removed; iteration goes on after it
    skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER);
    // Keeps the pointer before the removal, which returns nothing; without it the unlinked
    // parameter could not be freed.
    skedparameter partstat = skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER);
    skedproperty_remove_parameter(p, SKED_PARTSTAT_PARAMETER);
    // The cursor stood on PARTSTAT=ACCEPTED. After the removal the next step must give RSVP:
    // neither skipped nor reached through the unlinked parameter.
    EXPECT_EQ(skedparameter_isa(skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER)), SKED_RSVP_PARAMETER);
    EXPECT_STREQ(skedparameter_as_sked_string(partstat), "PARTSTAT=ACCEPTED") << "not freed";
    skedparameter_free(partstat);
    EXPECT_EQ(render(p), "ATTENDEE\n ;ROLE=CHAIR\n ;RSVP=TRUE\n ;PARTSTAT=DECLINED\n :MAILTO:a@b\n");

    // removing the head under the cursor: get_next gives the new head
    skedparameter role = skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER);
    skedproperty_remove_parameter(p, SKED_ROLE_PARAMETER);
    // Freed before the next step on purpose: a cursor that still pointed at ROLE would now read
    // freed memory.
    skedparameter_free(role);
    EXPECT_EQ(skedparameter_isa(skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER)), SKED_RSVP_PARAMETER);

    skedproperty_remove_parameter(p, SKED_CN_PARAMETER);  // none: nothing happens
    // Four parameters less PARTSTAT=ACCEPTED and ROLE leaves two; the request for CN changed
    // nothing.
    EXPECT_EQ(skedproperty_count_parameters(p), 2);
    skedproperty_free(p);

    skedproperty empty = skedproperty_new(SKED_ATTENDEE_PROPERTY);
    skedproperty_remove_parameter(empty, SKED_ROLE_PARAMETER);
    EXPECT_EQ(skedproperty_count_parameters(empty), 0);
    skedproperty_free(empty);
}

// ---- Values, copies and release --------------------------------------------------------

TEST(PropertyValue, SetValueLinksAndReplaces) {
    // Ownership passes with set_value: the property frees the value it holds when another takes
    // its place or when the property itself is freed. The test therefore frees no value on its
    // own.
    skedproperty p = skedproperty_new(SKED_DESCRIPTION_PROPERTY);
    skedvalue first = skedvalue_new_text("one");
    skedproperty_set_value(p, first);
    EXPECT_EQ(skedvalue_get_parent(first), p);
    skedproperty_set_value(p, first);  // the value it holds: unchanged, not freed
    EXPECT_EQ(skedproperty_get_value(p), first);
    EXPECT_EQ(render(p), "DESCRIPTION\n :one\n");
    // From here on `first` points to a released value and must not be used.
    skedproperty_set_value(p, skedvalue_new_text("two"));
    EXPECT_EQ(render(p), "DESCRIPTION\n :two\n");
    skedproperty_free(p);
}

// Clones two properties that between them cover parameters, a value and an extension name. Each
// source is freed before its copy is rendered, so anything the two shared would show up as a use
// of freed memory.
TEST(PropertyClone, DeepAndIndependent) {
    skedproperty src = skedproperty_vanew_attendee("MAILTO:a@b", skedparameter_new_role(SKED_ROLE_CHAIR),
                                                   skedparameter_new_cn("Ann"), nullptr);
    skedproperty x = skedproperty_new_from_string("X-FOO");
    skedproperty_set_value(x, skedvalue_new_text("bar"));
    // The name passed in is the one the property already stores, so the setter must copy it before
    // letting go of the old one.
    skedproperty_set_x_name(x, skedproperty_get_x_name(x));  // its own name
    EXPECT_EQ(render(x), "X-FOO\n :bar\n");

    for (skedproperty s : {src, x}) {
        // Kept as a std::string, so the expected text does not depend on the source, which is
        // freed before the comparison.
        std::string expected = render(s);
        skedproperty copy = skedproperty_new_clone(s);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(skedproperty_get_value(copy), skedproperty_get_value(s));
        EXPECT_EQ(skedvalue_get_parent(skedproperty_get_value(copy)), copy);
        EXPECT_EQ(skedproperty_count_parameters(copy), skedproperty_count_parameters(s));
        // X-FOO has no parameters: both lists answer null there, and the check for different
        // addresses would fail on two nulls.
        if (skedproperty_count_parameters(s) > 0) {
            EXPECT_NE(skedproperty_get_first_parameter(copy, SKED_ANY_PARAMETER),
                      skedproperty_get_first_parameter(s, SKED_ANY_PARAMETER));
        }
        // A copy belongs to no component, whatever it was made from, so the caller can free it.
        EXPECT_EQ(skedproperty_get_parent(copy), nullptr);
        skedproperty_free(s);
        EXPECT_EQ(render(copy), expected);
        skedproperty_free(copy);
    }
}

// A property with a parent counts as held by it, and skedproperty_free then does nothing. The
// rendering afterwards shows that its value and parameter were left alone too.
TEST(PropertyFree, RefusedWhileHeld) {
    skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedproperty p = skedproperty_vanew_summary("kept", skedparameter_new_cn("N"), nullptr);
    skedproperty_set_parent(p, event);
    skedproperty_free(p);  // refused: nothing released
    EXPECT_EQ(skedproperty_get_parent(p), event);
    EXPECT_EQ(render(p), "SUMMARY\n ;CN=N\n :kept\n");
    // The link has to be cleared first; otherwise the second free would be refused like the first
    // and the property would leak.
    skedproperty_set_parent(p, nullptr);
    skedproperty_free(p);
    skedcomponent_free(event);
}

// Kinds and methods are accepted as any number, as C callers may pass them.
TEST(PropertyCore, NumbersOutsideTheEnumerations) {
    skedproperty odd = skedproperty_new(static_cast<skedproperty_kind>(999));
    // Read into an int, since 999 is no enumerator and the number itself is what must survive,
    // here and in the clone.
    int kind = skedproperty_isa(odd);
    EXPECT_EQ(kind, 999);
    skedproperty copy = skedproperty_new_clone(odd);
    kind = skedproperty_isa(copy);
    EXPECT_EQ(kind, 999);
    skedproperty_free(copy);
    skedproperty_free(odd);

    skedvalue v = skedvalue_new(SKED_METHOD_VALUE);
    // Written straight into the value's record, which skedvalue_internal.h makes visible, to plant
    // a method number that has no name.
    v->data.v_method = 99;
    skedproperty method = skedproperty_new(SKED_METHOD_PROPERTY);
    skedproperty_set_value(method, v);
    int m = skedproperty_get_method(method);
    EXPECT_EQ(m, 99);
    // The getter hands the number back, but rendering needs a name and finds none, so nothing
    // follows the " :". An unknown property kind is treated more strictly: rendering one stops the
    // process.
    EXPECT_EQ(render(method), "METHOD\n :\n");  // no name for it
    // The property has no parameters, so a kind outside the enumeration must simply match nothing.
    skedproperty_remove_parameter(method, static_cast<skedparameter_kind>(77));
    skedproperty_free(method);
}

// These two calls accept null, unlike the ones listed in kDeaths. The count answers -1, which no
// real list can give, so a missing property is not confused with an empty one.
TEST(PropertyCore, NullHandles) {
    EXPECT_EQ(skedproperty_isa(nullptr), SKED_NO_PROPERTY);
    skederror_clear_errno();
    EXPECT_EQ(skedproperty_count_parameters(nullptr), -1);
    EXPECT_EQ(skederrno, SKED_USAGE_ERROR);

    skedproperty p = skedproperty_new(SKED_UID_PROPERTY);
    skedparameter q = skedparameter_new_cn("n");
    skedvalue v = skedvalue_new_text("t");
    // Takes a handle of any type and must tell the object types apart from what the handle points
    // to, so a parameter and a value both have to answer 0.
    EXPECT_EQ(skedproperty_isa_property(p), 1);
    EXPECT_EQ(skedproperty_isa_property(q), 0);
    EXPECT_EQ(skedproperty_isa_property(v), 0);
    skedparameter_free(q);
    skedvalue_free(v);
    skedproperty_free(p);
}

// ---- Allocation failures ---------------------------------------------------------------

// Fails the n-th allocation made by `make` for n = 1, 2, ... until no allocation of it is
// left to fail. `verify` sees every result, failed or not, with failure injection off and
// releases it. A failure must leave nothing behind (the leak checker sees to that).
template <typename Make, typename Verify>
void sweep_failures(Make make, Verify verify) {
    for (long n = 1;; ++n) {
        // A `make` that keeps failing, or that allocates more on every try, would loop for ever
        // without this limit.
        ASSERT_LT(n, 500) << "never succeeded";
        skederror_clear_errno();
        sked::alloc_fail_at(n, false);
        auto result = make();
        // Read straight after `make`, before `verify` can allocate anything that would be counted
        // as well.
        long reached = sked::alloc_count();
        sked::alloc_fail_at(0, false);
        // Called before the loop decides whether to end, so the result of the last, successful
        // round is checked and released like the others.
        verify(result);
        // With a `make` of three allocations, rounds 1 to 3 each hit the failing one. Round 4
        // counts only 3, so nothing was made to fail, the result must be good, and the sweep is
        // complete.
        if (reached < n) {  // nothing failed this time
            EXPECT_TRUE(result) << "failed without a failing allocation";
            return;
        }
    }
}

// What make_attendee renders as. Several sweeps compare with it, so a change to the parameters
// there must be repeated here.
const char kAttendee[] = "ATTENDEE\n ;ROLE=REQ-PARTICIPANT\n ;RSVP=TRUE\n ;CUTYPE=GROUP\n :MAILTO:a@b\n";

// Gives a complete attendee or null, and on null leaves nothing allocated. Both matter to
// sweep_failures, which calls it with one allocation after another failing.
skedproperty make_attendee() {
    skedparameter role = skedparameter_new_role(SKED_ROLE_REQPARTICIPANT);
    skedparameter rsvp = skedparameter_new_rsvp(1);
    skedparameter cutype = skedparameter_new_cutype(SKED_CUTYPE_GROUP);
    // The three are made without a check in between. When one allocation fails the others may well
    // succeed, so the ones that exist have to be freed before giving up.
    if (!role || !rsvp || !cutype) {
        for (skedparameter q : {role, rsvp, cutype})
            if (q) skedparameter_free(q);
        return nullptr;
    }
    skedproperty p = skedproperty_vanew_attendee("MAILTO:a@b", role, rsvp, cutype, nullptr);
    if (p == nullptr) {  // the parameters are still ours and attached to nothing
        for (skedparameter q : {role, rsvp, cutype}) skedparameter_free(q);
    }
    return p;
}

// Constructors and copies give a complete object or null with SKED_NEWFAILED_ERROR; a vanew
// constructor that fails leaves the listed parameters to the caller.
TEST(PropertyAlloc, CompleteOrNothing) {
    // Returns a verifier for one expected text. The inner lambda keeps just the pointer, so the
    // text must outlive the sweep; literals and kAttendee do.
    auto verify_property = [](const char *expected) {
        return [expected](skedproperty p) {
            if (p == nullptr) {
                EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
                return;
            }
            EXPECT_EQ(render(p), expected);
            skedproperty_free(p);
        };
    };
    // Has its own verifier, which accepts null without looking at skederrno: make_attendee runs
    // clean-up calls between the failure and its return.
    sweep_failures(make_attendee, [](skedproperty p) {
        if (p != nullptr) {
            EXPECT_EQ(render(p), kAttendee);
            skedproperty_free(p);
        }
    });

    // Made with no failure injected, and then shared by the rounds of the next two sweeps. A clone
    // or rendering that fails must leave it whole, or a later round would compare against a
    // damaged source.
    skedproperty src = make_attendee();
    ASSERT_NE(src, nullptr);
    sweep_failures([&] { return skedproperty_new_clone(src); }, verify_property(kAttendee));

    // rendering: the whole text or null, never a shortened text
    sweep_failures([&] { return skedproperty_as_sked_string(src); },
                   [](const char *s) {
                       // The text is only compared, not released: the caller of
                       // skedproperty_as_sked_string does not own it.
                       if (s != nullptr) {
                           EXPECT_STREQ(s, kAttendee);
                       }
                   });
    skedproperty_free(src);

    sweep_failures([] { return skedproperty_new_from_string("X-FOO"); }, verify_property("X-FOO\n :\n"));

    // a setter either replaces the value whole or leaves the property as it was
    skedproperty summary = skedproperty_new_summary("old");
    sweep_failures(
        [&] {
            // The setter returns nothing, so success is read from the text it leaves. The final
            // round must give true, which is how the sweep demands that the setter works once no
            // allocation fails.
            skedproperty_set_summary(summary, "new");
            return std::string(skedproperty_get_summary(summary)) == "new";
        },
        [&](bool replaced) {
            if (!replaced) {
                // A failed round has to leave "old" in place. The next round then starts from the
                // same state.
                EXPECT_STREQ(skedproperty_get_summary(summary), "old");
            }
        });
    skedproperty_free(summary);
}

// The cursor lives in a block the property gets on its first step (a parsed calendar has far
// more properties than cursors): a first step that cannot get the block reads as the end of
// the list and says why, and the property stays whole for the next try. The block also keeps
// an extension name set afterwards.
TEST(PropertyAlloc, CursorBlockOnDemand) {
    // Not walked or rendered yet, so it has no cursor block and the first step below is the one
    // that must allocate it.
    skedproperty p = make_attendee();
    ASSERT_NE(p, nullptr);
    sweep_failures([&] { return skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER); },
                   [&](skedparameter first) {
                       if (first == nullptr) {
                           EXPECT_EQ(skederrno, SKED_ALLOCATION_ERROR);
                           // After a failed first step there is no cursor, so the next step must
                           // also read as the end of the list and not hand out a parameter.
                           EXPECT_EQ(skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER), nullptr);
                       } else {
                           EXPECT_EQ(skedparameter_isa(first), SKED_ROLE_PARAMETER);
                       }
                   });
    // Goes on from the last round of the sweep, whose successful first step left the cursor on
    // ROLE.
    EXPECT_EQ(skedparameter_isa(skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER)), SKED_RSVP_PARAMETER);
    skedproperty_set_x_name(p, "X-KEPT");
    EXPECT_STREQ(skedproperty_get_x_name(p), "X-KEPT");
    // Setting the name used the same block and must not have moved the cursor: after ROLE and RSVP
    // it goes on to CUTYPE.
    EXPECT_EQ(skedparameter_isa(skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER)), SKED_CUTYPE_PARAMETER);
    EXPECT_EQ(skedproperty_count_parameters(p), 3);
    // The kind is still ATTENDEE, so the line starts with that name; X-KEPT is stored but does not
    // appear in the text.
    EXPECT_EQ(render(p), kAttendee);
    skedproperty_free(p);
}

// ---- Checks that stop the process ------------------------------------------------------

struct DeathCase {
    const char *what;
    // Must end the process. Whatever it builds is left unreleased, since nothing after the fatal
    // call runs.
    void (*run)();
    // An empty pattern matches whatever is written, so such a row only demands that the process
    // dies.
    const char *message;  // regular expression for standard error
};

// The patterns fix the function name and the checked expression as printed, for example prop!=0 or
// v!=0, so renaming a parameter or moving a check to a helper breaks a row. The source line is
// matched as [0-9]+ and may change freely.
const DeathCase kDeaths[] = {
    // usage errors of rendering
    {"property kind without a name",
     [] { skedproperty_as_sked_string(skedproperty_new(SKED_ANY_PROPERTY)); },
     "^skedproperty_as_sked_string\\(\\), skedproperty\\.cpp:[0-9]+: Got a property of an unknown kind\\.\n"},
    {"property kind outside the enumeration",
     [] { skedproperty_as_sked_string(skedproperty_new(static_cast<skedproperty_kind>(999))); },
     "Got a property of an unknown kind\\."},
    {"parameter kind without a name",
     [] {
         // An X parameter has no name until one is set, so there is nothing to write before its
         // "=". The message names the property it was found in, here SUMMARY.
         skedproperty p = skedproperty_new_summary("s");
         skedproperty_add_parameter(p, skedparameter_new(SKED_X_PARAMETER));
         skedproperty_as_sked_string(p);
     },
     "^skedproperty_as_sked_string\\(\\), skedproperty\\.cpp:[0-9]+: Got a parameter of unknown kind in SUMMARY "
     "property\n"},
    // an object that is neither a parameter nor a value in a vanew list
    {"property in a vanew list",
     [] { skedproperty_vanew_summary("s", skedproperty_new(SKED_UID_PROPERTY), nullptr); }, ""},
    // argument checks
    {"free null", [] { skedproperty_free(nullptr); },
     "skedproperty\\.cpp:[0-9]+: skedproperty_free: Assertion `\\(prop!=0\\)' failed\\."},
    {"text constructor null", [] { skedproperty_new_summary(nullptr); },
     "skedproperty_new_summary: Assertion `\\(v!=0\\)' failed\\."},
    {"text vanew null", [] { skedproperty_vanew_xskderror(nullptr, nullptr); },
     "skedproperty_vanew_xskderror: Assertion `\\(v!=0\\)' failed\\."},
    {"text setter null text",
     [] { skedproperty_set_attendee(skedproperty_new(SKED_ATTENDEE_PROPERTY), nullptr); },
     "skedproperty_set_attendee: Assertion `\\(v!=0\\)' failed\\."},
    {"record setter null property", [] { skedproperty_set_dtstart(nullptr, skedtimetype{}); },
     "skedproperty_set_dtstart: Assertion `\\(prop!=0\\)' failed\\."},
    {"getter null", [] { skedproperty_get_rrule(nullptr); },
     "skedproperty_get_rrule: Assertion `\\(prop!=0\\)' failed\\."},
    {"set_value null value", [] { skedproperty_set_value(skedproperty_new(SKED_UID_PROPERTY), nullptr); },
     "skedproperty_set_value: Assertion `\\(value!=0\\)' failed\\."},
    {"add_parameter null", [] { skedproperty_add_parameter(skedproperty_new(SKED_UID_PROPERTY), nullptr); },
     "skedproperty_add_parameter: Assertion `\\(parameter!=0\\)' failed\\."},
    {"new_from_string null", [] { skedproperty_new_from_string(nullptr); },
     "skedproperty_new_from_string: Assertion `\\(str!=0\\)' failed\\."},
    {"isa_property null", [] { skedproperty_isa_property(nullptr); },
     "skedproperty_isa_property: Assertion `\\(property!=0\\)' failed\\."},
    {"remove_parameter null", [] { skedproperty_remove_parameter(nullptr, SKED_CN_PARAMETER); },
     "skedproperty_remove_parameter: Assertion `\\(prop!=0\\)' failed\\."},
};

TEST(PropertyDeathTest, StopsTheProcess) {
    // In this style each death check starts the test program afresh and runs this test up to the
    // statement in question, which does not rely on forking a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const DeathCase &c : kDeaths) {
        // Passes when the child process dies and its standard error matches the pattern. A call
        // that returns fails the row, and the parent goes on to the next one either way.
        EXPECT_DEATH(c.run(), c.message) << c.what;
    }
}

}  // namespace
