// Typed access in sked.hpp: the field reads and setters of components, the typed reads of
// properties and parameters, the builders and their chains, replacing and removing
// parameters; what an absent datum, a datum of another kind and an empty handle give.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "sked.hpp"

namespace {

// Parses a small invitation, or builds one by chained calls, and reads the data back through
// ComponentRef, PropertyRef and ParameterRef. Reads of numbers, times and enumerated values give
// an optional, and reads of text give an empty string when there is nothing to return, so lookups
// can be chained without testing the steps between. The views own nothing: the Component they came
// from has to stay in scope while they are used. Each test that needs this text parses it anew, so
// edits to one tree do not reach another test. Expected values depend on its order and content, so
// a changed line here can break several tests.
const char kInvite[] =
    "BEGIN:VCALENDAR\n"
    "METHOD:REQUEST\n"
    "BEGIN:VEVENT\n"
    "UID:7@example.com\n"
    "SUMMARY:Planning\n"
    "DTSTART;TZID=Europe/Berlin:20240105T120000\n"
    "DURATION:PT45M\n"
    "LOCATION:Room 1\n"
    "RRULE:FREQ=WEEKLY;COUNT=4\n"
    "ORGANIZER;CN=Org:mailto:org@example.com\n"
    "ATTENDEE;ROLE=CHAIR;PARTSTAT=X-MAYBE;CN=Ann:mailto:ann@example.com\n"
    "ATTENDEE;RSVP=TRUE;X-NUM-GUESTS=2;X-A=1;X-NUM-GUESTS=3:mailto:bob@example.com\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "UID:8@example.com\n"
    "END:VEVENT\n"
    "END:VCALENDAR\n";

// Keeps the order in which the property holds its parameters, so comparing the result checks
// positions as well as contents.
std::vector<std::string> param_texts(sked::PropertyRef p) {
    std::vector<std::string> out;
    for (sked::ParameterRef q : p.parameters()) out.push_back(q.to_string());
    return out;
}

// The first event supplies the present values and the second, which has just a UID, the absent
// ones.
TEST(CxxTyped, FieldsOfAParsedEventAndTheirAbsence) {
    sked::Component cal = sked::parse(kInvite);
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal.method(), SKED_METHOD_REQUEST);
    auto events = cal.components(SKED_VEVENT_COMPONENT);
    ASSERT_EQ(events.size(), 2u);
    sked::ComponentRef ev = events[0];
    EXPECT_EQ(ev.summary(), "Planning");
    EXPECT_EQ(ev.location(), "Room 1");
    EXPECT_EQ(ev.uid(), "7@example.com");
    std::optional<skedtimetype> start = ev.dtstart();
    // Stops the test here when the optional is empty, because the next lines dereference it.
    ASSERT_TRUE(start);
    EXPECT_EQ(start->hour, 12);
    // The time carries a TZID and no trailing Z, so it is not UTC; the zone name is read from the
    // parameter.
    EXPECT_EQ(start->is_utc, 0);
    EXPECT_EQ(ev.property(SKED_DTSTART_PROPERTY).param(SKED_TZID_PARAMETER).tzid(), "Europe/Berlin");
    ASSERT_TRUE(ev.duration());
    EXPECT_EQ(ev.duration()->minutes, 45u);
    // A start at 12:00 and a duration of 45 minutes would end at 12:45, yet dtend() stays empty:
    // it reports a DTEND property and does not compute one.
    EXPECT_FALSE(ev.dtend());
    std::optional<skedrecurrencetype> rule = ev.property(SKED_RRULE_PROPERTY).rrule();
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->freq, SKED_WEEKLY_RECURRENCE);
    EXPECT_EQ(rule->count, 4);

    // The second event lacks nearly everything; nothing stops, everything is empty.
    sked::ComponentRef bare = events[1];
    EXPECT_EQ(bare.summary(), "");
    EXPECT_FALSE(bare.dtstart());
    EXPECT_FALSE(bare.duration());
    EXPECT_FALSE(bare.sequence());
    EXPECT_FALSE(bare.method());
    EXPECT_FALSE(bare.property(SKED_DTSTART_PROPERTY));
    // Three lookups in a row on missing data: the empty property gives an empty parameter, and
    // that gives an empty text.
    EXPECT_EQ(bare.property(SKED_DTSTART_PROPERTY).param(SKED_TZID_PARAMETER).tzid(), "");
    EXPECT_FALSE(bare.property(SKED_RRULE_PROPERTY).rrule());
    // A present SEQUENCE of 0 is not an absent one.
    bare.set_sequence(0);
    // An empty optional never equals 0, so this comparison proves presence and value at once.
    EXPECT_EQ(bare.sequence(), 0);
}

