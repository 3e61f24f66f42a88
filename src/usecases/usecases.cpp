// The use-case program's exercises: the sample meeting request built two ways, the search
// for its required attendees, an update of their participation status, small exercises of
// properties, values and parameters, and a parse of a fixed calendar text.
#include "usecases.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The program's own assertions, kept in every build.
#define USECASES_ASSERT(cond)                                                              \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", __FILE__, __LINE__, \
                         __func__, #cond);                                                 \
            std::fflush(stderr);                                                           \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

char *attendees[usecases_max_attendees];

namespace {

constexpr const char *kProductId = "-//Brightwater Labs//NONSGML Tidepool Planner//EN";
constexpr const char *kUid = "review-0042.example.com";
constexpr const char *kOrganizer = "planner@example.com";
constexpr const char *kAttendee = "review-team@example.com";

}  // namespace

skedcomponent create_new_component_at(std::time_t clock) {
    skedtimetype now = skedtimetype_from_timet(clock, 0);

    skedcomponent calendar = skedcomponent_new(SKED_VCALENDAR_COMPONENT);
    skedcomponent_add_property(calendar, skedproperty_new_version("2.0"));
    skedcomponent_add_property(calendar, skedproperty_new_prodid(kProductId));

    skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedcomponent_add_property(event, skedproperty_new_dtstamp(now));
    skedcomponent_add_property(event, skedproperty_new_uid(kUid));

    skedproperty property = skedproperty_new_organizer(kOrganizer);
    skedproperty_add_parameter(property, skedparameter_new_role(SKED_ROLE_CHAIR));
    skedcomponent_add_property(event, property);

    property = skedproperty_new_attendee(kAttendee);
    skedproperty_add_parameter(property, skedparameter_new_role(SKED_ROLE_REQPARTICIPANT));
    skedproperty_add_parameter(property, skedparameter_new_rsvp(1));
    skedproperty_add_parameter(property, skedparameter_new_cutype(SKED_CUTYPE_GROUP));
    skedcomponent_add_property(event, property);

    skedcomponent_add_property(event, skedproperty_new_description("Project XYZ Review Meeting"));
    skedcomponent_add_property(event, skedproperty_new_categories("MEETING"));
    skedcomponent_add_property(event, skedproperty_new_class("PUBLIC"));
    skedcomponent_add_property(event, skedproperty_new_created(now));
    skedcomponent_add_property(event, skedproperty_new_summary("XYZ Project Review"));

    property = skedproperty_new_dtstart(now);
    skedproperty_add_parameter(property, skedparameter_new_tzid("US-Eastern"));
    skedcomponent_add_property(event, property);

    property = skedproperty_new_dtend(now);
    skedproperty_add_parameter(property, skedparameter_new_tzid("US-Eastern"));
    skedcomponent_add_property(event, property);

    skedcomponent_add_property(event, skedproperty_new_location("1CP Conference Room 4350"));

    skedcomponent_add_component(calendar, event);
    return calendar;
}

skedcomponent create_new_component(void) { return create_new_component_at(std::time(nullptr)); }

skedcomponent create_new_component_with_va_args_at(std::time_t clock) {
    skedtimetype now = skedtimetype_from_timet(clock, 0);
    void *end = nullptr;  // ends every argument list

    skedcomponent event = skedcomponent_vanew(
        SKED_VEVENT_COMPONENT,
        skedproperty_new_dtstamp(now),
        skedproperty_new_uid(kUid),
        skedproperty_vanew_organizer(kOrganizer, skedparameter_new_role(SKED_ROLE_CHAIR), end),
        skedproperty_vanew_attendee(kAttendee,
                                    skedparameter_new_role(SKED_ROLE_REQPARTICIPANT),
                                    skedparameter_new_rsvp(1),
                                    skedparameter_new_cutype(SKED_CUTYPE_GROUP), end),
        skedproperty_new_description("Project XYZ Review Meeting"),
        skedproperty_new_categories("MEETING"),
        skedproperty_new_class("PUBLIC"),
        skedproperty_new_created(now),
        skedproperty_new_summary("XYZ Project Review"),
        skedproperty_vanew_dtstart(now, skedparameter_new_tzid("US-Eastern"), end),
        skedproperty_vanew_dtend(now, skedparameter_new_tzid("US-Eastern"), end),
        skedproperty_new_location("1CP Conference Room 4350"),
        end);

    return skedcomponent_vanew(SKED_VCALENDAR_COMPONENT,
                               skedproperty_new_version("2.0"),
                               skedproperty_new_prodid(kProductId),
                               event,
                               end);
}

skedcomponent create_new_component_with_va_args(void) {
    return create_new_component_with_va_args_at(std::time(nullptr));
}

namespace {

// The first parameter of `kind` of `property`, or null. The parameter cursor of a property
// does not filter by kind, so the kind is compared here.
skedparameter find_parameter(skedproperty property, skedparameter_kind kind) {
    for (skedparameter p = skedproperty_get_first_parameter(property, kind); p != nullptr;
         p = skedproperty_get_next_parameter(property, kind)) {
        if (skedparameter_isa(p) == kind) return p;
    }
    return nullptr;
}

}  // namespace

