// Accepts an invitation for one attendee: METHOD:REPLY, that attendee's PARTSTAT=ACCEPTED,
// and the event's DESCRIPTION dropped. Usage: accept FILE ADDRESS (as in the ATTENDEE line).
#include <iostream>
#include <sked.hpp>

int main(int argc, char **argv) {
    if (argc < 3) return std::cerr << "usage: accept FILE ADDRESS\n", 2;
    sked::Component cal = sked::parse_file(argv[1]);
    sked::ComponentRef event = cal.components(SKED_VEVENT_COMPONENT)[0];
    if (!event) return std::cerr << argv[1] << ": no event\n", 1;
    cal.set_method(SKED_METHOD_REPLY);
    for (sked::PropertyRef attendee : event.properties(SKED_ATTENDEE_PROPERTY))
        if (attendee.attendee() == argv[2]) attendee.set_param(sked::Parameter::partstat(SKED_PARTSTAT_ACCEPTED));
    event.remove(event.property(SKED_DESCRIPTION_PROPERTY));
    std::cout << cal.to_string(sked::Layout::rfc5545);
}
