// Cursor-free lookups (skedproperty_get_parameter, skedcomponent_get_property) and the
// common fields of a component (skedcomponent_get_<field> / skedcomponent_set_<field>):
// what they find, what an absent field reads as, how a setter replaces or appends, that
// none of them disturbs a walk in progress, and that a setter out of memory changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sked.h"
#include "sked_test.h"
#include "skedinternal.h"

namespace {

// The cases below depend on details of this text: two SUMMARY lines with a LANGUAGE on the first
// only, a DTSTART with a TZID, an ATTENDEE with two CN parameters, a SEQUENCE of 3, and METHOD on
// the calendar, not on the event. The event has twelve properties and no RRULE, and the VTODO has
// only DUE. Changing or reordering a line changes expected values in several tests.
const char *kEvent =
    "BEGIN:VCALENDAR\r\n"
    "METHOD:REQUEST\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:42@example.com\r\n"
    "SEQUENCE:3\r\n"
    "STATUS:CONFIRMED\r\n"
    "SUMMARY;LANGUAGE=en:Team lunch\r\n"
    "SUMMARY:Second summary\r\n"
    "DESCRIPTION:Bring\\, please\\; a dish\r\n"
    "LOCATION:Canteen\r\n"
    "DTSTART;TZID=Europe/Berlin:20240105T120000\r\n"
    "DTEND:20240105T130000Z\r\n"
    "DURATION:PT1H30M\r\n"
    "RECURRENCE-ID;VALUE=DATE:20240112\r\n"
    "ATTENDEE;ROLE=CHAIR;CN=Ann;PARTSTAT=ACCEPTED;CN=Second:mailto:ann@example.com\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VTODO\r\n"
    "DUE:20240201\r\n"
    "END:VTODO\r\n"
    "END:VCALENDAR\r\n";

// The event calendar parsed, with its VEVENT and its VTODO.
struct Parsed : sked_test::Parsed {
    // The base is constructed before the members below are initialized, so root and first()
    // already work on the parsed tree there. The tests never free these three handles themselves.
    Parsed() : sked_test::Parsed(kEvent) {}
    skedcomponent cal = root;
    skedcomponent event = first(SKED_VEVENT_COMPONENT);
    skedcomponent todo = first(SKED_VTODO_COMPONENT);
};

// Compares a time field by field. The last two arguments are the expected is_utc and is_date
// flags: 20240105T130000Z ends in 1, 0 and the date 20240112 in 0, 1. For a date the hour, minute
// and second are not compared, so callers pass zeros there.
void expect_time(skedtimetype t, int y, int mo, int d, int h, int mi, int s, int utc, int date) {
    EXPECT_EQ(t.year, y);
    EXPECT_EQ(t.month, mo);
    EXPECT_EQ(t.day, d);
    if (!date) {
        EXPECT_EQ(t.hour, h);
        EXPECT_EQ(t.minute, mi);
        EXPECT_EQ(t.second, s);
    }
    EXPECT_EQ(t.is_utc, utc);
    EXPECT_EQ(t.is_date, date);
}

// Checks each field as well as the macro, so that the result does not hang on which fields the
// macro looks at.
void expect_null_time(skedtimetype t) {
    EXPECT_TRUE(SKED_TIME_IS_NULL(t));
    EXPECT_EQ(t.year, -1);
    EXPECT_EQ(t.month, -1);
    EXPECT_EQ(t.day, -1);
    EXPECT_EQ(t.hour, -1);
    EXPECT_EQ(t.minute, -1);
    EXPECT_EQ(t.second, -1);
    // The flags stay 0: a -1 flag would read as "UTC" or "a date" in a plain if.
    EXPECT_EQ(t.is_utc, 0);
    EXPECT_EQ(t.is_date, 0);
}

// Walks with the component's own cursor and leaves it at the end, so call this before or after
// another property walk of the same component, never inside one.
std::vector<skedproperty_kind> kinds_in_order(skedcomponent c) {
    std::vector<skedproperty_kind> out;
    for (skedproperty p = skedcomponent_get_first_property(c, SKED_ANY_PROPERTY); p != nullptr;
         p = skedcomponent_get_next_property(c, SKED_ANY_PROPERTY))
        out.push_back(skedproperty_isa(p));
    return out;
}

// ---- Lookups ------------------------------------------------------------------------------

TEST(Lookup, FirstParameterOfKindOrNull) {
    Parsed p;
    ASSERT_NE(p.event, nullptr);
    skedproperty att = skedcomponent_get_property(p.event, SKED_ATTENDEE_PROPERTY);
    ASSERT_NE(att, nullptr);
    struct Case { skedparameter_kind kind; const char *text; };
    // A null text means that the lookup must find nothing. The ATTENDEE holds ROLE, CN=Ann,
    // PARTSTAT and CN=Second in this order, so asking for CN must stop at Ann.
    const Case cases[] = {
        {SKED_ROLE_PARAMETER, "ROLE=CHAIR"},          // the first parameter
        {SKED_CN_PARAMETER, "CN=Ann"},                // the first of two of its kind
        {SKED_PARTSTAT_PARAMETER, "PARTSTAT=ACCEPTED"},
        {SKED_ANY_PARAMETER, "ROLE=CHAIR"},           // any kind: the first of all
        {SKED_RSVP_PARAMETER, nullptr},               // none of that kind
        {SKED_TZID_PARAMETER, nullptr},
        {SKED_NO_PARAMETER, nullptr},
        {static_cast<skedparameter_kind>(30), nullptr},     // a number no kind has
    };
    for (const Case &c : cases) {
        skedparameter found = skedproperty_get_parameter(att, c.kind);
        if (c.text == nullptr) {
            EXPECT_EQ(found, nullptr) << c.kind;
        } else {
            // Ends the test on a null handle, before the next line would render it.
            ASSERT_NE(found, nullptr) << c.kind;
            EXPECT_STREQ(skedparameter_as_sked_string(found), c.text);
        }
    }
    // A property without parameters.
    EXPECT_EQ(skedproperty_get_parameter(skedcomponent_get_property(p.event, SKED_UID_PROPERTY),
                                         SKED_ANY_PARAMETER),
              nullptr);
}

TEST(Lookup, FirstPropertyOfKindOrNull) {
    Parsed p;
    skedproperty s = skedcomponent_get_property(p.event, SKED_SUMMARY_PROPERTY);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(skedproperty_get_summary(s), "Team lunch");
    // Any kind gives the first property in the order of the text, which is UID here.
    EXPECT_EQ(skedproperty_isa(skedcomponent_get_property(p.event, SKED_ANY_PROPERTY)), SKED_UID_PROPERTY);
    EXPECT_EQ(skedcomponent_get_property(p.event, SKED_RRULE_PROPERTY), nullptr);
    EXPECT_EQ(skedcomponent_get_property(p.event, static_cast<skedproperty_kind>(60)), nullptr);
    // A component that never had a property has no list at all.
    skedcomponent empty = skedcomponent_new(SKED_VEVENT_COMPONENT);
    EXPECT_EQ(skedcomponent_get_property(empty, SKED_ANY_PROPERTY), nullptr);
    EXPECT_EQ(skedcomponent_get_summary(empty), nullptr);
    skedcomponent_free(empty);
}

// Renders each parameter in list order and copies the text at once, so the result does not depend
// on how long the returned strings stay valid. It moves the property's parameter cursor and so
// must not run inside a walk of the same parameters.
std::vector<std::string> param_texts(skedproperty p) {
    std::vector<std::string> out;
    for (skedparameter q = skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER); q != nullptr;
         q = skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER))
        out.push_back(skedparameter_as_sked_string(q));
    return out;
}