// Asks a property or parameter for data of a different kind and expects the empty answer, not a
// converted value.
TEST(CxxTyped, TypedReadsAnswerOnlyForTheirOwnKind) {
    sked::Component cal = sked::parse(kInvite);
    sked::ComponentRef ev = cal.components(SKED_VEVENT_COMPONENT)[0];
    sked::PropertyRef loc = ev.property(SKED_LOCATION_PROPERTY);
    EXPECT_EQ(loc.location(), "Room 1");
    EXPECT_EQ(loc.summary(), "");       // a LOCATION is no SUMMARY, though both hold text
    EXPECT_FALSE(loc.dtstart());
    // Two attendees match; a lookup by kind gives the first in text order, which is Ann.
    sked::PropertyRef ann = ev.property(SKED_ATTENDEE_PROPERTY);
    EXPECT_EQ(ann.attendee(), "mailto:ann@example.com");
    EXPECT_EQ(ann.organizer(), "");
    EXPECT_EQ(ann.param(SKED_CN_PARAMETER).cn(), "Ann");
    EXPECT_EQ(ann.param(SKED_ROLE_PARAMETER).role(), SKED_ROLE_CHAIR);
    EXPECT_FALSE(ann.param(SKED_ROLE_PARAMETER).partstat());  // a ROLE is no PARTSTAT
    EXPECT_EQ(ann.param(SKED_ROLE_PARAMETER).cn(), "");
    // An extension text of an enumerated kind: XNAME, with the text beside it.
    sked::ParameterRef ps = ann.param(SKED_PARTSTAT_PARAMETER);
    EXPECT_EQ(ps.partstat(), SKED_PARTSTAT_XNAME);
    EXPECT_EQ(ps.x_value(), "X-MAYBE");
    // RSVP stands on Bob's ATTENDEE line, so the lookup on Ann must not find it.
    EXPECT_FALSE(ann.param(SKED_RSVP_PARAMETER));
    // The ANY kind matches whatever comes first, here ROLE, which precedes PARTSTAT and CN in the
    // text.
    EXPECT_EQ(ann.param(SKED_ANY_PARAMETER).kind(), SKED_ROLE_PARAMETER);
}

TEST(CxxTyped, EmptyHandlesStayHarmless) {
    sked::ComponentRef none;
    EXPECT_EQ(none.summary(), "");
    EXPECT_FALSE(none.dtstart());
    EXPECT_FALSE(none.property(SKED_ANY_PROPERTY));
    none.set_summary("ignored");
    // A setter on an empty view has no component to write to and must return without effect, as
    // the text setter above does.
    none.set_dtstart(skedtimetype{2024, 1, 1, 0, 0, 0, 1, 0});
    sked::PropertyRef np;
    EXPECT_FALSE(np.param(SKED_CN_PARAMETER));
    EXPECT_FALSE(np.remove_param(SKED_CN_PARAMETER));
    // No property can take over the temporary parameter, so it still owns its object when the
    // statement ends and releases it there.
    np.set_param(sked::Parameter::cn("freed with the call"));
    EXPECT_EQ(np.summary(), "");
    EXPECT_FALSE(np.dtstart());
    sked::ParameterRef nq;
    EXPECT_EQ(nq.cn(), "");
    EXPECT_FALSE(nq.role());
    // A null text builds nothing instead of stopping the process.
    const char *nothing = nullptr;
    EXPECT_FALSE(sked::Property::summary(nothing));
    EXPECT_FALSE(sked::Parameter::cn(nothing));
    // A chain started on an empty handle stays empty; the parameter does not bring a property into
    // being.
    EXPECT_FALSE(sked::Property().with(sked::Parameter::cn("dropped")));
    sked::Component ev(SKED_VEVENT_COMPONENT);
    ev.set_summary(nothing);
    // A null text leaves the event without a SUMMARY, which differs from a SUMMARY holding an
    // empty text.
    EXPECT_FALSE(ev.property(SKED_SUMMARY_PROPERTY));
    // Indexing a range past its end gives an empty view.
    EXPECT_FALSE(ev.properties()[5]);
}

