// Instances of events, to-dos and journal entries in UTC, and the zone resolution of a
// property's time: fixed cases for each behaviour (zones of a calendar, DST, lengths,
// EXDATE and RDATE in other zones, overrides and their ranges, bad input), and a comparison
// with python-dateutil + zoneinfo on generated events.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "sked.h"
#include "sked.hpp"
#include "sked_test.h"

namespace {

// The last argument marks the time as UTC, so text() prints it with a Z. Fields go through as
// given: utc(2021, 2, 30) is used further down as an invalid window bound.
skedtimetype utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return sked_test::date_time(y, mo, d, h, mi, s, 1);
}

// The expected strings rest on three forms: 20210701T120000Z for UTC, 20210701T120000 for a
// floating time and 20210701 for a DATE, so comparing text also checks the kind of time.
std::string text(const skedtimetype &t) { return sked_test::time_text(t); }

// Wraps the body in the calendar header and footer and turns each "\n" into the CRLF that
// iCalendar lines end with. An empty body gives a calendar without components.
std::string calendar(const std::string &body) {
    std::string s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//sked//test//EN\r\n";
    std::size_t at = 0;
    while (at < body.size()) {  // the cases below write one property a line with "\n"
        std::size_t nl = body.find('\n', at);
        // A body without a final newline still gets its last line: nl becomes the size, at moves
        // to size + 1 and the loop ends. With a final newline, at equals the size, so no blank
        // line is added.
        if (nl == std::string::npos) nl = body.size();
        s += body.substr(at, nl - at) + "\r\n";
        at = nl + 1;
    }
    return s + "END:VCALENDAR\r\n";
}

// "start end summary" for every instance in the window, in order.
std::vector<std::string> expand(const std::string &body, skedtimetype from, skedtimetype until,
                                skedtimezone floating = nullptr, int *skipped = nullptr) {
    std::vector<std::string> out;
    skedcomponent cal = skedparser_parse_string(calendar(body).c_str());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a vector. The failure is recorded and the null is handled by hand on the next line.
    EXPECT_NE(cal, nullptr);
    if (cal == nullptr) return out;
    skedinstances it = skedcomponent_instances_new_with_default(cal, from, until, floating);
    EXPECT_NE(it, nullptr);
    skedtimetype s, e;
    skedcomponent src;
    // The null test is needed because the EXPECT above does not stop the function. src points into
    // cal, so its summary has to be read before cal is freed.
    while (it != nullptr && skedinstances_next(it, &s, &e, &src)) {
        skedproperty sum = skedcomponent_get_first_property(src, SKED_SUMMARY_PROPERTY);
        out.push_back(text(s) + " " + text(e) + (sum ? std::string(" ") + skedproperty_get_summary(sum) : ""));
    }
    // Read after the loop, when the walk has been through the whole window, and before the
    // iterator is freed. On a null iterator the caller's value stays untouched.
    if (skipped != nullptr && it != nullptr) *skipped = skedinstances_get_skipped(it);
    skedinstances_free(it);
    skedcomponent_free(cal);
    return out;
}

using Lines = std::vector<std::string>;

// ---- Zones, DST and lengths ---------------------------------------------------------------

TEST(Instances, WallClockStaysPutAcrossDstAndUntilInUtcKeepsTheLastInstance) {
    // A 09:00 New York meeting: 14:00Z in winter, 13:00Z after 11 March 2007. The UTC UNTIL
    // is the last instance's own instant, which a field-by-field comparison with the local
    // 09:00 would lose.
    const Lines got = expand(
        "BEGIN:VEVENT\nUID:a\nSUMMARY:standup\nDTSTART;TZID=America/New_York:20070305T090000\n"
        "DTEND;TZID=America/New_York:20070305T093000\nRRULE:FREQ=WEEKLY;UNTIL=20070319T130000Z\nEND:VEVENT",
        utc(2007, 1, 1), utc(2008, 1, 1));
    EXPECT_EQ(got, (Lines{"20070305T140000Z 20070305T143000Z standup", "20070312T130000Z 20070312T133000Z standup",
                          "20070319T130000Z 20070319T133000Z standup"}));
}

