#include <stdio.h>
#include <sked.h>

int main(void) {
    skedcomponent cal = skedparser_parse_string("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Team lunch\n"
                                                "DTSTART:20240105T120000Z\nEND:VEVENT\nEND:VCALENDAR\n");
    skedcomponent event = skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT);
    printf("%s\n", skedproperty_get_summary(skedcomponent_get_first_property(event, SKED_SUMMARY_PROPERTY)));
    printf("%s%d errors\n", skedcomponent_as_sked_string(cal), skedcomponent_count_errors(cal));
    skedcomponent_free(cal);
    return 0;
}