// Builds the tree from the outside in, writes it as text and parses that text, so the checks cover
// the builders, the rendering and the parser together.
TEST(CxxTyped, BuildersMakeAnInvitationThatReadsBack) {
    sked::Component cal = sked::Component(SKED_VCALENDAR_COMPONENT)
                              .with(sked::Property::version("2.0"))
                              .with(sked::Property::method(SKED_METHOD_REQUEST));
    // Each with() takes ownership of its temporary argument and hands the object on, so the nested
    // chain attaches CN to the organizer before the organizer joins the event.
    sked::Component ev = sked::Component(SKED_VEVENT_COMPONENT)
                             .with(sked::Property::summary(std::string("Review")))
                             .with(sked::Property::dtstart(skedtimetype{2024, 2, 1, 9, 0, 0, 1, 0}))
                             .with(sked::Property::class_("PRIVATE"))
                             .with(sked::Property::organizer("mailto:org@example.com")
                                       .with(sked::Parameter::cn("Org")));
    for (const char *who : {"mailto:a@example.com", "mailto:b@example.com"})
        ev.add(sked::Property::attendee(who)
                   .with(sked::Parameter::role(SKED_ROLE_REQPARTICIPANT))
                   .with(sked::Parameter::partstat(SKED_PARTSTAT_NEEDSACTION))
                   .with(sked::Parameter::rsvp(1)));
    // The trigger is value-initialized, and the test later checks just that one alarm arrived, not
    // when it fires.
    ev.add(sked::Component(SKED_VALARM_COMPONENT)
               .with(sked::Property::action("DISPLAY"))
               .with(sked::Property::trigger(skedtriggertype{})));
    // add() takes the event by move, so the event must be complete by now; ev is an empty handle
    // afterwards.
    cal.add(std::move(ev));
    EXPECT_FALSE(ev);

    sked::Component back = sked::parse(cal.to_string());
    ASSERT_TRUE(back);
    // On failure the rendering is printed too, since the error count alone would not show which
    // line was rejected.
    EXPECT_EQ(back.count_errors(), 0u) << cal.to_string();
    EXPECT_EQ(back.method(), SKED_METHOD_REQUEST);
    sked::ComponentRef e = back.components(SKED_VEVENT_COMPONENT)[0];
    EXPECT_EQ(e.summary(), "Review");
    EXPECT_EQ(e.property(SKED_CLASS_PROPERTY).class_(), "PRIVATE");
    EXPECT_EQ(e.property(SKED_ORGANIZER_PROPERTY).param(SKED_CN_PARAMETER).cn(), "Org");
    ASSERT_TRUE(e.dtstart());
    // The UTC flag set in the initializer has to survive as a trailing Z in the text.
    EXPECT_EQ(e.dtstart()->is_utc, 1);
    auto attendees = e.properties(SKED_ATTENDEE_PROPERTY);
    ASSERT_EQ(attendees.size(), 2u);
    for (sked::PropertyRef a : attendees) {
        EXPECT_EQ(a.param(SKED_ROLE_PARAMETER).role(), SKED_ROLE_REQPARTICIPANT);
        EXPECT_EQ(a.param(SKED_PARTSTAT_PARAMETER).partstat(), SKED_PARTSTAT_NEEDSACTION);
        EXPECT_EQ(a.param(SKED_RSVP_PARAMETER).rsvp(), 1);
    }
    EXPECT_EQ(e.components(SKED_VALARM_COMPONENT).size(), 1u);
}