TEST(Instances, TimesInAGapAreReadWithTheOffsetBeforeItAndGivenOnceInOrder) {
    // 02:30 does not occur on 14 March 2021 in New York: it is 07:30Z, the instant of 03:30.
    const Lines got = expand(
        "BEGIN:VEVENT\nUID:h\nSUMMARY:h\nDTSTART;TZID=America/New_York:20210314T003000\n"
        "RRULE:FREQ=MINUTELY;INTERVAL=30;COUNT=10\nEND:VEVENT",
        utc(2021, 3, 1), utc(2021, 4, 1));
    // The rule counts ten local times, 00:30 to 05:00, but only eight instants come back. 02:00
    // and 02:30 are read at UTC-5 as 07:00Z and 07:30Z, which are also 03:00 and 03:30 at UTC-4,
    // so each pair is given once. The duplicates still use up COUNT: the last instance is 05:00
    // local, 09:00Z.
    EXPECT_EQ(got, (Lines{"20210314T053000Z 20210314T053000Z h", "20210314T060000Z 20210314T060000Z h",
                          "20210314T063000Z 20210314T063000Z h", "20210314T070000Z 20210314T070000Z h",
                          "20210314T073000Z 20210314T073000Z h", "20210314T080000Z 20210314T080000Z h",
                          "20210314T083000Z 20210314T083000Z h", "20210314T090000Z 20210314T090000Z h"}));
}

// One start, six ways to state the end. 12:00 on the 27th is 11:00Z at UTC+1 and 12:00 on the 28th
// is 10:00Z at UTC+2, so a span in local time ends an hour earlier in UTC than 24 exact hours.
// P1DT1H mixes both: the nominal day reaches 10:00Z, then one exact hour gives 11:00Z.
TEST(Instances, LengthsFromDtendAndDuration) {
    struct Case {
        const char *end;
        const char *expect;
    };
    // Europe/Berlin moves to summer time on 28 March 2021, so the day from 27 March 12:00
    // to 28 March 12:00 lasts 23 hours.
    const Case cases[] = {
        {"DTEND;TZID=Europe/Berlin:20210328T120000", "20210327T110000Z 20210328T100000Z"},  // wall span
        {"DURATION:P1D", "20210327T110000Z 20210328T100000Z"},                             // nominal day
        {"DURATION:PT24H", "20210327T110000Z 20210328T110000Z"},                           // exact hours
        {"DURATION:P1DT1H", "20210327T110000Z 20210328T110000Z"},
        {"DTEND:20210328T110000Z", "20210327T110000Z 20210328T110000Z"},  // another frame: exact
        {"X-NOTHING:1", "20210327T110000Z 20210327T110000Z"},              // no end: no length
    };
    for (const Case &c : cases) {
        // Names the end property in failure messages, since all cases share the same assertions.
        SCOPED_TRACE(c.end);
        const Lines got = expand(std::string("BEGIN:VEVENT\nUID:x\nDTSTART;TZID=Europe/Berlin:20210327T120000\n") +
                                     c.end + "\nEND:VEVENT",
                                 utc(2021, 1, 1), utc(2022, 1, 1));
        // Must be an ASSERT: got[0] on an empty vector would be undefined. It leaves the whole
        // test, so the cases after a failing one do not run.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.expect);
    }
}

TEST(Instances, ExdateAndRdateInOtherZonesMeetAsInstants) {
    const Lines got = expand(
        "BEGIN:VEVENT\nUID:a\nSUMMARY:s\nDTSTART;TZID=America/New_York:20210104T090000\n"
        "RRULE:FREQ=DAILY;COUNT=5\n"
        "EXDATE:20210105T140000Z\n"                                // 09:00 New York, in UTC
        "EXDATE;TZID=Europe/Berlin:20210106T150000\n"              // the same, in Berlin
        "EXDATE;TZID=Europe/Berlin:20210107T090000\n"              // 03:00 New York: no instance
        "EXDATE:20210108T090000\n"                                 // floating: read in New York
        "RDATE;TZID=Asia/Tokyo:20210112T230000\n"                  // 09:00 New York on the 12th
        "END:VEVENT",
        utc(2021, 1, 1), utc(2021, 2, 1));
    // Of the five daily instances from 4 to 8 January, the 5th, 6th and 8th are excluded, each at
    // 14:00Z. The Berlin EXDATE on the 7th is 08:00Z and matches nothing, so that day stays. RDATE
    // adds 23:00 Tokyo, 14:00Z on the 12th, beyond the end of the rule.
    EXPECT_EQ(got, (Lines{"20210104T140000Z 20210104T140000Z s", "20210107T140000Z 20210107T140000Z s",
                          "20210112T140000Z 20210112T140000Z s"}));
}