// Builds an extension parameter: the constructor takes only the value, so the name has to be set
// afterwards. The name is what tells two such parameters apart when one is to replace the other.
skedparameter x_param(const char *name, const char *value) {
    skedparameter p = skedparameter_new_x(value);
    skedparameter_set_xname(p, name);
    return p;
}

TEST(Lookup, SetParameterReplacesInPlaceOrAppends) {
    // The cases hold functions that make parameters, not parameters: a parameter goes into one
    // property's list and is released with it, so every use needs a fresh one. The start list is
    // added in order, set makes the one passed to skedproperty_set_parameter, and after is the
    // full list expected then.
    struct Case {
        const char *what;
        std::vector<skedparameter (*)()> start;
        skedparameter (*set)();
        std::vector<std::string> after;
    };
    // These lambdas capture nothing, which is what lets them convert to the plain function
    // pointers in Case.
    auto role = [] { return skedparameter_new_role(SKED_ROLE_CHAIR); };
    auto cn = [] { return skedparameter_new_cn("Ann"); };
    auto cn2 = [] { return skedparameter_new_cn("Second"); };
    auto tentative = [] { return skedparameter_new_partstat(SKED_PARTSTAT_TENTATIVE); };
    auto accepted = [] { return skedparameter_new_partstat(SKED_PARTSTAT_ACCEPTED); };
    auto guests2 = [] { return x_param("X-NUM-GUESTS", "2"); };
    auto guests5 = [] { return x_param("X-NUM-GUESTS", "5"); };
    auto other = [] { return x_param("X-OTHER", "o"); };
    const Case cases[] = {
        {"only one", {tentative}, accepted, {"PARTSTAT=ACCEPTED"}},
        {"first", {tentative, role, cn}, accepted, {"PARTSTAT=ACCEPTED", "ROLE=CHAIR", "CN=Ann"}},
        {"middle", {role, tentative, cn}, accepted, {"ROLE=CHAIR", "PARTSTAT=ACCEPTED", "CN=Ann"}},
        {"last", {role, cn, tentative}, accepted, {"ROLE=CHAIR", "CN=Ann", "PARTSTAT=ACCEPTED"}},
        {"first of two", {cn, role, cn2}, cn2, {"CN=Second", "ROLE=CHAIR", "CN=Second"}},
        {"none: appended", {role, cn}, accepted, {"ROLE=CHAIR", "CN=Ann", "PARTSTAT=ACCEPTED"}},
        {"empty: appended", {}, accepted, {"PARTSTAT=ACCEPTED"}},
        {"extension by name", {other, guests2, role}, guests5, {"X-OTHER=o", "X-NUM-GUESTS=5", "ROLE=CHAIR"}},
        {"other name: appended", {other}, guests5, {"X-OTHER=o", "X-NUM-GUESTS=5"}},
    };
    // In "first of two" the list CN=Ann, ROLE=CHAIR, CN=Second receives another CN=Second: only
    // Ann is replaced, so the result has CN=Second twice and still counts three. For extensions
    // the kind alone does not match: X-NUM-GUESTS=5 replaces X-NUM-GUESTS=2 but is appended after
    // X-OTHER=o.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        skedproperty p = skedproperty_new_attendee("mailto:a@example.com");
        for (auto make : c.start) skedproperty_add_parameter(p, make());
        skedproperty_set_parameter(p, c.set());
        EXPECT_EQ(param_texts(p), c.after);
        // Checks the count apart from the walk, so a replacement that also counted as an addition
        // would show here.
        EXPECT_EQ(skedproperty_count_parameters(p), static_cast<int>(c.after.size()));
        // Appending after the replacement goes to the end: the ring's last is right.
        skedproperty_add_parameter(p, skedparameter_new_language("de"));
        EXPECT_EQ(param_texts(p).back(), "LANGUAGE=de");
        skedproperty_free(p);
    }
}