// Starts with ROLE=CHAIR, PARTSTAT=X-MAYBE and CN=Ann on the first attendee; the expected lists
// show that a replacement keeps the position of the old parameter, while a new kind goes to the
// end.
TEST(CxxTyped, SetParamReplacesTheParameterOfItsKindAndName) {
    sked::Component cal = sked::parse(kInvite);
    sked::ComponentRef ev = cal.components(SKED_VEVENT_COMPONENT)[0];
    auto attendees = ev.properties(SKED_ATTENDEE_PROPERTY);
    sked::PropertyRef ann = attendees[0];
    // Accepting: ACCEPTED takes the place of the extension PARTSTAT.
    ann.set_param(sked::Parameter::partstat(SKED_PARTSTAT_ACCEPTED));
    EXPECT_EQ(param_texts(ann), (std::vector<std::string>{"ROLE=CHAIR", "PARTSTAT=ACCEPTED", "CN=Ann"}));
    // Replaces once more, now from one standard value to another, and must again leave a single
    // PARTSTAT.
    ann.set_param(sked::Parameter::partstat(SKED_PARTSTAT_DECLINED));
    EXPECT_EQ(param_texts(ann), (std::vector<std::string>{"ROLE=CHAIR", "PARTSTAT=DECLINED", "CN=Ann"}));
    ann.set_param(sked::Parameter::rsvp(1));  // none yet: appended
    EXPECT_EQ(param_texts(ann), (std::vector<std::string>{"ROLE=CHAIR", "PARTSTAT=DECLINED", "CN=Ann", "RSVP=TRUE"}));
    EXPECT_TRUE(ann.remove_param(SKED_RSVP_PARAMETER));
    EXPECT_TRUE(ann.remove_param(SKED_CN_PARAMETER));
    // remove_param() reports whether it removed something: CN went with the call before, so the
    // second attempt gives false.
    EXPECT_FALSE(ann.remove_param(SKED_CN_PARAMETER));
    EXPECT_EQ(param_texts(ann), (std::vector<std::string>{"ROLE=CHAIR", "PARTSTAT=DECLINED"}));

    // Extension parameters are matched by name: the first X-NUM-GUESTS is replaced, the
    // second one and X-A are kept.
    sked::PropertyRef bob = attendees[1];
    sked::Parameter guests = sked::Parameter::x("5");
    // The name is set through the C function on the pointer lent by get(), while guests still owns
    // the parameter. It has to be done before set_param(), which uses the name to find the
    // parameter to replace.
    skedparameter_set_xname(guests.get(), "X-NUM-GUESTS");
    bob.set_param(std::move(guests));
    // The value 2 became 5 in its old place; the later X-NUM-GUESTS=3 shows that one call replaces
    // one match.
    EXPECT_EQ(param_texts(bob),
              (std::vector<std::string>{"RSVP=TRUE", "X-NUM-GUESTS=5", "X-A=1", "X-NUM-GUESTS=3"}));
}

// The C cursor walk through the views, with field reads and lookups of the same component
// inside it: the walk sees every property once.
TEST(CxxTyped, FieldReadsInsideACursorWalkLeaveItIntact) {
    sked::Component cal = sked::parse(kInvite);
    sked::ComponentRef ev = cal.components(SKED_VEVENT_COMPONENT)[0];
    // Counted before the walk starts: nine properties, from UID to the second ATTENDEE.
    const std::size_t total = ev.count_properties();
    std::size_t seen = 0;
    for (sked::PropertyRef p = ev.first_property(); p; p = ev.next_property()) {
        ++seen;
        // Ends the test if an inner call moves the cursor back, which could otherwise make the
        // loop run forever.
        ASSERT_LE(seen, total);
        (void)ev.summary();
        (void)ev.dtstart();
        (void)ev.property(SKED_ATTENDEE_PROPERTY).param(SKED_CN_PARAMETER).cn();
        (void)p.param(SKED_ANY_PARAMETER);
        // Writes during the walk as well. The event already has a LOCATION, so its property count
        // must not grow; an appended one would lengthen the walk past total.
        ev.set_location("Room 2");
    }
    EXPECT_EQ(seen, total);
    EXPECT_EQ(ev.location(), "Room 2");
}

}  // namespace