TEST(Instances, DateEventsAndExdateDays) {
    const std::string body =
        "BEGIN:VEVENT\nUID:d\nSUMMARY:day\nDTSTART;VALUE=DATE:20210301\nRRULE:FREQ=DAILY;COUNT=4\n"
        "EXDATE;VALUE=DATE:20210302\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:t\nSUMMARY:timed\nDTSTART;TZID=Europe/Paris:20210301T100000\n"
        "RRULE:FREQ=DAILY;COUNT=3\nEXDATE;VALUE=DATE:20210302\nEND:VEVENT";
    // Floating: DATE instances come back as DATEs; a DATE EXDATE removes that day's instance.
    EXPECT_EQ(expand(body, utc(2021, 1, 1), utc(2022, 1, 1)),
              (Lines{"20210301 20210302 day", "20210301T090000Z 20210301T090000Z timed", "20210303 20210304 day",
                     "20210303T090000Z 20210303T090000Z timed", "20210304 20210305 day"}));
    // In a caller's zone they become instants.
    skedtimezone tokyo = skedtimezone_new_builtin("Asia/Tokyo");
    ASSERT_NE(tokyo, nullptr);
    const Lines in_tokyo = expand(body, utc(2021, 1, 1), utc(2022, 1, 1), tokyo);
    ASSERT_FALSE(in_tokyo.empty());
    // Midnight of 1 March in Tokyo, UTC+9, is 15:00Z on 28 February, and the one-day length
    // carries the end to 15:00Z on 1 March.
    EXPECT_EQ(in_tokyo[0], "20210228T150000Z 20210301T150000Z day");
    // The zone belongs to the test and is freed only after expand() has finished with it.
    skedtimezone_free(tokyo);
}

TEST(Instances, XWrTimezoneIsTheZoneOfFloatingTimes) {
    const std::string body =
        "X-WR-TIMEZONE:Europe/Berlin\n"
        "BEGIN:VEVENT\nUID:f\nSUMMARY:float\nDTSTART:20210701T120000\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:z\nSUMMARY:zoned\nDTSTART;TZID=Asia/Tokyo:20210701T120000\nEND:VEVENT";
    // No floating zone is passed, so the calendar's own property supplies it: 12:00 Berlin summer
    // time is 10:00Z. The TZID of the other event takes precedence over it, and 12:00 Tokyo is
    // 03:00Z, which puts the second event of the calendar first in the output.
    EXPECT_EQ(expand(body, utc(2021, 1, 1), utc(2022, 1, 1)),
              (Lines{"20210701T030000Z 20210701T030000Z zoned", "20210701T100000Z 20210701T100000Z float"}));
}

// ---- Overrides ----------------------------------------------------------------------------

const char kDaily[] =
    "BEGIN:VEVENT\nUID:s\nSUMMARY:master\nDTSTART;TZID=Europe/London:20210601T100000\n"
    "DTEND;TZID=Europe/London:20210601T110000\nRRULE:FREQ=DAILY;COUNT=6\nEND:VEVENT\n";