char **get_required_attendees(skedcomponent event) {
    USECASES_ASSERT(event != 0);
    USECASES_ASSERT(skedcomponent_isa(event) == SKED_VEVENT_COMPONENT);
    int next = 0;
    for (skedproperty attendee = skedcomponent_get_first_property(event, SKED_ATTENDEE_PROPERTY);
         attendee != nullptr;
         attendee = skedcomponent_get_next_property(event, SKED_ATTENDEE_PROPERTY)) {
        // The attendee's ROLE parameter decides; without one the attendee has the default
        // role of RFC 2445, REQ-PARTICIPANT.
        skedparameter role = find_parameter(attendee, SKED_ROLE_PARAMETER);
        if (role != nullptr && skedparameter_get_role(role) != SKED_ROLE_REQPARTICIPANT) continue;
        // The array has room for a fixed number of attendees; further ones are not stored.
        if (next == usecases_max_attendees) break;
        // The array owns its copies: a copy left from an earlier call is released first.
        std::free(attendees[next]);
        attendees[next++] = strdup(skedproperty_get_attendee(attendee));
    }
    return attendees;
}

void update_attendees(skedcomponent event) {
    USECASES_ASSERT(event != 0);
    USECASES_ASSERT(skedcomponent_isa(event) == SKED_VEVENT_COMPONENT);
    for (skedproperty attendee = skedcomponent_get_first_property(event, SKED_ATTENDEE_PROPERTY);
         attendee != nullptr;
         attendee = skedcomponent_get_next_property(event, SKED_ATTENDEE_PROPERTY)) {
        // The attendee's own PARTSTAT parameter is judged, wherever it stands in the list,
        // so that the parameter removed below is the one that is freed.
        skedparameter partstat = find_parameter(attendee, SKED_PARTSTAT_PARAMETER);
        if (partstat == nullptr) {
            skedproperty_add_parameter(attendee, skedparameter_new_partstat(SKED_PARTSTAT_TENTATIVE));
        } else if (skedparameter_get_partstat(partstat) == SKED_PARTSTAT_NEEDSACTION) {
            skedproperty_remove_parameter(attendee, SKED_PARTSTAT_PARAMETER);
            skedparameter_free(partstat);
            skedproperty_add_parameter(attendee, skedparameter_new_partstat(SKED_PARTSTAT_TENTATIVE));
        }
    }
}

void test_properties(void) {
    skedparameter cn1 = skedparameter_new_cn("A Common Name 1");
    skedparameter cn2 = skedparameter_new_cn("A Common Name 2");
    skedparameter cn3 = skedparameter_new_cn("A Common Name 3");
    skedparameter cn4 = skedparameter_new_cn("A Common Name 4");
    void *end = nullptr;
    skedproperty property = skedproperty_vanew_comment("Another Comment", cn1, cn2, cn3, cn4, end);

    for (skedparameter p = skedproperty_get_first_parameter(property, SKED_NO_PARAMETER); p != nullptr;
         p = skedproperty_get_next_parameter(property, SKED_NO_PARAMETER))
        std::printf("Prop parameter: %s\n", skedparameter_get_cn(p));
    std::printf("Prop value: %s\n", skedproperty_get_comment(property));
    std::printf("As SKED string:\n %s\n", skedproperty_as_sked_string(property));

    skedproperty copy = skedproperty_new_clone(property);
    std::printf("Value: %s", skedvalue_as_sked_string(skedproperty_get_value(copy)));
    skedproperty_free(copy);
    skedproperty_free(property);
}

void test_values(void) {
    skedvalue value = skedvalue_new_caladdress("cap://calendar.example.com/room1");
    std::printf("caladdress 1: %s\n", skedvalue_get_caladdress(value));
    skedvalue_set_caladdress(value, "cap://calendar.example.com/room2");
    std::printf("caladdress 2: %s\n", skedvalue_get_caladdress(value));
    std::printf("String: %s\n", skedvalue_as_sked_string(value));
    skedvalue copy = skedvalue_new_clone(value);
    std::printf("Clone: %s\n", skedvalue_as_sked_string(copy));
    skedvalue_free(value);
    skedvalue_free(copy);
}

void test_parameters(void) {
    skedparameter parameter = skedparameter_new_cn("A Common Name");
    std::printf("Common Name: %s\n", skedparameter_get_cn(parameter));
    std::printf("As String: %s\n", skedparameter_as_sked_string(parameter));
    skedparameter_free(parameter);
}

// The sample calendar in iCalendar form: the same meeting as the built sample, with fixed
// times, "MAILTO:" addresses and the ATTENDEE parameters in another order.
const char *const str =
    "BEGIN:VCALENDAR\n"
    "PRODID:\"-//Brightwater Labs//NONSGML Tidepool Planner//EN\"\n"
    "VERSION:2.0\n"
    "BEGIN:VEVENT\n"
    "DTSTAMP:19980309T231000Z\n"
    "UID:review-0042.example.com\n"
    "ORGANIZER;ROLE=CHAIR:MAILTO:planner@example.com\n"
    "ATTENDEE;RSVP=TRUE;ROLE=REQ-PARTICIPANT;CUTYPE=GROUP:MAILTO:review-team@example.com\n"
    "DESCRIPTION:Project XYZ Review Meeting\n"
    "CATEGORIES:MEETING\n"
    "CREATED:19980309T130000Z\n"
    "SUMMARY:XYZ Project Review\n"
    "DTSTART;TZID=US-Eastern:19980312T083000\n"
    "DTEND;TZID=US-Eastern:19980312T093000\n"
    "END:VEVENT\n"
    "END:VCALENDAR";

int test_parser(void) {
    skedcomponent calendar = skedparser_parse_string(str);
    const char *text = calendar != nullptr ? skedcomponent_as_sked_string(calendar) : nullptr;
    std::printf("%s\n", text != nullptr ? text : "");
    if (calendar != nullptr) skedcomponent_free(calendar);
    skedmemory_free_ring();
    return 1;
}
