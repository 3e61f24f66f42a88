// The use-case program's exercises of the library, callable from its tests.
#ifndef USECASES_H
#define USECASES_H

#include <ctime>

#include "sked.h"

// Number of entries of `attendees`.
inline constexpr int usecases_max_attendees = 10;

// Copies of the required attendees' addresses found by the last get_required_attendees
// call, from the first entry on; owned by the program and never released.
extern char *attendees[usecases_max_attendees];

// The sample meeting request: a VCALENDAR with VERSION and PRODID and one VEVENT child of
// twelve properties, built through the add operations / the variadic constructors. The
// plain forms read the clock; the _at forms take the clock reading, so that both builders
// can be compared on the same one.
skedcomponent create_new_component(void);
skedcomponent create_new_component_at(std::time_t now);
skedcomponent create_new_component_with_va_args(void);
skedcomponent create_new_component_with_va_args_at(std::time_t now);

// Stores copies of the addresses of the event's required attendees in `attendees` (at most
// usecases_max_attendees of them, in the order of the ATTENDEE properties) and returns it.
// `event` must be a VEVENT (the program stops otherwise).
char **get_required_attendees(skedcomponent event);

// Sets the participation status of each attendee of `event` that has none, or that still
// needs action, to TENTATIVE. `event` must be a VEVENT (the program stops otherwise).
void update_attendees(skedcomponent event);

// Exercises of properties, values and parameters; each prints what it did.
void test_properties(void);
void test_values(void);
void test_parameters(void);

// The sample calendar text that test_parser parses: sixteen lines, no newline after the last.
extern const char *const str;

// Parses the sample calendar text, prints the tree, frees it and releases the scratch ring.
// Returns 1.
int test_parser(void);

#endif