// The master gives 10:00 to 11:00 London summer time on 1 to 6 June 2021, which is 09:00Z to
// 10:00Z. Each case appends components with the same UID to it, relying on the newline at the end
// of kDaily.
TEST(Instances, OverridesReplaceMoveAndCancel) {
    struct Case {
        const char *why;
        const char *overrides;
        skedtimetype from, until;
        Lines expect;
    };
    // In the THISANDFUTURE case the override moves 10:00 to 14:00 and sets a length of 30 minutes.
    // Both carry over to the 4th and 6th, giving 13:00Z to 13:30Z. The 5th has its own override at
    // 08:00 local, 07:00Z, and no end, so its length is zero and not the one inherited from the
    // range.
    const Case cases[] = {
        {"a single override moves one instance and changes its data",
         "BEGIN:VEVENT\nUID:s\nSUMMARY:moved\nRECURRENCE-ID;TZID=Europe/London:20210602T100000\n"
         "DTSTART;TZID=Europe/London:20210602T150000\nDTEND;TZID=Europe/London:20210602T153000\nEND:VEVENT",
         utc(2021, 6, 2), utc(2021, 6, 4),
         {"20210602T140000Z 20210602T143000Z moved", "20210603T090000Z 20210603T100000Z master"}},
        {"a RECURRENCE-ID in UTC names the same instance; cancelled removes it",
         "BEGIN:VEVENT\nUID:s\nSUMMARY:gone\nRECURRENCE-ID:20210603T090000Z\nSTATUS:CANCELLED\n"
         "DTSTART;TZID=Europe/London:20210603T100000\nEND:VEVENT",
         utc(2021, 6, 3), utc(2021, 6, 5), {"20210604T090000Z 20210604T100000Z master"}},
        {"an instance moved into the window from outside it",
         "BEGIN:VEVENT\nUID:s\nSUMMARY:early\nRECURRENCE-ID;TZID=Europe/London:20210606T100000\n"
         "DTSTART;TZID=Europe/London:20210602T180000\nDTEND;TZID=Europe/London:20210602T190000\nEND:VEVENT",
         utc(2021, 6, 2, 12), utc(2021, 6, 3),
         {"20210602T170000Z 20210602T180000Z early"}},
        {"an instance moved out of the window",
         "BEGIN:VEVENT\nUID:s\nSUMMARY:late\nRECURRENCE-ID;TZID=Europe/London:20210602T100000\n"
         "DTSTART;TZID=Europe/London:20210620T100000\nEND:VEVENT",
         utc(2021, 6, 2), utc(2021, 6, 3), {}},
        {"THISANDFUTURE shifts the rest; a later single override still wins",
         "BEGIN:VEVENT\nUID:s\nSUMMARY:afternoon\nRECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/London:20210603T100000\n"
         "DTSTART;TZID=Europe/London:20210603T140000\nDTEND;TZID=Europe/London:20210603T143000\nEND:VEVENT\n"
         "BEGIN:VEVENT\nUID:s\nSUMMARY:one-off\nRECURRENCE-ID;TZID=Europe/London:20210605T100000\n"
         "DTSTART;TZID=Europe/London:20210605T080000\nEND:VEVENT",
         utc(2021, 6, 1), utc(2021, 7, 1),
         {"20210601T090000Z 20210601T100000Z master", "20210602T090000Z 20210602T100000Z master",
          "20210603T130000Z 20210603T133000Z afternoon", "20210604T130000Z 20210604T133000Z afternoon",
          "20210605T070000Z 20210605T070000Z one-off", "20210606T130000Z 20210606T133000Z afternoon"}},
        {"a cancelled THISANDFUTURE ends the series",
         "BEGIN:VEVENT\nUID:s\nRECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/London:20210604T100000\n"
         "STATUS:CANCELLED\nDTSTART;TZID=Europe/London:20210604T100000\nEND:VEVENT",
         utc(2021, 6, 1), utc(2021, 7, 1),
         {"20210601T090000Z 20210601T100000Z master", "20210602T090000Z 20210602T100000Z master",
          "20210603T090000Z 20210603T100000Z master"}},
        {"a RECURRENCE-ID that names no instance is shown as it stands",
         "BEGIN:VEVENT\nUID:s\nSUMMARY:stray\nRECURRENCE-ID;TZID=Europe/London:20210602T113000\n"
         "DTSTART;TZID=Europe/London:20210602T113000\nEND:VEVENT",
         utc(2021, 6, 2), utc(2021, 6, 3),
         {"20210602T090000Z 20210602T100000Z master", "20210602T103000Z 20210602T103000Z stray"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(expand(std::string(kDaily) + c.overrides, c.from, c.until), c.expect);
    }
}

// Iterating one component instead of the calendar still applies overrides found beside it under
// the same UID. The master's six instances lose the cancelled 1 June, leaving five, and the event
// with UID "other" stays out.
TEST(Instances, ASingleComponentTakesItsSiblingOverrides) {
    const std::string cal_text = calendar(std::string(kDaily) +
                                      "BEGIN:VEVENT\nUID:s\nRECURRENCE-ID;TZID=Europe/London:20210601T100000\n"
                                      "STATUS:CANCELLED\nDTSTART;TZID=Europe/London:20210601T100000\nEND:VEVENT\n"
                                      "BEGIN:VEVENT\nUID:other\nDTSTART:20210601T000000Z\nEND:VEVENT");
    skedcomponent cal = skedparser_parse_string(cal_text.c_str());
    ASSERT_NE(cal, nullptr);
    // The master is found only because it stands first in the text; the calendar holds the
    // override and the other event as VEVENTs too. It remains part of cal, so only cal is freed.
    skedcomponent master = skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT);
    skedinstances it = skedcomponent_instances_new(master, utc(2021, 1, 1), utc(2022, 1, 1));
    ASSERT_NE(it, nullptr);
    skedtimetype s;
    skedcomponent src;
    int n = 0;
    while (skedinstances_next(it, &s, nullptr, &src)) {
        // Compares pointers, not contents: the reported source is the caller's own component, not
        // a copy.
        EXPECT_EQ(src, master);
        EXPECT_NE(text(s), "20210601T090000Z");
        ++n;
    }
    EXPECT_EQ(n, 5);
    skedinstances_free(it);
    skedcomponent_free(cal);
}

// ---- Resolution of a property's time ------------------------------------------------------

TEST(Instances, PropertyTimesResolveThroughTheCalendar) {
    // The calendar's own VTIMEZONE wins over the built-in zone of the same name; the first
    // of two VTIMEZONEs with one TZID counts.
    const std::string cal_text = calendar(
        "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
        "TZOFFSETFROM:+0500\nTZOFFSETTO:+0500\nEND:STANDARD\nEND:VTIMEZONE\n"
        "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
        "TZOFFSETFROM:+0700\nTZOFFSETTO:+0700\nEND:STANDARD\nEND:VTIMEZONE\n"
        "BEGIN:VEVENT\nUID:p\n"
        "DTSTART;TZID=Europe/Berlin:20210701T120000\n"
        "DTEND;TZID=W. Europe Standard Time:20210701T120000\n"
        "DUE:20210701T120000Z\n"
        "RECURRENCE-ID:20210701T120000\n"
        "EXDATE;VALUE=DATE:20210701\n"
        "RDATE;TZID=Mars/Olympus_Mons:20210701T120000\n"
        "END:VEVENT");
    skedcomponent cal = skedparser_parse_string(cal_text.c_str());
    ASSERT_NE(cal, nullptr);
    skedcomponent ev = skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT);
    // Each property kind occurs once in the event, so the first one is the one meant.
    auto prop = [&](skedproperty_kind k) { return skedcomponent_get_first_property(ev, k); };
    // 12:00 at +0500 is 07:00Z. The second VTIMEZONE would give 05:00Z and the built-in Berlin
    // zone 10:00Z, so the result tells which definition was used.
    EXPECT_EQ(text(skedproperty_get_utc(prop(SKED_DTSTART_PROPERTY))), "20210701T070000Z");
    // A Windows zone name is resolved to built-in Central European time, UTC+2 in July. It does
    // not pick up the calendar's +0500 Europe/Berlin, which would give 07:00Z.
    EXPECT_EQ(text(skedproperty_get_utc(prop(SKED_DTEND_PROPERTY))), "20210701T100000Z");
    EXPECT_EQ(text(skedproperty_get_utc(prop(SKED_DUE_PROPERTY))), "20210701T120000Z");
    EXPECT_EQ(text(skedproperty_get_utc(prop(SKED_RECURRENCEID_PROPERTY))), "20210701T120000");  // floating
    EXPECT_EQ(text(skedproperty_get_utc(prop(SKED_EXDATE_PROPERTY))), "20210701");               // a DATE
    // Cleared first, so that the error code checked below can only come from the lookup of the
    // unknown TZID.
    skederror_clear_errno();
    const skedtimetype unknown = skedproperty_get_utc(prop(SKED_RDATE_PROPERTY));
    // A failed resolution is reported by a time with year 0 together with the error code, not by
    // falling back to floating or UTC.
    EXPECT_EQ(unknown.year, 0);
    EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
    skedtimezone ny = skedtimezone_new_builtin("America/New_York");
    // The default zone applies to values without a zone of their own. New York is UTC-4 in July,
    // so floating 12:00 becomes 16:00Z and the DATE, read as midnight, becomes 04:00Z. DTSTART has
    // a TZID and keeps the 07:00Z it had without a default.
    EXPECT_EQ(text(skedproperty_get_utc_with_default(prop(SKED_RECURRENCEID_PROPERTY), ny)), "20210701T160000Z");
    EXPECT_EQ(text(skedproperty_get_utc_with_default(prop(SKED_EXDATE_PROPERTY), ny)), "20210701T040000Z");
    EXPECT_EQ(text(skedproperty_get_utc_with_default(prop(SKED_DTSTART_PROPERTY), ny)), "20210701T070000Z");
    skedtimezone_free(ny);
    skedcomponent_free(cal);
}

