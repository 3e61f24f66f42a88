#include <stdio.h>
#include <sked.h>

int main(void) {
    skedcomponent cal = skedparser_parse_string("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Team lunch\n"
                                                "DTSTART:20240105T120000Z\nEND:VEVENT\nEND:VCALENDAR\n");
    if (cal == NULL) return 1; /* no complete component in the text, or out of memory */

    /* Each lookup gives null when there is nothing to find; check before passing it on. */
    skedcomponent event = skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT);
    skedproperty summary = event ? skedcomponent_get_first_property(event, SKED_SUMMARY_PROPERTY) : NULL;
    const char *text = summary ? skedproperty_get_summary(summary) : NULL;
    printf("%s\n", text ? text : "(no summary)");

    /* The layout calendar clients write; null only when memory runs out. */
    const char *ics = skedcomponent_as_sked_string_with(cal, SKED_RENDER_RFC5545);
    if (ics != NULL) fputs(ics, stdout);
    printf("%d errors\n", skedcomponent_count_errors(cal));
    skedcomponent_free(cal);
    return 0;
}