// Replacing the parameter at the cursor must move the cursor on to the new one. If it stayed on
// the released parameter, the next step would read freed memory; if it were reset, CN would be
// missed or the walk would start again.
TEST(Lookup, SetParameterKeepsAWalkOfTheParameters) {
    skedproperty p = skedproperty_new_attendee("mailto:a@example.com");
    skedproperty_add_parameter(p, skedparameter_new_role(SKED_ROLE_CHAIR));
    skedproperty_add_parameter(p, skedparameter_new_partstat(SKED_PARTSTAT_TENTATIVE));
    skedproperty_add_parameter(p, skedparameter_new_cn("Ann"));
    std::vector<std::string> seen;
    for (skedparameter q = skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER); q != nullptr;
         q = skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER)) {
        // Taken before the replacement, because q may be released by it and must not be read
        // afterwards.
        const skedparameter_kind kind = skedparameter_isa(q);
        if (kind == SKED_PARTSTAT_PARAMETER)  // replaces (and releases) the one at the cursor
            skedproperty_set_parameter(p, skedparameter_new_partstat(SKED_PARTSTAT_ACCEPTED));
        // Looks the parameter up again by kind instead of using q, which is gone once PARTSTAT has
        // been replaced.
        seen.push_back(skedparameter_as_sked_string(skedproperty_get_parameter(p, kind)));
        // Three parameters give three steps; a walk that went back would otherwise never end.
        ASSERT_LE(seen.size(), 3u);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ROLE=CHAIR", "PARTSTAT=ACCEPTED", "CN=Ann"}));
    skedproperty_free(p);
}