// ---- Bad input ----------------------------------------------------------------------------

TEST(Instances, UnresolvableComponentsAreCountedAndLeftOut) {
    // Starts at a value no count can have, so a count that was never written cannot pass for a
    // real one.
    int skipped = -1;
    const Lines got = expand(
        "BEGIN:VEVENT\nUID:1\nSUMMARY:lost\nDTSTART;TZID=Nowhere/Special:20210101T090000\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:2\nSUMMARY:no start\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:3\nSUMMARY:broken zone\nDTSTART;TZID=Bad:20210101T090000\nEND:VEVENT\n"
        "BEGIN:VTIMEZONE\nTZID:Bad\nEND:VTIMEZONE\n"
        "BEGIN:VEVENT\nUID:4\nSUMMARY:kept\nDTSTART:20210101T090000Z\nEND:VEVENT",
        utc(2021, 1, 1), utc(2022, 1, 1), nullptr, &skipped);
    EXPECT_EQ(got, (Lines{"20210101T090000Z 20210101T090000Z kept"}));
    // The three are an unknown TZID, an event without DTSTART, and a TZID whose VTIMEZONE has no
    // STANDARD or DAYLIGHT part. None of them stops the good event from being returned.
    EXPECT_EQ(skipped, 3);
    skedcomponent ev = skedcomponent_new(SKED_VEVENT_COMPONENT);
    // 30 February does not exist. An invalid window bound makes the constructor return null and
    // set the error code, rather than being normalised to 2 March.
    skedtimetype bad = utc(2021, 2, 30);
    skederror_clear_errno();
    EXPECT_EQ(skedcomponent_instances_new(ev, bad, utc(2022, 1, 1)), nullptr);
    EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
    skedcomponent_free(ev);
}

