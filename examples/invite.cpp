// Builds and prints an invitation: an organizer, three attendees asked to reply, an alarm.
#include <iostream>
#include <sked.hpp>

int main() {
    using sked::Component, sked::Parameter, sked::Property;
    // Each guest starts as NEEDS-ACTION with a reply requested; only the address and the role
    // vary.
    auto guest = [](const char *who, skedparameter_role role) { return Property::attendee(who).with(
        Parameter::role(role), Parameter::partstat(SKED_PARTSTAT_NEEDSACTION), Parameter::rsvp(1)); };
    // The whole calendar is one expression, so its temporaries live until the output has been
    // written. The duration fields are positional here: the fourth is the 15 minutes and the last
    // the minus sign, which puts the alarm 15 minutes before the 09:00 start.
    std::cout << Component(SKED_VCALENDAR_COMPONENT).with(Property::version("2.0"),
        Property::prodid("-//example//invite//EN"), Property::method(SKED_METHOD_REQUEST),
        Component(SKED_VEVENT_COMPONENT).with(Property::uid("planning-2024-03@example.com"),
            Property::dtstamp({2024, 2, 1, 8, 0, 0, 1, 0}), Property::dtstart({2024, 3, 1, 9, 0, 0, 1, 0}),
            Property::summary("Planning"), Property::organizer("mailto:olga@example.com").with(Parameter::cn("Olga")),
            guest("mailto:ann@example.com", SKED_ROLE_CHAIR), guest("mailto:bob@example.com", SKED_ROLE_REQPARTICIPANT),
            guest("mailto:cy@example.com", SKED_ROLE_OPTPARTICIPANT), Component(SKED_VALARM_COMPONENT).with(
                Property::action("DISPLAY"), Property::description("Planning"),
                Property::trigger({.duration = {0, 0, 0, 15, 0, 1}})))).to_string(sked::Layout::rfc5545);
}
