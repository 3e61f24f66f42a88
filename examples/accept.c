/* Accepts an invitation for one attendee: METHOD:REPLY, that attendee's PARTSTAT=ACCEPTED,
 * and the event's DESCRIPTION dropped. Usage: accept FILE ADDRESS (as in the ATTENDEE line). */
#include <stdio.h>
#include <string.h>
#include <sked.h>

/* Exits with 2 for missing arguments, 1 when there is no event to answer or no text could be
   rendered, and 0 once the reply is written. */
int main(int argc, char **argv) {
    if (argc < 3) return fprintf(stderr, "usage: accept FILE ADDRESS\n"), 2;
    FILE *f = fopen(argv[1], "rb");
    skedcomponent cal = skedparser_parse_file(f);
    if (f) fclose(f);
    skedcomponent event = cal ? skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT) : NULL;
    if (!event) { fprintf(stderr, "%s: no event\n", argv[1]); if (cal) skedcomponent_free(cal); return 1; }
    skedcomponent_set_method(cal, SKED_METHOD_REPLY);
    for (skedproperty att = skedcomponent_get_first_property(event, SKED_ATTENDEE_PROPERTY); att;
         att = skedcomponent_get_next_property(event, SKED_ATTENDEE_PROPERTY)) {
        const char *address = skedproperty_get_attendee(att);
        /* The match is exact, case included, so MAILTO: in the argument does not match mailto: in
           the file. The loop goes on after a match, so an attendee listed twice is marked twice. */
        if (address && strcmp(address, argv[2]) == 0)
            skedproperty_set_parameter(att, skedparameter_new_partstat(SKED_PARTSTAT_ACCEPTED));
    }
    skedproperty description = skedcomponent_get_property(event, SKED_DESCRIPTION_PROPERTY);
    /* Removing only detaches the property, so it is freed separately, once the event no longer
       links to it. */
    if (description) skedcomponent_remove_property(event, description), skedproperty_free(description);
    const char *text = skedcomponent_as_sked_string_with(cal, SKED_RENDER_RFC5545);
    if (text) fputs(text, stdout);
    skedcomponent_free(cal);
    return text ? 0 : 1;
}