TEST(Instances, MillionsOfInstancesStreamAndFarWindowsAreReachedAtOnce) {
    const std::string cal_text = calendar(
        "BEGIN:VEVENT\nUID:s\nDTSTART:20210101T000000Z\nRRULE:FREQ=SECONDLY\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:d\nDTSTART;TZID=Europe/Berlin:20000101T090000\nRRULE:FREQ=DAILY\nEND:VEVENT");
    skedcomponent cal = skedparser_parse_string(cal_text.c_str());
    ASSERT_NE(cal, nullptr);
    // CPU time of this thread, so that waiting on a busy machine does not count against the limit
    // checked at the end.
    const double t0 = sked_test::thread_cpu_ms();
    // A year of seconds is 31 million instances: take the first thousand and stop.
    skedinstances it = skedcomponent_instances_new(cal, utc(2021, 6, 1), utc(2022, 6, 1));
    ASSERT_NE(it, nullptr);
    skedtimetype s;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(skedinstances_next(it, &s, nullptr, nullptr), 1);
    // The first instance is the window start itself, so the thousandth is 999 seconds later: 16
    // minutes 39 seconds past midnight. The daily event does not appear among them, as 09:00 in
    // Berlin is 07:00Z.
    EXPECT_EQ(text(s), "20210601T001639Z");
    // The iterator is freed before its variable is reused; the calendar stays alive for the second
    // window.
    skedinstances_free(it);
    // A daily rule from 2000 seen in 2999.
    it = skedcomponent_instances_new(cal, utc(2999, 7, 1), utc(2999, 7, 2));
    ASSERT_NE(it, nullptr);
    ASSERT_EQ(skedinstances_next(it, &s, nullptr, nullptr), 1);
    EXPECT_EQ(text(s), "29990701T000000Z");  // the secondly one
    skedinstances_free(it);
    // Walking the five months of seconds before the first window would take seconds even
    // unsanitized; reaching both windows directly takes a few milliseconds.
    EXPECT_LT(sked_test::thread_cpu_ms() - t0, 1500.0);
    skedcomponent_free(cal);
}

// ---- C++ range and the tool ---------------------------------------------------------------

