// Prints each event of a calendar file (or standard input); what an event lacks is left out.
#include <iostream>
#include <sked.hpp>

int main(int argc, char **argv) {
    sked::Component cal = argc > 1 ? sked::parse_file(argv[1]) : sked::parse(std::cin);
    if (!cal) return std::cerr << "no calendar\n", 1;
    // Empty text counts as absent, so a property that is present with an empty value prints no
    // line either.
    auto show = [](const char *k, std::string_view v) { if (!v.empty()) std::cout << "  " << k << ": " << v << '\n'; };
    for (sked::ComponentRef ev : cal.components(SKED_VEVENT_COMPONENT)) {
        std::cout << (ev.summary().empty() ? "(no summary)" : ev.summary()) << '\n';
        show("start", ev.property(SKED_DTSTART_PROPERTY).value_string());
        // The lookups are chained with no test between them: an event without DTSTART or TZID has
        // to end in an empty string, which show drops.
        show("zone", ev.property(SKED_DTSTART_PROPERTY).param(SKED_TZID_PARAMETER).tzid());
        show("end", ev.property(SKED_DTEND_PROPERTY).value_string());
        show("duration", ev.property(SKED_DURATION_PROPERTY).value_string());
        show("location", ev.location());
        show("repeats", ev.property(SKED_RRULE_PROPERTY).value_string());
    }
}
