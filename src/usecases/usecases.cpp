// The use-case program's exercises: the sample meeting request built two ways, the search
// for its required attendees, an update of their participation status, small exercises of
// properties, values and parameters, and a parse of a fixed calendar text.
#include "usecases.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

namespace {

// The builders below check every step, so that a heap that runs out leaves nothing behind:
// on any failure they release what they made and return null.

// Adds `property` to `holder`; false (and the property released) when it is missing or
// could not be linked.
bool attach(skedcomponent holder, skedproperty property) {
    if (property == nullptr) return false;
    skedcomponent_add_property(holder, property);
    if (skedproperty_get_parent(property) == holder) return true;
    skedproperty_free(property);
    return false;
}

// `property` with `parameters` added in order, or null (everything released) when one of
// them is missing or could not be linked.
skedproperty with_parameters(skedproperty property, std::initializer_list<skedparameter> parameters) {
    bool ok = property != nullptr;
    for (skedparameter parameter : parameters) {
        if (!ok || parameter == nullptr) {
            if (parameter != nullptr) skedparameter_free(parameter);
            ok = false;
            continue;
        }
        int before = skedproperty_count_parameters(property);
        skedproperty_add_parameter(property, parameter);  // released by the property on failure
        ok = skedproperty_count_parameters(property) == before + 1;
    }
    if (ok) return property;
    if (property != nullptr) skedproperty_free(property);
    return nullptr;
}

}  // namespace

skedcomponent create_new_component_at(std::time_t clock) {
    skedtimetype now = skedtimetype_from_timet(clock, 0);

    skedcomponent calendar = skedcomponent_new(SKED_VCALENDAR_COMPONENT);
    if (calendar == nullptr) return nullptr;
    skedcomponent event = nullptr;
    bool ok =
        attach(calendar, skedproperty_new_version("2.0")) &&
        attach(calendar, skedproperty_new_prodid(kProductId)) &&
        (event = skedcomponent_new(SKED_VEVENT_COMPONENT)) != nullptr &&
        attach(event, skedproperty_new_dtstamp(now)) &&
        attach(event, skedproperty_new_uid(kUid)) &&
        attach(event, with_parameters(skedproperty_new_organizer(kOrganizer),
                                      {skedparameter_new_role(SKED_ROLE_CHAIR)})) &&
        attach(event, with_parameters(skedproperty_new_attendee(kAttendee),
                                      {skedparameter_new_role(SKED_ROLE_REQPARTICIPANT),
                                       skedparameter_new_rsvp(1),
                                       skedparameter_new_cutype(SKED_CUTYPE_GROUP)})) &&
        attach(event, skedproperty_new_description("Project XYZ Review Meeting")) &&
        attach(event, skedproperty_new_categories("MEETING")) &&
        attach(event, skedproperty_new_class("PUBLIC")) &&
        attach(event, skedproperty_new_created(now)) &&
        attach(event, skedproperty_new_summary("XYZ Project Review")) &&
        attach(event, with_parameters(skedproperty_new_dtstart(now),
                                      {skedparameter_new_tzid("US-Eastern")})) &&
        attach(event, with_parameters(skedproperty_new_dtend(now),
                                      {skedparameter_new_tzid("US-Eastern")})) &&
        attach(event, skedproperty_new_location("1CP Conference Room 4350"));
    if (ok) {
        skedcomponent_add_component(calendar, event);
        ok = skedcomponent_get_parent(event) == calendar;
    }
    if (!ok) {
        if (event != nullptr && skedcomponent_get_parent(event) == nullptr) skedcomponent_free(event);
        skedcomponent_free(calendar);
        return nullptr;
    }
    return calendar;
}

skedcomponent create_new_component(void) { return create_new_component_at(std::time(nullptr)); }

namespace {

template <std::size_t N>
void free_all(skedproperty (&properties)[N]) {
    for (skedproperty p : properties)
        if (p != nullptr) skedproperty_free(p);
}

}  // namespace

skedcomponent create_new_component_with_va_args_at(std::time_t clock) {
    skedtimetype now = skedtimetype_from_timet(clock, 0);
    void *end = nullptr;  // ends every argument list

    // A missing parameter would end a variadic list early, so all are made and checked
    // before any list is passed.
    skedparameter parameters[] = {
        skedparameter_new_role(SKED_ROLE_CHAIR),
        skedparameter_new_role(SKED_ROLE_REQPARTICIPANT),
        skedparameter_new_rsvp(1),
        skedparameter_new_cutype(SKED_CUTYPE_GROUP),
        skedparameter_new_tzid("US-Eastern"),
        skedparameter_new_tzid("US-Eastern"),
    };
    bool ok = true;
    for (skedparameter p : parameters) ok = ok && p != nullptr;
    if (!ok) {
        for (skedparameter p : parameters)
            if (p != nullptr) skedparameter_free(p);
        return nullptr;
    }

    skedproperty event_properties[] = {
        skedproperty_new_dtstamp(now),
        skedproperty_new_uid(kUid),
        skedproperty_vanew_organizer(kOrganizer, parameters[0], end),
        skedproperty_vanew_attendee(kAttendee, parameters[1], parameters[2], parameters[3], end),
        skedproperty_new_description("Project XYZ Review Meeting"),
        skedproperty_new_categories("MEETING"),
        skedproperty_new_class("PUBLIC"),
        skedproperty_new_created(now),
        skedproperty_new_summary("XYZ Project Review"),
        skedproperty_vanew_dtstart(now, parameters[4], end),
        skedproperty_vanew_dtend(now, parameters[5], end),
        skedproperty_new_location("1CP Conference Room 4350"),
    };
    // A variadic constructor that fails leaves the parameters of its list to the caller.
    const std::initializer_list<int> parameters_of[] = {{}, {}, {0}, {1, 2, 3}, {}, {}, {}, {}, {}, {4}, {5}, {}};
    for (int i = 0; i < 12; ++i) {
        if (event_properties[i] != nullptr) continue;
        ok = false;
        for (int k : parameters_of[i]) skedparameter_free(parameters[k]);
    }
    if (!ok) {
        free_all(event_properties);
        return nullptr;
    }

    skedproperty *p = event_properties;
    skedcomponent event = skedcomponent_vanew(SKED_VEVENT_COMPONENT, p[0], p[1], p[2], p[3], p[4], p[5],
                                              p[6], p[7], p[8], p[9], p[10], p[11], end);
    if (event == nullptr) {
        free_all(event_properties);  // handed back detached
        return nullptr;
    }

    skedproperty calendar_properties[] = {skedproperty_new_version("2.0"), skedproperty_new_prodid(kProductId)};
    skedcomponent calendar = nullptr;
    if (calendar_properties[0] != nullptr && calendar_properties[1] != nullptr)
        calendar = skedcomponent_vanew(SKED_VCALENDAR_COMPONENT, calendar_properties[0],
                                       calendar_properties[1], event, end);
    if (calendar == nullptr) {
        free_all(calendar_properties);
        skedcomponent_free(event);
        return nullptr;
    }
    return calendar;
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
    // Nothing else refers to the parameter, so it is released rather than leaked.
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
