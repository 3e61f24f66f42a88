// The use-case program: builds a sample meeting request, prints its first required attendee
// and the calendar as iCalendar text. Takes no arguments.
#include <cstdio>

#include "usecases.h"

int main(int, char **) {
    skedcomponent calendar = create_new_component();
    // The variadic road builds the same calendar; it is only exercised here.
    skedcomponent same_calendar = create_new_component_with_va_args();
    if (calendar == nullptr) {
        std::fprintf(stderr, "usecases: out of memory\n");
        return 1;
    }
    skedcomponent event = skedcomponent_get_first_component(calendar, SKED_VEVENT_COMPONENT);
    char **required = get_required_attendees(event);
    std::printf("Attendees: %s\n", required[0] != nullptr ? required[0] : "");
    const char *text = skedcomponent_as_sked_string(calendar);
    std::printf("%s\n", text != nullptr ? text : "");
    // Released so that a leak-checking build of the program exits cleanly.
    if (same_calendar != nullptr) skedcomponent_free(same_calendar);
    skedcomponent_free(calendar);
    return 0;
}
