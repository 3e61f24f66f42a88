/* Prints each event of a calendar file (or standard input); what an event lacks is left out. */
#include <stdio.h>
#include <sked.h>

/* A null text prints no line, so callers pass lookups straight in without testing them. */
static void show(const char *label, const char *text) {
    if (text) printf("  %s: %s\n", label, text);
}

int main(int argc, char **argv) {
    FILE *f = argc > 1 ? fopen(argv[1], "rb") : stdin;
    skedcomponent cal = skedparser_parse_file(f);
    /* Standard input stays open, as this program did not open it; f is null when fopen failed. */
    if (f && f != stdin) fclose(f);
    if (!cal) return fprintf(stderr, "no calendar\n"), 1;
    for (skedcomponent ev = skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT); ev;
         ev = skedcomponent_get_next_component(cal, SKED_VEVENT_COMPONENT)) {
        const char *summary = skedcomponent_get_summary(ev);
        skedproperty start = skedcomponent_get_property(ev, SKED_DTSTART_PROPERTY);
        skedparameter zone = skedproperty_get_parameter(start, SKED_TZID_PARAMETER);
        printf("%s\n", summary ? summary : "(no summary)");
        show("start", skedcomponent_get_value_text(ev, SKED_DTSTART_PROPERTY));
        /* The time zone is a parameter on DTSTART, not a property of the event, so a start without
           TZID gives no line. */
        show("zone", zone ? skedparameter_get_tzid(zone) : NULL);
        show("end", skedcomponent_get_value_text(ev, SKED_DTEND_PROPERTY));
        /* RFC 5545 lets an event carry DTEND or DURATION but not both, so a valid event prints at
           most one of the two. */
        show("duration", skedcomponent_get_value_text(ev, SKED_DURATION_PROPERTY));
        show("location", skedcomponent_get_location(ev));
        show("repeats", skedcomponent_get_value_text(ev, SKED_RRULE_PROPERTY));
    }
    skedcomponent_free(cal);
    return 0;
}
