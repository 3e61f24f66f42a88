/*
 * Parses a one-event calendar held in a string literal, prints each summary of each event, then
 * the calendar rendered again and its error count.
 */
#include <iostream>
#include <sked.hpp>

int main() {
    sked::Component cal = sked::parse("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Team lunch\n"
                                      "DTSTART:20240105T120000Z\nEND:VEVENT\nEND:VCALENDAR\n");
    for (sked::ComponentRef event : cal.components(SKED_VEVENT_COMPONENT))
        for (sked::PropertyRef summary : event.properties(SKED_SUMMARY_PROPERTY))
            std::cout << summary.text() << '\n';
    std::cout << cal.to_string() << cal.count_errors() << " errors\n";
}
