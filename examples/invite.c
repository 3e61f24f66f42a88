/* Builds and prints an invitation: an organizer, three attendees asked to reply, an alarm. */
#include <stdio.h>
#include <sked.h>

/* The typed null ends the variable argument list; a plain 0 would be passed as an int, which may
   be narrower than a pointer. */
static skedproperty guest(const char *who, skedparameter_role role) {
    return skedproperty_vanew_attendee(who, skedparameter_new_role(role),
        skedparameter_new_partstat(SKED_PARTSTAT_NEEDSACTION), skedparameter_new_rsvp(1), (void *)0);
}

int main(void) {
    /* The tree is built inside out, since arguments are evaluated before the call that takes them,
       and each vanew list ends with its own null. Times are positional: year, month, day, hour,
       minute, second, UTC flag, date flag. The trigger is a negative 15 minutes, so with a 09:00
       start the alarm falls at 08:45. */
    skedcomponent cal = skedcomponent_vanew(SKED_VCALENDAR_COMPONENT, skedproperty_new_version("2.0"),
        skedproperty_new_prodid("-//example//invite//EN"), skedproperty_new_method(SKED_METHOD_REQUEST),
        skedcomponent_vanew(SKED_VEVENT_COMPONENT, skedproperty_new_uid("planning-2024-03@example.com"),
            skedproperty_new_dtstamp((skedtimetype){2024, 2, 1, 8, 0, 0, 1, 0}),
            skedproperty_new_dtstart((skedtimetype){2024, 3, 1, 9, 0, 0, 1, 0}),
            skedproperty_new_summary("Planning"),
            skedproperty_vanew_organizer("mailto:olga@example.com", skedparameter_new_cn("Olga"), (void *)0),
            guest("mailto:ann@example.com", SKED_ROLE_CHAIR), guest("mailto:bob@example.com", SKED_ROLE_REQPARTICIPANT),
            guest("mailto:cy@example.com", SKED_ROLE_OPTPARTICIPANT),
            skedcomponent_vanew(SKED_VALARM_COMPONENT, skedproperty_new_action("DISPLAY"),
                skedproperty_new_description("Planning"),
                skedproperty_new_trigger((skedtriggertype){.duration = {.minutes = 15, .is_neg = 1}}), (void *)0),
            (void *)0), (void *)0);
    const char *text = cal ? skedcomponent_as_sked_string_with(cal, SKED_RENDER_RFC5545) : NULL;
    if (text) fputs(text, stdout);
    if (cal) skedcomponent_free(cal);
    /* Here text is only tested for null, not read, because the calendar it was rendered from has
       been freed. */
    return text ? 0 : 1;
}