// Here cn would be both the new parameter and the one of its kind to be replaced. The call must
// end the process with a message.
TEST(LookupDeathTest, SetParameterRefusesAParameterThatIsInAList) {
    skedproperty p = skedproperty_new_attendee("mailto:a@example.com");
    skedparameter cn = skedparameter_new_cn("Ann");
    skedproperty_add_parameter(p, cn);
    EXPECT_DEATH(skedproperty_set_parameter(p, cn), "already in the parameter list");
    // The death check runs its statement in a child process, so in this one p is untouched and
    // still has to be freed.
    skedproperty_free(p);
}

// Lookups and getters take the null a lookup that found nothing gives, so they chain.
TEST(Lookup, NullHandlesChainToNothing) {
    // The calendar has no VJOURNAL, and its VTODO has no DTSTART, so both chains start from a real
    // lookup that found nothing. Texts then read as null, times as the null time, the sequence as
    // 0 and the method as SKED_METHOD_NONE.
    Parsed p;
    skedcomponent no_journal = skedcomponent_get_first_component(p.cal, SKED_VJOURNAL_COMPONENT);
    ASSERT_EQ(no_journal, nullptr);
    EXPECT_EQ(skedcomponent_get_property(no_journal, SKED_ANY_PROPERTY), nullptr);
    EXPECT_EQ(skedproperty_get_parameter(skedcomponent_get_property(p.todo, SKED_DTSTART_PROPERTY),
                                         SKED_TZID_PARAMETER),
              nullptr);
    EXPECT_EQ(skedcomponent_get_summary(no_journal), nullptr);
    expect_null_time(skedcomponent_get_dtstart(no_journal));
    EXPECT_EQ(skedcomponent_get_sequence(no_journal), 0);
    EXPECT_EQ(skedcomponent_get_method(no_journal), SKED_METHOD_NONE);
    EXPECT_EQ(skedcomponent_get_value_text(no_journal, SKED_DTSTART_PROPERTY), nullptr);
}

// The text is the value alone, without name or parameters: DTSTART gives 20240105T120000 with no
// trace of its TZID, while the Z of DTEND is part of the value and stays.
TEST(Lookup, ValueTextOfTheFirstPropertyOfAKind) {
    Parsed p;
    struct Case { skedproperty_kind kind; const char *text; };
    const Case cases[] = {
        {SKED_DTSTART_PROPERTY, "20240105T120000"},  // as stored; the zone is a parameter
        {SKED_DTEND_PROPERTY, "20240105T130000Z"},
        {SKED_DURATION_PROPERTY, "PT1H30M"},
        {SKED_RECURRENCEID_PROPERTY, "20240112"},
        {SKED_SEQUENCE_PROPERTY, "3"},
        {SKED_SUMMARY_PROPERTY, "Team lunch"},      // the first of two
        {SKED_RRULE_PROPERTY, nullptr},             // none
    };
    for (const Case &c : cases) {
        const char *text = skedcomponent_get_value_text(p.event, c.kind);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr) << c.kind;
        } else {
            ASSERT_NE(text, nullptr) << c.kind;
            EXPECT_STREQ(text, c.text);
        }
    }
    // A property without a value has no text.
    skedcomponent c = skedcomponent_new(SKED_VEVENT_COMPONENT);
    // The property exists but was given no value, which must read the same as having no such
    // property.
    skedcomponent_add_property(c, skedproperty_new(SKED_DTSTART_PROPERTY));
    EXPECT_EQ(skedcomponent_get_value_text(c, SKED_DTSTART_PROPERTY), nullptr);
    skedcomponent_free(c);
}

