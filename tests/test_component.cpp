// Component tree: rendering, membership and cursors, usage errors, release, deep copy, error
// counting and stripping, very deep trees and allocation failure.
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <string>
#include <vector>

#include "sked.h"
#include "sked_test.h"
#include "skedinternal.h"

namespace {

using sked_test::render;

// Builds small component trees through the library's C calls and compares the rendered text, the
// links between parent and child and the error state with exact expected values. Adding a property
// or child hands it to its holder, so most tests free the root alone and free by hand only what
// they detached. The walks share one cursor kept in the component, which first, next, removal and
// count calls move. Usage errors end the process, so they are provoked inside death tests. The
// allocation tests make one allocation after another fail and then lift the failure before going
// on.
skedproperty error_property(const char *message) {
    return skedproperty_new_xskderror(message);
}

// ---- Construction and rendering ----------------------------------------------------------

TEST(ComponentRender, EmptyAndNestedTreesHaveExactText) {
    skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
    EXPECT_EQ(render(event), "BEGIN:VEVENT\nEND:VEVENT\n");

    // Properties come before children whatever the order of addition.
    skedcomponent calendar = skedcomponent_new(SKED_VCALENDAR_COMPONENT);
    // The event is attached before the calendar has a property, and the version is added after it.
    // The expected text still has VERSION ahead of the event, so the order comes from rendering
    // and not from the calls.
    skedcomponent_add_component(calendar, event);
    skedcomponent_add_property(calendar, skedproperty_new_version("2.0"));
    skedcomponent alarm = skedcomponent_new(SKED_VALARM_COMPONENT);
    skedcomponent_add_component(event, alarm);
    skedcomponent_add_property(event, skedproperty_new_summary("Lunch"));
    skedcomponent_add_component(calendar, skedcomponent_new(SKED_VTODO_COMPONENT));
    EXPECT_EQ(render(calendar),
              "BEGIN:VCALENDAR\n"
              "VERSION\n :2.0\n"
              "BEGIN:VEVENT\n"
              "SUMMARY\n :Lunch\n"
              "BEGIN:VALARM\nEND:VALARM\n"
              "END:VEVENT\n"
              "BEGIN:VTODO\nEND:VTODO\n"
              "END:VCALENDAR\n");
    // A subtree renders on its own.
    EXPECT_EQ(render(event), "BEGIN:VEVENT\nSUMMARY\n :Lunch\nBEGIN:VALARM\nEND:VALARM\nEND:VEVENT\n");
    // One free is enough for the whole tree: the event, the alarm below it, the to-do and both
    // properties were handed over when they were added. Freeing one of them separately would
    // release it twice.
    skedcomponent_free(calendar);
}

// The alarm is passed first yet renders last, because properties come before children; among the
// properties, SUMMARY and UID keep their argument order. The list ends with a null cast to void *
// since a variadic call does not convert a bare 0 to a pointer.
TEST(ComponentRender, VariadicConstructorAddsInArgumentOrder) {
    skedcomponent c = skedcomponent_vanew(SKED_VEVENT_COMPONENT, skedcomponent_new(SKED_VALARM_COMPONENT),
                                          skedproperty_new_summary("A"), skedproperty_new_uid("u"),
                                          (void *)nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(render(c), "BEGIN:VEVENT\nSUMMARY\n :A\nUID\n :u\nBEGIN:VALARM\nEND:VALARM\nEND:VEVENT\n");
    skedcomponent_free(c);
}

// One name given to skedcomponent_new_from_string and what must come back. With SKED_NO_COMPONENT
// as the kind, a null component is expected and the rendered field is not read, so it may be null.
struct FromStringCase {
    const char *text;
    skedcomponent_kind kind;  // SKED_NO_COMPONENT: null expected
    const char *rendered;
};
// The accepted names are those used in the text format, which can differ from the kind's
// identifier: SCHEDULE gives SKED_VSCHEDULE_COMPONENT, while VSCHEDULE gives nothing. Matching
// depends on case, and an extension name needs at least one character after its X- prefix and no
// space or parameter.
const FromStringCase kFromString[] = {
    {"VEVENT", SKED_VEVENT_COMPONENT, "BEGIN:VEVENT\nEND:VEVENT\n"},
    {"SCHEDULE", SKED_VSCHEDULE_COMPONENT, "BEGIN:SCHEDULE\nEND:SCHEDULE\n"},
    {"X-SKD-UNKNOWN", SKED_XSKDINVALID_COMPONENT, "BEGIN:X-SKD-UNKNOWN\nEND:X-SKD-UNKNOWN\n"},
    // extension components keep their name
    {"X-WR-GROUP", SKED_X_COMPONENT, "BEGIN:X-WR-GROUP\nEND:X-WR-GROUP\n"},
    // names that give nothing
    {"vevent", SKED_NO_COMPONENT, nullptr},
    {"BEGIN:VEVENT", SKED_NO_COMPONENT, nullptr},
    {"VSCHEDULE", SKED_NO_COMPONENT, nullptr},
    {"x-foo", SKED_NO_COMPONENT, nullptr},
    {"X-", SKED_NO_COMPONENT, nullptr},
    {"X-A=1:VEVENT", SKED_NO_COMPONENT, nullptr},  // a BEGIN line with parameters
    {"X-A B", SKED_NO_COMPONENT, nullptr},
    {"", SKED_NO_COMPONENT, nullptr},
};

TEST(ComponentRender, FromStringTable) {
    for (const FromStringCase &tc : kFromString) {
        SCOPED_TRACE(tc.text);
        // The error variable keeps its value between calls, so it is cleared for each row. Only
        // then does the later check show that a refused name returns null without raising an
        // error.
        skederror_clear_errno();
        skedcomponent c = skedcomponent_new_from_string(tc.text);
        if (tc.kind == SKED_NO_COMPONENT) {
            EXPECT_EQ(c, nullptr);
            EXPECT_EQ(skederrno, SKED_NO_ERROR);
            continue;
        }
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(skedcomponent_isa(c), tc.kind);
        EXPECT_EQ(render(c), tc.rendered);
        // Only extension components carry a name of their own. X-SKD-UNKNOWN starts with X- too
        // but has its own kind, so its name is null here although it renders the full text.
        if (tc.kind == SKED_X_COMPONENT)
            EXPECT_STREQ(skedcomponent_get_x_name(c), tc.text);
        else
            EXPECT_EQ(skedcomponent_get_x_name(c), nullptr);
        skedcomponent_free(c);
    }
    // Without a name of its own an extension component renders its kind's name.
    skedcomponent x = skedcomponent_new(SKED_X_COMPONENT);
    EXPECT_EQ(render(x), "BEGIN:X\nEND:X\n");
    skedcomponent_free(x);
}

// A component of kind SKED_NO_COMPONENT can be created and freed but does not count as valid, and
// a null handle is reported as invalid without stopping the process. The isa check tells a
// component from a property by looking at the object itself, as both are passed to the same call.
TEST(ComponentRender, TagsAndValidity) {
    skedcomponent none = skedcomponent_new(SKED_NO_COMPONENT);
    skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedproperty prop = skedproperty_new_summary("s");
    EXPECT_EQ(skedcomponent_is_valid(none), 0);
    EXPECT_EQ(skedcomponent_is_valid(event), 1);
    EXPECT_EQ(skedcomponent_is_valid(nullptr), 0);
    EXPECT_EQ(skedcomponent_isa_component(event), 1);
    EXPECT_EQ(skedcomponent_isa_component(prop), 0);
    skedproperty_free(prop);
    skedcomponent_free(event);
    skedcomponent_free(none);
}

// Only the sign of the result matters, as with a comparison for qsort. ATTENDEE sorts before
// DTSTART by name, and two distinct properties of the same kind compare equal, so the sorter gives
// no order among them.
TEST(ComponentRender, PropertySorterComparesNames) {
    skedproperty dtstart = skedproperty_new(SKED_DTSTART_PROPERTY);
    skedproperty attendee = skedproperty_new(SKED_ATTENDEE_PROPERTY);
    skedproperty other = skedproperty_new(SKED_DTSTART_PROPERTY);
    EXPECT_GT(skedcomponent_property_sorter(dtstart, attendee), 0);
    EXPECT_LT(skedcomponent_property_sorter(attendee, dtstart), 0);
    EXPECT_EQ(skedcomponent_property_sorter(dtstart, other), 0);
    skedproperty_free(dtstart);
    skedproperty_free(attendee);
    skedproperty_free(other);
}

using ComponentDeath = ::testing::Test;

// Each EXPECT_DEATH statement runs in a child process, so the components it creates vanish with
// that child. The patterns are regular expressions, hence the escaped parentheses. Two checks are
// told apart: a kind that has no name fails on kind_string, while SKED_NO_COMPONENT fails earlier
// on kind.
TEST(ComponentDeath, RenderingAKindWithoutNameFailsItsCheck) {
    EXPECT_DEATH(render(skedcomponent_new(SKED_XAUDIOALARM_COMPONENT)),
                 "skedcomponent_as_sked_string: Assertion `\\(kind_string!=0\\)' failed");
    EXPECT_DEATH(render(skedcomponent_new(SKED_NO_COMPONENT)), "\\(kind!=SKED_NO_COMPONENT\\)");
    // Also below the root.
    EXPECT_DEATH(render(skedcomponent_vanew(SKED_VEVENT_COMPONENT,
                                            skedcomponent_new(SKED_XEMAILALARM_COMPONENT),
                                            (void *)nullptr)),
                 "\\(kind_string!=0\\)");
    // The root is checked before anything is allocated, so an exhausted heap changes nothing.
    skedcomponent none = skedcomponent_new(SKED_NO_COMPONENT);
    // The allocation failure is armed inside the statement, so it holds in the child process alone
    // and needs no reset here. The component is made beforehand because creating it needs memory.
    EXPECT_DEATH(
        {
            sked::alloc_fail_at(1, true);
            render(none);
        },
        "\\(kind!=SKED_NO_COMPONENT\\)");
    skedcomponent_free(none);
}

// ---- Membership and cursors --------------------------------------------------------------

class ComponentCursor : public ::testing::Test {
protected:
    // The two attendees stand apart, with a summary between them and a DTSTART in front, so a walk
    // filtered by kind has to skip members both before its first match and between matches.
    void SetUp() override {
        event = skedcomponent_new(SKED_VEVENT_COMPONENT);
        dtstart = skedproperty_new(SKED_DTSTART_PROPERTY);
        a = skedproperty_new_attendee("a@example.com");
        summary = skedproperty_new_summary("s");
        b = skedproperty_new_attendee("b@example.com");
        for (skedproperty p : {dtstart, a, summary, b}) skedcomponent_add_property(event, p);
    }
    // Releases the event with whatever is still attached to it. A test that removes a property
    // must therefore free it, or add it to a holder again, before it ends.
    void TearDown() override { skedcomponent_free(event); }
    skedcomponent event;
    skedproperty dtstart, a, summary, b;
};

// Once a filtered walk has run out, further next calls keep returning null and there is no current
// property. A first call starts again from the head whatever state the cursor was in.
TEST_F(ComponentCursor, FilteredWalkAndCount) {
    EXPECT_EQ(skedcomponent_get_first_property(event, SKED_ATTENDEE_PROPERTY), a);
    EXPECT_EQ(skedcomponent_get_next_property(event, SKED_ATTENDEE_PROPERTY), b);
    EXPECT_EQ(skedcomponent_get_next_property(event, SKED_ATTENDEE_PROPERTY), nullptr);
    EXPECT_EQ(skedcomponent_get_next_property(event, SKED_ATTENDEE_PROPERTY), nullptr);
    EXPECT_EQ(skedcomponent_get_current_property(event), nullptr);
    EXPECT_EQ(skedcomponent_get_first_property(event, SKED_ANY_PROPERTY), dtstart);
    EXPECT_EQ(skedcomponent_get_first_property(event, SKED_RRULE_PROPERTY), nullptr);

    // Puts the cursor on DTSTART so that the count has a position to lose. Counting leaves no
    // current property behind, so a count made in the middle of a walk would end that walk.
    skedcomponent_get_first_property(event, SKED_ANY_PROPERTY);
    EXPECT_EQ(skedcomponent_count_properties(event, SKED_ANY_PROPERTY), 4);
    EXPECT_EQ(skedcomponent_get_current_property(event), nullptr);
    EXPECT_EQ(skedcomponent_count_properties(event, SKED_ATTENDEE_PROPERTY), 2);
    EXPECT_EQ(skedcomponent_count_properties(event, SKED_RRULE_PROPERTY), 0);
}

TEST_F(ComponentCursor, RemovalAtTheCursorMovesItToTheFollower) {
    EXPECT_EQ(skedcomponent_get_first_property(event, SKED_ATTENDEE_PROPERTY), a);
    skedcomponent_remove_property(event, a);
    EXPECT_EQ(skedproperty_get_parent(a), nullptr);
    // The cursor stands on the follower even though its kind does not match the walk.
    EXPECT_EQ(skedcomponent_get_current_property(event), summary);
    EXPECT_EQ(skedcomponent_get_next_property(event, SKED_ATTENDEE_PROPERTY), b);
    skedcomponent_remove_property(event, b);
    EXPECT_EQ(skedcomponent_get_current_property(event), nullptr);
    EXPECT_EQ(skedcomponent_count_properties(event, SKED_ANY_PROPERTY), 2);
    // Removing a property held elsewhere changes nothing.
    skedcomponent other = skedcomponent_new(SKED_VTODO_COMPONENT);
    // Here the property has a parent, only not this one, and the removal is silently ignored. A
    // property with no parent at all is a usage error instead, as the death test for usage errors
    // shows. From now on the other component owns it and frees it.
    skedcomponent_add_property(other, a);
    skedcomponent_remove_property(event, a);
    EXPECT_EQ(skedproperty_get_parent(a), other);
    EXPECT_EQ(skedcomponent_count_properties(other, SKED_ANY_PROPERTY), 1);
    skedcomponent_free(other);
    skedproperty_free(b);
}

// Removals away from the cursor keep the walk and the list whole: the property just before
// the cursor, then the one at it, the last one (an added property then goes after the new
// last) and the first.
TEST_F(ComponentCursor, RemovalsAroundTheCursorKeepTheListWhole) {
    EXPECT_EQ(skedcomponent_get_first_property(event, SKED_ANY_PROPERTY), dtstart);
    EXPECT_EQ(skedcomponent_get_next_property(event, SKED_ANY_PROPERTY), a);
    EXPECT_EQ(skedcomponent_get_next_property(event, SKED_ANY_PROPERTY), summary);
    // The cursor is on the summary, so removing the attendee before it must not move it. Removing
    // the summary itself then puts the cursor on b, and the next call returns b rather than
    // stepping past it.
    skedcomponent_remove_property(event, a);
    skedcomponent_remove_property(event, summary);
    EXPECT_EQ(skedcomponent_get_next_property(event, SKED_ANY_PROPERTY), b);
    skedcomponent_remove_property(event, b);
    EXPECT_EQ(skedcomponent_get_next_property(event, SKED_ANY_PROPERTY), nullptr);
    // Only DTSTART is left, so the list becomes DTSTART, a. Removing DTSTART then takes away the
    // head, and the two later additions must follow a, which gives a, summary, b.
    skedcomponent_add_property(event, a);
    skedcomponent_remove_property(event, dtstart);
    skedcomponent_add_property(event, summary);
    skedcomponent_add_property(event, b);
    std::vector<skedproperty> seen;
    for (skedproperty p = skedcomponent_get_first_property(event, SKED_ANY_PROPERTY); p != nullptr;
         p = skedcomponent_get_next_property(event, SKED_ANY_PROPERTY))
        seen.push_back(p);
    EXPECT_EQ(seen, (std::vector<skedproperty>{a, summary, b}));
    skedcomponent_remove_property(event, b);  // the last, with the cursor past the end
    // This lands after the summary only if removing b also moved the end of the list back. DTSTART
    // was created without a value, so it renders with nothing after its colon.
    skedcomponent_add_property(event, dtstart);
    EXPECT_EQ(render(event), "BEGIN:VEVENT\nATTENDEE\n :a@example.com\nSUMMARY\n :s\nDTSTART\n :\nEND:VEVENT\n");
    skedproperty_free(b);
}

// The C idiom for dropping what a walk meets: remove (and free) the property or child at
// the cursor and ask for the next one. Every one of them goes, adjacent ones and the last
// included, and the others are each visited once.
TEST(ComponentRemoval, AWalkThatRemovesWhatItMeetsVisitsEveryMember) {
    // C marks a member to remove and S one to keep. The layouts put removals at the head, at the
    // end, side by side and alone, and include lists that are emptied completely or not touched at
    // all.
    const std::vector<std::string> layouts = {"CCCS", "SCCS", "CSCSC", "C", "S", "SSCC", "CSSSC"};
    for (const std::string &layout : layouts) {
        SCOPED_TRACE(layout);
        skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
        skedcomponent cal = skedcomponent_new(SKED_VCALENDAR_COMPONENT);
        for (char c : layout) {
            skedcomponent_add_property(event, c == 'C' ? skedproperty_new_comment("c") : skedproperty_new_summary("s"));
            skedcomponent_add_component(cal, skedcomponent_new(c == 'C' ? SKED_VTODO_COMPONENT : SKED_VEVENT_COMPONENT));
        }
        const int keep = static_cast<int>(std::count(layout.begin(), layout.end(), 'S'));
        int visited = 0;
        // The counter sits in the loop's step, so it also goes up after a continue and counts
        // every member met. For CSCSC that is 5 visits, with 3 comments removed and 2 summaries
        // kept.
        for (skedproperty p = skedcomponent_get_first_property(event, SKED_ANY_PROPERTY); p != nullptr;
             p = skedcomponent_get_next_property(event, SKED_ANY_PROPERTY), ++visited) {
            if (skedproperty_isa(p) != SKED_COMMENT_PROPERTY) continue;
            skedcomponent_remove_property(event, p);
            // The property may be freed before the next one is asked for, because the next call
            // works from the cursor held in the event and not from p. The removal must come first,
            // while p is still valid and linked.
            skedproperty_free(p);
        }
        EXPECT_EQ(visited, static_cast<int>(layout.size()));
        EXPECT_EQ(skedcomponent_count_properties(event, SKED_COMMENT_PROPERTY), 0);
        EXPECT_EQ(skedcomponent_count_properties(event, SKED_SUMMARY_PROPERTY), keep);
        // Filtered walks too: only the kind removed is asked for.
        visited = 0;
        for (skedcomponent c = skedcomponent_get_first_component(cal, SKED_VTODO_COMPONENT); c != nullptr;
             c = skedcomponent_get_next_component(cal, SKED_VTODO_COMPONENT), ++visited) {
            skedcomponent_remove_component(cal, c);
            skedcomponent_free(c);
        }
        // This walk asks for to-dos alone, so the kept events are never visited: CSCSC gives 5 - 2
        // = 3 visits.
        EXPECT_EQ(visited, static_cast<int>(layout.size()) - keep);
        EXPECT_EQ(skedcomponent_count_components(cal, SKED_VTODO_COMPONENT), 0);
        EXPECT_EQ(skedcomponent_count_components(cal, SKED_VEVENT_COMPONENT), keep);
        skedcomponent_free(event);
        skedcomponent_free(cal);
    }
}

TEST(ComponentChildren, FilteredWalkAndRemovalAtTheCursor) {
    skedcomponent cal = skedcomponent_new(SKED_VCALENDAR_COMPONENT);
    skedcomponent e1 = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedcomponent todo = skedcomponent_new(SKED_VTODO_COMPONENT);
    skedcomponent e2 = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedcomponent e3 = skedcomponent_new(SKED_VEVENT_COMPONENT);
    for (skedcomponent c : {e1, todo, e2, e3}) skedcomponent_add_component(cal, c);
    EXPECT_EQ(skedcomponent_get_parent(todo), cal);
    EXPECT_EQ(skedcomponent_count_components(cal, SKED_ANY_COMPONENT), 4);
    EXPECT_EQ(skedcomponent_count_components(cal, SKED_VEVENT_COMPONENT), 3);
    // The two counts above leave no current child, just as with properties. A walk has to begin
    // with a first call.
    EXPECT_EQ(skedcomponent_get_current_component(cal), nullptr);

    EXPECT_EQ(skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT), e1);
    EXPECT_EQ(skedcomponent_get_next_component(cal, SKED_VEVENT_COMPONENT), e2);
    skedcomponent_remove_component(cal, e2);
    EXPECT_EQ(skedcomponent_get_parent(e2), nullptr);
    EXPECT_EQ(skedcomponent_get_current_component(cal), e3);
    // The walk goes on with the follower instead of stepping past it.
    EXPECT_EQ(skedcomponent_get_next_component(cal, SKED_VEVENT_COMPONENT), e3);
    EXPECT_EQ(skedcomponent_get_next_component(cal, SKED_VEVENT_COMPONENT), nullptr);
    // Removing a child that is not in the list does nothing.
    skedcomponent_remove_component(cal, e2);
    EXPECT_EQ(skedcomponent_count_components(cal, SKED_ANY_COMPONENT), 3);

    // A refused free leaves the child in the tree; once removed it is released (the leak
    // checker and the address checker see either fault).
    skedcomponent_free(todo);
    EXPECT_EQ(skedcomponent_get_parent(todo), cal);
    EXPECT_EQ(render(cal), "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VEVENT\nBEGIN:VTODO\nEND:VTODO\n"
                           "BEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR\n");
    skedcomponent_remove_component(cal, todo);
    skedcomponent_free(todo);
    skedcomponent_free(e2);
    skedcomponent_free(cal);
}

// Builds the chain event, alarm, inner alarm, plus one attached and one loose property, so each
// misuse has a fitting object. The failing calls run in child processes, which leaves the objects
// here unchanged and still to be freed at the end.
TEST(ComponentDeath, UsageErrorsStopWithTheirMessages) {
    skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedcomponent alarm = skedcomponent_new(SKED_VALARM_COMPONENT);
    skedcomponent inner = skedcomponent_new(SKED_VALARM_COMPONENT);
    skedcomponent_add_component(event, alarm);
    skedcomponent_add_component(alarm, inner);
    skedproperty prop = skedproperty_new_summary("s");
    skedcomponent_add_property(event, prop);
    skedproperty loose = skedproperty_new_summary("t");

    EXPECT_DEATH(skedcomponent_add_property(alarm, prop),
                 "^skedcomponent_add_property\\(\\), .*:[0-9]+: The property has already been added to a "
                 "component. Remove the property with skedcomponent_remove_property before calling "
                 "skedcomponent_add_property\n");
    EXPECT_DEATH(skedcomponent_remove_property(event, loose),
                 "skedcomponent_remove_property\\(\\), .*: The property is not a member of a component\n");
    EXPECT_DEATH(skedcomponent_add_component(event, inner),
                 "The child component has already been added to a parent component. Remove the component "
                 "with skedcomponent_remove_componenet before calling skedcomponent_add_component\n");
    // Cycles: a component below itself or below one of its descendants.
    EXPECT_DEATH(skedcomponent_add_component(event, event), "skedcomponent_add_component\\(\\), .*ancestors");
    // The event has no parent, so the check for an already attached child does not catch this one.
    // Only a look up the ancestors of inner, through alarm to event, finds that the link would
    // close a ring.
    EXPECT_DEATH(skedcomponent_add_component(inner, event), "skedcomponent_add_component\\(\\), .*ancestors");
    // Null handles and untagged arguments fail their checks.
    EXPECT_DEATH(skedcomponent_add_property(nullptr, loose), "\\(component!=0\\)");
    EXPECT_DEATH(skedcomponent_isa_component(nullptr), "skedcomponent_isa_component: Assertion `\\(p!=0\\)' failed");
    // A parameter is a library object but neither a component nor a property, so it reaches the
    // check on the kind of each variadic argument.
    skedparameter param = skedparameter_new_cn("n");
    EXPECT_DEATH(skedcomponent_vanew(SKED_VEVENT_COMPONENT, param, (void *)nullptr),
                 "skedcomponent_isa_component\\(arg\\)\\|\\|skedproperty_isa_property\\(arg\\)");
    skedparameter_free(param);
    skedproperty_free(loose);
    skedcomponent_free(event);
}

// ---- Deep copy, errors -------------------------------------------------------------------

TEST(ComponentCopy, DeepCopyIsIndependentOfItsSource) {
    skedcomponent cal = skedcomponent_new(SKED_VCALENDAR_COMPONENT);
    skedcomponent_add_property(cal, skedproperty_new_version("2.0"));
    skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedcomponent_add_property(event, skedproperty_new_summary("Review"));
    skedcomponent_add_component(cal, event);
    skedcomponent xc = skedcomponent_new_from_string("X-LOCAL-NOTE");
    skedcomponent_add_component(event, xc);
    skedcomponent_add_component(xc, skedcomponent_new(SKED_VALARM_COMPONENT));
    skedcomponent_add_component(cal, skedcomponent_new(SKED_VTODO_COMPONENT));
    // The text is saved as a string of its own, since the source tree is freed later and the copy
    // is compared with it after that.
    const std::string source_text = render(cal);

    skedcomponent copy = skedcomponent_new_clone(cal);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(render(copy), source_text);
    EXPECT_EQ(skedcomponent_get_parent(copy), nullptr);

    // A copy of an attached subtree is detached.
    skedcomponent event_copy = skedcomponent_new_clone(event);
    EXPECT_EQ(skedcomponent_get_parent(event_copy), nullptr);
    EXPECT_EQ(render(event_copy), render(event));

    // From here on the copy stands alone. If it still pointed at a property, a child or the
    // extension name of the source, the rendering and the name check below would read freed
    // memory.
    skedcomponent_free(cal);
    EXPECT_EQ(render(copy), source_text);
    skedcomponent ev = skedcomponent_get_first_component(copy, SKED_VEVENT_COMPONENT);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(skedcomponent_get_parent(ev), copy);
    skedcomponent x = skedcomponent_get_first_component(ev, SKED_X_COMPONENT);
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(skedcomponent_get_x_name(x), "X-LOCAL-NOTE");
    skedcomponent_free(event_copy);
    skedcomponent_free(copy);
}

// A count covers the component and everything below it: the root has two errors of its own and the
// alarm one, which makes 3, while the event has none of its own and counts 1. The root's errors
// alternate with ordinary properties, so stripping has to remove members during its walk and keep
// the others in order.
TEST(ComponentErrors, CountingAndStrippingAcrossLevels) {
    skedcomponent root = skedcomponent_new(SKED_VCALENDAR_COMPONENT);
    skedcomponent child = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedcomponent grandchild = skedcomponent_new(SKED_VALARM_COMPONENT);
    skedcomponent_add_property(root, error_property("first"));
    skedcomponent_add_property(root, skedproperty_new_version("2.0"));
    skedcomponent_add_property(root, error_property("second"));
    skedcomponent_add_property(root, skedproperty_new_prodid("p"));
    skedcomponent_add_component(root, child);
    skedcomponent_add_property(child, skedproperty_new_summary("s"));
    skedcomponent_add_component(child, grandchild);
    skedcomponent_add_property(grandchild, error_property("third"));
    skedcomponent_add_property(grandchild, skedproperty_new_uid("u"));

    EXPECT_EQ(skedcomponent_count_errors(root), 3);
    EXPECT_EQ(skedcomponent_count_errors(child), 1);
    skedcomponent_strip_errors(root);  // the stripped errors are released (leak checker)
    EXPECT_EQ(skedcomponent_count_errors(root), 0);
    EXPECT_EQ(render(root),
              "BEGIN:VCALENDAR\nVERSION\n :2.0\nPRODID\n :p\n"
              "BEGIN:VEVENT\nSUMMARY\n :s\nBEGIN:VALARM\nUID\n :u\nEND:VALARM\nEND:VEVENT\n"
              "END:VCALENDAR\n");
    EXPECT_EQ(skedcomponent_count_errors(nullptr), 0);
    skedcomponent_free(root);
}

// ---- Deep trees --------------------------------------------------------------------------

TEST(ComponentDeep, MillionLevelsRenderCountStripCopyAndFree) {
    // At this depth, work that made one nested call per level would need a million stack frames
    // and could overflow the stack. Rendering, counting, stripping, copying and freeing must each
    // cope with it.
    constexpr int depth = 1000000;
    skedcomponent root = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedcomponent leaf = root;
    // Starts at 1 because the root is the first level, so 999,999 alarms are added. Keeping the
    // leaf at hand avoids walking down the tree for each addition.
    for (int i = 1; i < depth; ++i) {
        skedcomponent c = skedcomponent_new(SKED_VALARM_COMPONENT);
        skedcomponent_add_component(leaf, c);
        leaf = c;
    }
    skedcomponent_add_property(leaf, error_property("deep"));
    skedcomponent_add_property(leaf, skedproperty_new_uid("u"));
    EXPECT_EQ(skedcomponent_count_errors(root), 1);
    skedcomponent_strip_errors(root);
    EXPECT_EQ(skedcomponent_count_errors(root), 0);

    const std::string text = render(root);
    const std::string begin = "BEGIN:VALARM\n", end = "END:VALARM\n";
    // The root's two lines and the UID property take 13 + 11 + 8 = 32 characters, and each alarm
    // takes 13 + 11 = 24. With 999,999 alarms that makes 24,000,008 characters.
    EXPECT_EQ(text.size(), std::string("BEGIN:VEVENT\nEND:VEVENT\nUID\n :u\n").size() +
                               (depth - 1) * (begin.size() + end.size()));
    EXPECT_TRUE(text.starts_with("BEGIN:VEVENT\n" + begin));
    EXPECT_NE(text.find("BEGIN:VALARM\nUID\n :u\nEND:VALARM\nEND:VALARM\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("END:VALARM\nEND:VEVENT\n"));

    skedcomponent copy = skedcomponent_new_clone(root);
    ASSERT_NE(copy, nullptr);
    skedcomponent_free(root);
    // Compared with EXPECT_TRUE so that a mismatch does not print two texts of about 24 MB each,
    // as EXPECT_EQ would.
    EXPECT_TRUE(render(copy) == text);
    skedcomponent_free(copy);
}

// ---- Allocation failure ------------------------------------------------------------------

// Runs `op` with the n-th allocation failing, for n = 1, 2, ... until it succeeds. `op`
// returns true on success and must leave nothing allocated otherwise (the leak checker
// watches).
template <typename Op>
void for_each_failure(Op op) {
    // The count is declared outside the loop so that it can be checked afterwards. An operation
    // with three allocations fails for n = 1, 2 and 3 and succeeds at n = 4, so ending at 1 means
    // that no failure was ever met.
    int n = 1;
    for (;; ++n) {
        sked::alloc_fail_at(n, false);
        bool done = op(n);
        // Lifts a failure that was not reached, so it cannot strike the checks below or whatever
        // the caller does next.
        sked::alloc_fail_at(0, false);
        if (done) break;
        ASSERT_LT(n, 500) << "never succeeds";
    }
    EXPECT_GT(n, 1) << "no allocation was made to fail";
}

// A small tree with something of each sort to allocate and copy: an extension name, properties, a
// parameter, a nested child and a sibling. Its calls are not checked for null, so it must be built
// while no failure is armed. The caller frees the root.
skedcomponent sample_tree() {
    skedcomponent root = skedcomponent_new_from_string("X-HOLDER");
    skedcomponent_add_property(root, skedproperty_new_version("2.0"));
    skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedcomponent_add_property(event, skedproperty_vanew_dtstart(skedtimetype_from_timet(0, 0),
                                                                 skedparameter_new_tzid("Z"), (void *)nullptr));
    skedcomponent_add_component(event, skedcomponent_new(SKED_VALARM_COMPONENT));
    skedcomponent_add_component(root, event);
    skedcomponent_add_component(root, skedcomponent_new(SKED_VTODO_COMPONENT));
    return root;
}

TEST(ComponentAlloc, CopyFailsCleanlyAtEveryAllocation) {
    skedcomponent tree = sample_tree();
    const std::string text = render(tree);
    for_each_failure([&](int) {
        // Both error values are cleared in each round, so what is checked after a null result was
        // set by this copy and not left over from the round before.
        errno = 0;
        skederror_clear_errno();
        skedcomponent copy = skedcomponent_new_clone(tree);
        if (copy == nullptr) {
            EXPECT_EQ(errno, ENOMEM);
            EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
            return false;
        }
        // In the successful round the failure is still armed for an allocation the copy did not
        // reach. Without this reset the rendering below could run into it.
        sked::alloc_fail_at(0, false);
        EXPECT_EQ(render(copy), text);
        skedcomponent_free(copy);
        return true;
    });
    skedcomponent_free(tree);
}

TEST(ComponentAlloc, CreationRenderingAndLinkingFailCleanly) {
    for_each_failure([](int) {
        errno = 0;
        skedcomponent c = skedcomponent_new_from_string("X-ONE");
        if (c == nullptr) {
            EXPECT_EQ(errno, ENOMEM);
            EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
            return false;
        }
        skedcomponent_free(c);
        return true;
    });

    // The variadic constructor hands its arguments back detached when it fails.
    for_each_failure([](int n) {
        // The helper has already armed the failure, which would hit the making of the arguments.
        // It is lifted while they are built and armed again at n, so that only the constructor's
        // own allocations are counted.
        sked::alloc_fail_at(0, false);
        skedproperty prop = skedproperty_new_summary("s");
        skedcomponent child = skedcomponent_new(SKED_VALARM_COMPONENT);
        sked::alloc_fail_at(n, false);
        skedcomponent c = skedcomponent_vanew(SKED_VEVENT_COMPONENT, prop, child, (void *)nullptr);
        sked::alloc_fail_at(0, false);
        if (c == nullptr) {
            EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
            EXPECT_EQ(skedproperty_get_parent(prop), nullptr);
            EXPECT_EQ(skedcomponent_get_parent(child), nullptr);
            // After a failed construction the caller still owns both arguments and has to free
            // them. After a successful one they belong to the new component and go with it.
            skedproperty_free(prop);
            skedcomponent_free(child);
            return false;
        }
        skedcomponent_free(c);
        return true;
    });

    // Linking a property allocates nothing (the list lives in the component's record): it
    // succeeds while every allocation fails.
    skedcomponent holder = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedproperty prop = skedproperty_new_summary("s");
    sked::alloc_fail_at(1, true);
    skedcomponent_add_property(holder, prop);
    sked::alloc_fail_at(0, false);
    EXPECT_EQ(skedproperty_get_parent(prop), holder);
    EXPECT_EQ(skedcomponent_count_properties(holder, SKED_ANY_PROPERTY), 1);
    skedcomponent_free(holder);

    skedcomponent tree = sample_tree();
    const std::string text = render(tree);
    for_each_failure([&](int) {
        const char *out = skedcomponent_as_sked_string(tree);
        // The same tree serves every round, so a failed rendering must leave it unchanged; the
        // text of the round that succeeds is compared with the one taken before any failure.
        if (out == nullptr) return false;
        sked::alloc_fail_at(0, false);
        EXPECT_EQ(std::string(out), text);
        return true;
    });
    skedcomponent_free(tree);
}

}  // namespace