TEST(Instances, CxxRangeGivesTheSameInstancesAsTheCApi) {
    // DTSTART is a bare eight-digit value without VALUE=DATE, and it is still treated as a DATE
    // lasting one day.
    const std::string cal_text = calendar(
        "BEGIN:VEVENT\nUID:a\nSUMMARY:x\nDTSTART:20210101\nRRULE:FREQ=WEEKLY;COUNT=3\nEND:VEVENT");
    sked::Component cal(skedparser_parse_string(cal_text.c_str()));
    ASSERT_TRUE(cal);
    sked::TimeZone zone = sked::TimeZone::builtin("Europe/Berlin");
    ASSERT_TRUE(zone);
    std::vector<std::string> got;
    for (const sked::Instance &i : sked::instances(cal, utc(2021, 1, 1), utc(2022, 1, 1), zone)) {
        got.push_back(text(i.start) + " " + text(i.end));
        EXPECT_TRUE(i.source);
    }
    // Midnight in Berlin in January is 23:00Z of the day before, so the instance of 1 January
    // begins on 31 December.
    EXPECT_EQ(got, (Lines{"20201231T230000Z 20210101T230000Z", "20210107T230000Z 20210108T230000Z",
                          "20210114T230000Z 20210115T230000Z"}));
    EXPECT_EQ(text(zone.to_utc(sked::Time{2021, 7, 1, 12, 0, 0, 0, 0})), "20210701T100000Z");
    // A relative path is not a zone name, and the failed lookup shows as an object that tests
    // false.
    EXPECT_FALSE(sked::TimeZone::builtin("../../etc/passwd"));
}

TEST(Instances, ExpandRunsOverTheWholeCorpus) {
    namespace fs = std::filesystem;
    // With an error code the directory test reports trouble instead of throwing, so an absent
    // corpus leads to a skip and not a failure.
    std::error_code ec;
    if (!fs::is_directory(SKED_CORPUS_DIR, ec)) GTEST_SKIP() << "no corpus at " << SKED_CORPUS_DIR;
    int files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(SKED_CORPUS_DIR, ec)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".ics") continue;
        ++files;
        // Single quotes keep paths with spaces in one argument. All output is thrown away, as only
        // the exit status is judged here.
        const std::string cmd = std::string("'") + SKED_TOOL_BIN + "' expand '" + entry.path().string() +
                                "' --from 19000101 --to 21000101 > /dev/null 2>&1";
        // The status is the shell's. If a signal kills the tool, the shell either ends by that
        // signal too or returns 128 plus its number, and both fail the check below.
        const int status = std::system(cmd.c_str());
        // 0 printed, 1 no component; anything else (a signal, status 2) is a fault here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << entry.path() << " status " << status;
    }
    // Without this, a corpus directory holding no .ics files would pass with nothing run.
    EXPECT_GT(files, 0);
}

// ---- The oracle ---------------------------------------------------------------------------

std::string script_dir() {
    // The path is the one given to the compiler, so the script is looked for beside this source
    // file and not in the working directory.
    std::string f = __FILE__;
    return f.substr(0, f.rfind('/'));
}

long long seconds_of(const skedtimetype &t) { return sked_test::epoch_seconds(t); }
// The 1 marks the result as UTC, as in utc(), which the window bounds need.
skedtimetype from_seconds(long long s) { return sked_test::from_epoch_seconds(s, 1); }