// The fault this guards against: a lookup that goes through the component's one cursor
// drags a caller's walk back to the first match, so the walk repeats or ends early.
TEST(Lookup, LookupsAndFieldsInsideAWalkLeaveItIntact) {
    Parsed p;
    // Recorded before the walk starts, because kinds_in_order uses the same cursor. The size check
    // below makes sure there are enough steps for a disturbed cursor to show.
    const std::vector<skedproperty_kind> expected = kinds_in_order(p.event);
    ASSERT_GT(expected.size(), 10u);
    std::vector<skedproperty_kind> seen;
    for (skedproperty prop = skedcomponent_get_first_property(p.event, SKED_ANY_PROPERTY); prop != nullptr;
         prop = skedcomponent_get_next_property(p.event, SKED_ANY_PROPERTY)) {
        // Noted before the lookups below, so the list shows where the walk itself had arrived.
        seen.push_back(skedproperty_isa(prop));
        ASSERT_LE(seen.size(), expected.size()) << "the walk went back";
        // Every kind of lookup on the same component and the same property.
        (void)skedcomponent_get_property(p.event, SKED_SUMMARY_PROPERTY);
        (void)skedcomponent_get_property(p.event, SKED_ANY_PROPERTY);
        (void)skedcomponent_get_summary(p.event);
        (void)skedcomponent_get_dtstart(p.event);
        (void)skedcomponent_get_sequence(p.event);
        (void)skedcomponent_get_method(p.event);  // absent here
        (void)skedproperty_get_parameter(prop, SKED_CN_PARAMETER);
        // A setter on a field that exists replaces it in place.
        skedcomponent_set_location(p.event, "Roof");
        // Checks the cursor directly after the lookups and the setter, so a failure shows at the
        // step that moved it. When the walk stands on LOCATION, the setter changes the very
        // property at the cursor, and its handle must stay the same.
        EXPECT_EQ(skedcomponent_get_current_property(p.event), prop);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_STREQ(skedcomponent_get_location(p.event), "Roof");

    // The same for a walk over a property's parameters.
    skedproperty att = skedcomponent_get_property(p.event, SKED_ATTENDEE_PROPERTY);
    // The ATTENDEE has two CN parameters. A lookup of CN that used the cursor would bring a walk
    // standing on the second one back to the first, and the bound of four stops such a loop.
    std::vector<skedparameter_kind> params;
    for (skedparameter q = skedproperty_get_first_parameter(att, SKED_ANY_PARAMETER); q != nullptr;
         q = skedproperty_get_next_parameter(att, SKED_ANY_PARAMETER)) {
        params.push_back(skedparameter_isa(q));
        ASSERT_LE(params.size(), 4u) << "the walk went back";
        (void)skedproperty_get_parameter(att, SKED_CN_PARAMETER);
        (void)skedproperty_get_parameter(att, SKED_ANY_PARAMETER);
    }
    EXPECT_EQ(params, (std::vector<skedparameter_kind>{SKED_ROLE_PARAMETER, SKED_CN_PARAMETER,
                                                       SKED_PARTSTAT_PARAMETER, SKED_CN_PARAMETER}));
}

// ---- Getters ------------------------------------------------------------------------------

TEST(Fields, GettersReadTheFirstPropertyOfEachKind) {
    Parsed p;
    EXPECT_STREQ(skedcomponent_get_summary(p.event), "Team lunch");  // not the second one
    // The text has "Bring\, please\; a dish": the getter gives the value with the escapes
    // resolved.
    EXPECT_STREQ(skedcomponent_get_description(p.event), "Bring, please; a dish");
    EXPECT_STREQ(skedcomponent_get_location(p.event), "Canteen");
    EXPECT_STREQ(skedcomponent_get_uid(p.event), "42@example.com");
    EXPECT_STREQ(skedcomponent_get_status(p.event), "CONFIRMED");
    EXPECT_EQ(skedcomponent_get_sequence(p.event), 3);
    // Asked of the calendar, where METHOD stands; the event has none.
    EXPECT_EQ(skedcomponent_get_method(p.cal), SKED_METHOD_REQUEST);  // read from a TEXT value
    expect_time(skedcomponent_get_dtend(p.event), 2024, 1, 5, 13, 0, 0, 1, 0);
    expect_time(skedcomponent_get_recurrenceid(p.event), 2024, 1, 12, 0, 0, 0, 0, 1);
    expect_time(skedcomponent_get_due(p.todo), 2024, 2, 1, 0, 0, 0, 0, 1);
    // PT1H30M is kept as one hour and thirty minutes, not reduced to 90 minutes or to seconds.
    skeddurationtype d = skedcomponent_get_duration(p.event);
    EXPECT_EQ(d.hours, 1u);
    EXPECT_EQ(d.minutes, 30u);
    EXPECT_EQ(d.is_neg, 0);

    // A time comes back as stored; its zone is the TZID parameter of its property.
    skedtimetype start = skedcomponent_get_dtstart(p.event);
    // Both flags are 0: a zone in a TZID does not make the time UTC, and 12:00 is not shifted. A
    // caller who needs the zone has to fetch the parameter as below.
    expect_time(start, 2024, 1, 5, 12, 0, 0, 0, 0);
    skedparameter tzid = skedproperty_get_parameter(
        skedcomponent_get_property(p.event, SKED_DTSTART_PROPERTY), SKED_TZID_PARAMETER);
    ASSERT_NE(tzid, nullptr);
    EXPECT_STREQ(skedparameter_get_tzid(tzid), "Europe/Berlin");
}

TEST(Fields, AbsentFieldsGiveTheirEmptyAnswer) {
    // An event with none of the fields, one whose DTEND did not parse (the parser leaves an
    // error property in its place), and one whose fields have no value at all.
    skedcomponent cal = skedparser_parse_string(
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTEND:not a date\nEND:VEVENT\nEND:VCALENDAR\n");
    ASSERT_NE(cal, nullptr);
    skedcomponent bad = skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT);
    // Confirms that the bad DTEND did leave an error property; without one this event would test
    // nothing that the bare one does not.
    ASSERT_EQ(skedcomponent_count_errors(bad), 1);
    skedcomponent bare = skedcomponent_new(SKED_VEVENT_COMPONENT);
    // Has properties of the right kinds but without values, so a getter that looks only for the
    // property and then reads its value unchecked would fail here. DESCRIPTION, LOCATION and
    // STATUS are not in the list and are simply absent.
    skedcomponent valueless = skedcomponent_new(SKED_VEVENT_COMPONENT);
    for (skedproperty_kind k : {SKED_SUMMARY_PROPERTY, SKED_DTSTART_PROPERTY, SKED_DTEND_PROPERTY,
                                SKED_DUE_PROPERTY, SKED_RECURRENCEID_PROPERTY, SKED_DURATION_PROPERTY,
                                SKED_SEQUENCE_PROPERTY, SKED_METHOD_PROPERTY, SKED_UID_PROPERTY})
        skedcomponent_add_property(valueless, skedproperty_new(k));

    for (skedcomponent c : {bad, bare, valueless}) {
        EXPECT_EQ(skedcomponent_get_summary(c), nullptr);
        EXPECT_EQ(skedcomponent_get_description(c), nullptr);
        EXPECT_EQ(skedcomponent_get_location(c), nullptr);
        EXPECT_EQ(skedcomponent_get_uid(c), nullptr);
        EXPECT_EQ(skedcomponent_get_status(c), nullptr);
        expect_null_time(skedcomponent_get_dtstart(c));
        expect_null_time(skedcomponent_get_dtend(c));
        expect_null_time(skedcomponent_get_due(c));
        expect_null_time(skedcomponent_get_recurrenceid(c));
        skeddurationtype d = skedcomponent_get_duration(c);
        // One sum covers all five parts: an absent duration reads as zero length, unlike an absent
        // time, which has -1 in its fields.
        EXPECT_EQ(d.days + d.weeks + d.hours + d.minutes + d.seconds, 0u);
        EXPECT_EQ(skedcomponent_get_sequence(c), 0);
        EXPECT_EQ(skedcomponent_get_method(c), SKED_METHOD_NONE);
    }
    skedcomponent_free(valueless);
    skedcomponent_free(bare);
    // The bad event belongs to this calendar and goes with it, so it is not freed by itself; the
    // other two stand alone and are.
    skedcomponent_free(cal);
}

// ---- Setters ------------------------------------------------------------------------------

TEST(Fields, SetterReplacesTheFirstPropertyInPlace) {
    Parsed p;
    const std::vector<skedproperty_kind> before = kinds_in_order(p.event);
    // Kept from before the setters run, to show that they put a new value into the existing
    // property instead of exchanging the property itself. A caller may therefore hold on to such a
    // handle.
    skedproperty first = skedcomponent_get_property(p.event, SKED_SUMMARY_PROPERTY);
    skedproperty start = skedcomponent_get_property(p.event, SKED_DTSTART_PROPERTY);

    skedcomponent_set_summary(p.event, "Team dinner");
    // The fields are year, month, day, hour, minute, second, is_utc and is_date. The old start had
    // a TZID and this one is UTC, so the parameter has to go with the old value.
    skedcomponent_set_dtstart(p.event, skedtimetype{2024, 1, 5, 18, 0, 0, 1, 0});
    // Raises the sequence by reading it and writing it back: 3 becomes 4. On an event without
    // SEQUENCE the getter gives 0, so the same line would write 1.
    skedcomponent_set_sequence(p.event, skedcomponent_get_sequence(p.event) + 1);

    // Same handles, same places, nothing added.
    EXPECT_EQ(skedcomponent_get_property(p.event, SKED_SUMMARY_PROPERTY), first);
    EXPECT_EQ(skedcomponent_get_property(p.event, SKED_DTSTART_PROPERTY), start);
    EXPECT_EQ(kinds_in_order(p.event), before);
    EXPECT_STREQ(skedcomponent_get_summary(p.event), "Team dinner");
    expect_time(skedcomponent_get_dtstart(p.event), 2024, 1, 5, 18, 0, 0, 1, 0);
    EXPECT_EQ(skedcomponent_get_sequence(p.event), 4);
    // The old value's parameters are gone: a TZID on a UTC time, or a LANGUAGE on a new
    // text, would describe the wrong thing.
    EXPECT_EQ(skedproperty_count_parameters(first), 0);
    EXPECT_EQ(skedproperty_count_parameters(start), 0);
    // The second SUMMARY is left alone.
    int summaries = 0;
    // The counter goes up after each step, so 1 inside the loop means the second SUMMARY. The
    // final count of 2 shows both that it was reached and that none was added.
    for (skedproperty s = skedcomponent_get_first_property(p.event, SKED_SUMMARY_PROPERTY); s != nullptr;
         s = skedcomponent_get_next_property(p.event, SKED_SUMMARY_PROPERTY), ++summaries)
        if (summaries == 1) {
            EXPECT_STREQ(skedproperty_get_summary(s), "Second summary");
        }
    EXPECT_EQ(summaries, 2);
}

TEST(Fields, SetterAppendsWhenAbsentAndEveryFieldReadsBack) {
    skedcomponent c = skedcomponent_new(SKED_VEVENT_COMPONENT);
    // The three times cover the three forms: t1 is UTC, t2 has neither flag, and day is a date
    // without a time.
    const skedtimetype t1{2024, 3, 1, 9, 30, 0, 1, 0};
    const skedtimetype t2{2024, 3, 1, 10, 0, 0, 0, 0};
    const skedtimetype day{2024, 3, 2, 0, 0, 0, 0, 1};
    // The braces set all parts to zero, so only the minutes assigned below count.
    skeddurationtype dur{};
    dur.minutes = 45;
    skedcomponent_set_summary(c, "S");
    skedcomponent_set_description(c, "D");
    skedcomponent_set_location(c, "L");
    skedcomponent_set_uid(c, "U");
    skedcomponent_set_status(c, "TENTATIVE");
    skedcomponent_set_dtstart(c, t1);
    skedcomponent_set_dtend(c, t2);
    skedcomponent_set_due(c, day);
    skedcomponent_set_duration(c, dur);
    skedcomponent_set_recurrenceid(c, t1);
    skedcomponent_set_sequence(c, 7);
    skedcomponent_set_method(c, SKED_METHOD_REPLY);
    // The component starts empty, so each setter appends, and the properties must stand in the
    // order of the calls above.
    EXPECT_EQ(kinds_in_order(c),
              (std::vector<skedproperty_kind>{SKED_SUMMARY_PROPERTY, SKED_DESCRIPTION_PROPERTY,
                                              SKED_LOCATION_PROPERTY, SKED_UID_PROPERTY,
                                              SKED_STATUS_PROPERTY, SKED_DTSTART_PROPERTY,
                                              SKED_DTEND_PROPERTY, SKED_DUE_PROPERTY,
                                              SKED_DURATION_PROPERTY, SKED_RECURRENCEID_PROPERTY,
                                              SKED_SEQUENCE_PROPERTY, SKED_METHOD_PROPERTY}));
    EXPECT_STREQ(skedcomponent_get_summary(c), "S");
    EXPECT_STREQ(skedcomponent_get_description(c), "D");
    EXPECT_STREQ(skedcomponent_get_location(c), "L");
    EXPECT_STREQ(skedcomponent_get_uid(c), "U");
    EXPECT_STREQ(skedcomponent_get_status(c), "TENTATIVE");
    expect_time(skedcomponent_get_dtstart(c), 2024, 3, 1, 9, 30, 0, 1, 0);
    expect_time(skedcomponent_get_dtend(c), 2024, 3, 1, 10, 0, 0, 0, 0);
    expect_time(skedcomponent_get_due(c), 2024, 3, 2, 0, 0, 0, 0, 1);
    EXPECT_EQ(skedcomponent_get_duration(c).minutes, 45u);
    expect_time(skedcomponent_get_recurrenceid(c), 2024, 3, 1, 9, 30, 0, 1, 0);
    EXPECT_EQ(skedcomponent_get_sequence(c), 7);
    EXPECT_EQ(skedcomponent_get_method(c), SKED_METHOD_REPLY);

    // What the setters wrote parses back to the same fields.
    skedcomponent back = skedparser_parse_string(skedcomponent_as_sked_string(c));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(skedcomponent_get_summary(back), "S");
    expect_time(skedcomponent_get_dtstart(back), 2024, 3, 1, 9, 30, 0, 1, 0);
    expect_time(skedcomponent_get_due(back), 2024, 3, 2, 0, 0, 0, 0, 1);
    EXPECT_EQ(skedcomponent_get_sequence(back), 7);
    EXPECT_EQ(skedcomponent_get_method(back), SKED_METHOD_REPLY);
    skedcomponent_free(back);
    skedcomponent_free(c);
}

// A setter that runs out of memory at any point leaves the component as it was: the old
// value and its parameters when it replaces, nothing added when it appends.
TEST(Fields, SetterOutOfMemoryChangesNothing) {
    // Both branches of the setter are tried: with LOCATION present it replaces the value, and with
    // it removed it has to append a new property.
    for (bool replace : {true, false}) {
        // Fails the first allocation, then the second, and so on until the setter needs fewer than
        // n. If it made three, n = 1 to 3 would each fail and n = 4 would run through with a count
        // of 3 and end the loop.
        for (long n = 1;; ++n) {
            // Parsed afresh for each n and before the failure is armed, so its own allocations are
            // neither failed nor counted.
            Parsed p;
            if (!replace) {
                skedproperty old = skedcomponent_get_property(p.event, SKED_LOCATION_PROPERTY);
                // Removing takes the property out of the component but does not release it, so it
                // is freed separately, in this order.
                skedcomponent_remove_property(p.event, old);
                skedproperty_free(old);
            }
            // A copy of the full rendering, parameters included, taken while memory still works;
            // it is what the component is compared with after a failed setter.
            const std::string before = skedcomponent_as_sked_string(p.event);
            sked::alloc_fail_at(n, true);
            skedcomponent_set_location(p.event, "A new location that needs a copy");
            // The count is read before the injection is switched off, and that happens before any
            // check, because rendering the component and reporting a failure need memory too.
            const long used = sked::alloc_count();
            sked::alloc_fail_at(0, false);
            if (used < n) {  // no allocation failed: the setter has done its work
                EXPECT_STREQ(skedcomponent_get_location(p.event), "A new location that needs a copy");
                // Success at n = 1 would mean that no failure was ever injected and that the loop
                // had tested nothing.
                EXPECT_GT(n, 1) << "the setter allocates nothing?";
                break;
            }
            EXPECT_EQ(skedcomponent_as_sked_string(p.event), before) << "replace " << replace << " n " << n;
            // Bounds the loop in case the setter keeps failing at every n.
            ASSERT_LT(n, 50) << "never succeeds";
        }
    }
}

}  // namespace