// The script writes records to a file: EVENT, the calendar text up to ENDICS, a WINDOW, one "I"
// line per expected instance, and END. At END the collected calendar is expanded with the library
// and the two sets of instances are compared.
TEST(InstancesOracle, GeneratedEventsAgreeWithDateutilAndZoneinfo) {
    // The process id keeps test processes running at the same time from writing to one file.
    const std::string out = "/tmp/sked-instances-oracle-" + std::to_string(getpid()) + ".txt";
    const std::string cmd = "python3 '" + script_dir() + "/instances_oracle.py' '" + out + "' 6000 2>/dev/null";
    // Any nonzero exit of the script skips the test; a partly written file is removed first.
    if (std::system(cmd.c_str()) != 0) {
        std::remove(out.c_str());
        GTEST_SKIP() << "python3 with python-dateutil and zoneinfo is not available";
    }
    std::ifstream in(out);
    std::string line, ics;
    bool in_ics = false;
    long long lo = 0, hi = 0;
    using Inst = std::tuple<long long, long long, char, char>;
    std::vector<Inst> expect;
    int events = 0, instances = 0, bad = 0;
    while (std::getline(in, line)) {
        // Checked before the record names, so calendar text is copied as it stands and no line of
        // it is taken for a record. getline drops the newline, which is put back here.
        if (in_ics) {
            if (line == "ENDICS")
                in_ics = false;
            else
                ics += line + "\n";
        } else if (line == "EVENT") {
            // Clears what the last event left behind. The window is not reset, so each event needs
            // its own WINDOW line.
            in_ics = true;
            ics.clear();
            expect.clear();
        } else if (line.rfind("WINDOW ", 0) == 0) {
            std::sscanf(line.c_str() + 7, "%lld %lld", &lo, &hi);
        } else if (line.rfind("I ", 0) == 0) {
            long long s = 0, e = 0;
            char form = 0, who = 0;
            // The blanks before each %c skip the separating space; without them %c would read the
            // space itself.
            std::sscanf(line.c_str() + 2, "%lld %lld %c %c", &s, &e, &form, &who);
            expect.emplace_back(s, e, form, who);
        } else if (line == "END") {
            ++events;
            instances += static_cast<int>(expect.size());
            skedcomponent cal = skedparser_parse_string(ics.c_str());
            std::vector<Inst> got;
            // A calendar that fails to parse leaves got empty, so its expected instances are all
            // reported as missing.
            if (cal != nullptr) {
                skedinstances it = skedcomponent_instances_new(cal, from_seconds(lo), from_seconds(hi));
                skedtimetype s, e;
                skedcomponent src;
                while (it != nullptr && skedinstances_next(it, &s, &e, &src)) {
                    // DATE is tested first, then UTC, and what remains is floating. The letter is
                    // part of the comparison because the number of seconds alone does not tell a
                    // floating 09:00 from 09:00Z.
                    const char form = s.is_date ? 'd' : s.is_utc ? 'u' : 'f';
                    // An instance whose source carries a RECURRENCE-ID comes from an override,
                    // otherwise from the master. This catches a right time reported with the wrong
                    // component.
                    const char who =
                        skedcomponent_get_first_property(src, SKED_RECURRENCEID_PROPERTY) != nullptr ? 'o' : 'm';
                    got.emplace_back(seconds_of(s), seconds_of(e), form, who);
                }
                skedinstances_free(it);
                skedcomponent_free(cal);
            }
            // Order has to be tested before the sort below hides it. Only starts are compared, so
            // instances with the same start may come in either order. Short-circuiting raises bad
            // only on a failure, and details are printed only while bad is at most five.
            if (!std::is_sorted(got.begin(), got.end(),
                                [](const Inst &a, const Inst &b) { return std::get<0>(a) < std::get<0>(b); }) &&
                ++bad <= 5)
                ADD_FAILURE() << "instances out of start order\n" << ics;
            // Sorting by the full tuple makes the comparison independent of the order of ties, and
            // the binary searches below require it.
            std::sort(got.begin(), got.end());
            std::sort(expect.begin(), expect.end());
            if (got != expect && ++bad <= 5) {
                std::string diff;
                // Looks each expected instance up among the returned ones, and the next loop does
                // the reverse, so the message lists just the differences. Times print as UTC
                // whatever their kind; the letters at the end give the form and the source.
                for (const Inst &i : expect)
                    if (!std::binary_search(got.begin(), got.end(), i))
                        diff += "  missing " + text(from_seconds(std::get<0>(i))) + " " +
                                text(from_seconds(std::get<1>(i))) + " " + std::get<2>(i) + std::get<3>(i) + "\n";
                for (const Inst &i : got)
                    if (!std::binary_search(expect.begin(), expect.end(), i))
                        diff += "  extra   " + text(from_seconds(std::get<0>(i))) + " " +
                                text(from_seconds(std::get<1>(i))) + " " + std::get<2>(i) + std::get<3>(i) + "\n";
                ADD_FAILURE() << "window " << text(from_seconds(lo)) << " - " << text(from_seconds(hi)) << "\n"
                              << ics << diff;
            }
        }
    }
    // Reached after mismatches too, because ADD_FAILURE does not end the test.
    std::remove(out.c_str());
    EXPECT_EQ(bad, 0);
    // Guards against a short or empty oracle file, which would otherwise pass with few or no
    // events compared.
    EXPECT_GE(events, 5000);
    std::printf("instances: %d generated events, %d instances compared, %d events differ\n", events, instances, bad);
}

}  // namespace
