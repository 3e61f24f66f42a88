// The rule engine and recurrence sets: the examples of RFC 5545 section 3.8.5.3 with their
// published instances, the edges of the calendar (week numbers, leap days, invalid dates,
// the ends of the year range), input the iterator must refuse or end on at once, sets with
// dates and exclusions, the C++ range and the command-line tool.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sked.h"
#include "sked.hpp"
#include "skedinternal.h"
#include "sked_test.h"

namespace {

// Turns test text into a time record. Bad text records a test failure and yields the zero-filled
// record, so the calling test goes on instead of stopping here.
skedtimetype at(const char *text) {
    // This kind accepts both "20240106" and "20240106T100000Z", which lets one helper serve DATE
    // and date-time starts.
    skedvalue v = skedvalue_new_from_string(SKED_DATETIMEDATE_VALUE, text);
    EXPECT_NE(v, nullptr) << text;
    skedtimetype t{};
    if (!v) return t;
    // The parsed value reports which of the two forms it took, and the getter has to match it. A
    // DATE read through the other getter would not be the case the test means to check.
    t = skedvalue_isa(v) == SKED_DATE_VALUE ? skedvalue_get_date(v) : skedvalue_get_datetime(v);
    skedvalue_free(v);
    return t;
}

// Parses rule text in the same way as at(). The result is a plain record that tests may edit
// afterwards, which is how the bad-input cases get values the text form would refuse.
skedrecurrencetype rule_of(const char *text) {
    skedvalue v = skedvalue_new_from_string(SKED_RECUR_VALUE, text);
    EXPECT_NE(v, nullptr) << text;
    skedrecurrencetype r;
    // The clear must come before the null check, because the early return would otherwise hand
    // back a record with indeterminate fields.
    skedrecurrencetype_clear(&r);
    if (!v) return r;
    r = skedvalue_get_recur(v);
    skedvalue_free(v);
    return r;
}

// Gives the text form in which this test compares times: 8 characters for a DATE, 15 for a
// date-time, and a final Z for UTC. With four-digit years the fields have fixed width and run from
// year to second, so comparing two date-times without Z as strings also orders them in time.
std::string form(const skedtimetype &t) {
    char buf[32];
    if (t.is_date)
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
    else
        std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d%s", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, t.is_utc ? "Z" : "");
    return buf;
}

// Up to `limit` instances of `rule` from `start`, in text form.
std::vector<std::string> instances(const skedrecurrencetype &rule, const char *start, std::size_t limit = 1000) {
    std::vector<std::string> out;
    // The start text goes through at(), so a DATE start and a date-time start take different paths
    // in the iterator although the call looks the same.
    skedrecur_iterator it = skedrecur_iterator_new(rule, at(start));
    // A refused rule is recorded as a failure and gives an empty list. Tests that expect a refusal
    // therefore call skedrecur_iterator_new themselves.
    EXPECT_NE(it, nullptr);
    if (!it) return out;
    skedtimetype t;
    while (out.size() < limit && skedrecur_iterator_next(it, &t)) out.push_back(form(t));
    skedrecur_iterator_free(it);
    return out;
}
// The same for a rule given as text. The default limit of 1000 is far above what the finite tables
// expect, so a rule that fails to end shows up as a list that is too long, not as a hang.
std::vector<std::string> instances(const char *rule, const char *start, std::size_t limit = 1000) {
    return instances(rule_of(rule), start, limit);
}

// "19970902 0903 0904 19980101" with time "T090000": a four-digit item keeps the last year.
std::vector<std::string> dates(const std::string &list, const std::string &time = "T090000") {
    // The first item must have eight digits, since a four-digit item before it would get an empty
    // year. Passing an empty time gives the form of DATE instances: "20240106 0107" becomes
    // 20240106 and 20240107.
    std::vector<std::string> out;
    std::string year;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') ++i;
        std::size_t j = list.find(' ', i);
        // The last item has no space after it, so it runs to the end of the list.
        if (j == std::string::npos) j = list.size();
        std::string item = list.substr(i, j - i);
        i = j;
        // Spaces at the end of the list leave an empty item here. It must be dropped, or the bare
        // year with the time would be added as a date.
        if (item.empty()) continue;
        // The length alone tells the two kinds apart: eight characters are a full date and set the
        // year, anything else is appended to the year seen last.
        if (item.size() == 8) {
            year = item.substr(0, 4);
            out.push_back(item + time);
        } else {
            out.push_back(year + item + time);
        }
    }
    return out;
}

// Every day from `first` to `last` (inclusive), at `time`: an independent count of dates.
std::vector<std::string> every_day(int y0, int m0, int d0, int y1, int m1, int d1, const std::string &time,
                                   unsigned month_only = 0) {
    using namespace std::chrono;
    std::vector<std::string> out;
    // The steps are taken on the day count of std::chrono, so month lengths and leap days come
    // from the standard library and not from the engine under test. From 2 September to 23
    // December 1997 this gives 29 + 31 + 30 + 23 = 113 days.
    for (sys_days d = year{y0} / m0 / d0; d <= sys_days{year{y1} / m1 / d1}; d += days{1}) {
        const year_month_day ymd{d};
        if (month_only && unsigned(ymd.month()) != month_only) continue;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02u%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
        out.push_back(buf + time);
    }
    return out;
}

// ---- RFC 5545 section 3.8.5.3 --------------------------------------------------------------

struct Example {
    const char *what;
    const char *rule;
    // Passed to the iterator as the start. It supplies the time of day where the rule names none,
    // and it is the first expected instance of each row.
    const char *start;
    std::vector<std::string> expected;  // the published instances (or their beginning)
    bool endless;                       // the rule goes on: compare the beginning only
};

// Builds the table on each call. The starts carry no zone while several UNTIL values are in UTC,
// and the expected lists follow from comparing the clock figures as they stand: with UNTIL at
// 17:00Z the 15:00 instance is in and 18:00 is out.
std::vector<Example> rfc_examples() {
    // Shared by the yearly and the daily form of the same set, which must agree on 3 x 31 = 93
    // instances.
    std::vector<std::string> jan3;  // every day in January, 1998 to 2000
    for (int y = 1998; y <= 2000; ++y) {
        auto v = every_day(y, 1, 1, y, 1, 31, "T090000");
        jan3.insert(jan3.end(), v.begin(), v.end());
    }
    // Also shared by two rules: one expands hours and minutes within a day, the other steps by 20
    // minutes and filters by hour. Both must give 2 days x 8 hours x 3 = 48 instances, and the
    // stepping rule has to cross the night from 16:40 to 9:00.
    std::vector<std::string> every20;  // 9:00 to 16:40 every 20 minutes, two days
    for (int day = 2; day <= 3; ++day)
        for (int h = 9; h <= 16; ++h)
            for (int m = 0; m < 60; m += 20) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "199709%02dT%02d%02d00", day, h, m);
                every20.push_back(buf);
            }
    // The two WKST rows differ in one field and show why it matters with INTERVAL=2. The start is
    // Tuesday 5 August 1997. With weeks from Monday, the first week is 4 to 10 August and holds
    // Sunday the 10th, and the next one used starts on the 18th. With weeks from Sunday, the first
    // week is 3 to 9 August, its Sunday lies before the start, and the next one used starts on
    // Sunday the 17th.
    return {
        {"daily, 10 times", "FREQ=DAILY;COUNT=10", "19970902T090000",
         dates("19970902 0903 0904 0905 0906 0907 0908 0909 0910 0911"), false},
        {"daily until 24 December", "FREQ=DAILY;UNTIL=19971224T000000Z", "19970902T090000",
         every_day(1997, 9, 2, 1997, 12, 23, "T090000"), false},
        {"every other day", "FREQ=DAILY;INTERVAL=2", "19970902T090000",
         dates("19970902 0904 0906 0908 0910 0912 0914 0916 0918 0920 0922 0924 0926 0928 0930 1002 1004"), true},
        {"every 10 days, 5 times", "FREQ=DAILY;INTERVAL=10;COUNT=5", "19970902T090000",
         dates("19970902 0912 0922 1002 1012"), false},
        {"every day in January for 3 years (yearly)",
         "FREQ=YEARLY;UNTIL=20000131T140000Z;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA", "19980101T090000", jan3, false},
        {"every day in January for 3 years (daily)", "FREQ=DAILY;UNTIL=20000131T140000Z;BYMONTH=1",
         "19980101T090000", jan3, false},
        {"weekly, 10 times", "FREQ=WEEKLY;COUNT=10", "19970902T090000",
         dates("19970902 0909 0916 0923 0930 1007 1014 1021 1028 1104"), false},
        {"weekly until 24 December", "FREQ=WEEKLY;UNTIL=19971224T000000Z", "19970902T090000",
         dates("19970902 0909 0916 0923 0930 1007 1014 1021 1028 1104 1111 1118 1125 1202 1209 1216 1223"), false},
        {"every other week", "FREQ=WEEKLY;INTERVAL=2;WKST=SU", "19970902T090000",
         dates("19970902 0916 0930 1014 1028 1111 1125 1209 1223 19980106 0120 0203 0217"), true},
        {"Tuesday and Thursday for five weeks (until)", "FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH",
         "19970902T090000", dates("19970902 0904 0909 0911 0916 0918 0923 0925 0930 1002"), false},
        {"Tuesday and Thursday for five weeks (count)", "FREQ=WEEKLY;COUNT=10;WKST=SU;BYDAY=TU,TH",
         "19970902T090000", dates("19970902 0904 0909 0911 0916 0918 0923 0925 0930 1002"), false},
        {"every other week on MO, WE, FR until 24 December",
         "FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR", "19970901T090000",
         dates("19970901 0903 0905 0915 0917 0919 0929 1001 1003 1013 1015 1017 1027 1029 1031 1110 1112 1114 "
               "1124 1126 1128 1208 1210 1212 1222"),
         false},
        {"every other week on TU and TH, 8 times", "FREQ=WEEKLY;INTERVAL=2;COUNT=8;WKST=SU;BYDAY=TU,TH",
         "19970902T090000", dates("19970902 0904 0916 0918 0930 1002 1014 1016"), false},
        {"first Friday, 10 times", "FREQ=MONTHLY;COUNT=10;BYDAY=1FR", "19970905T090000",
         dates("19970905 1003 1107 1205 19980102 0206 0306 0403 0501 0605"), false},
        {"first Friday until 24 December", "FREQ=MONTHLY;UNTIL=19971224T000000Z;BYDAY=1FR", "19970905T090000",
         dates("19970905 1003 1107 1205"), false},
        {"every other month, first and last Sunday", "FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU",
         "19970907T090000", dates("19970907 0928 1102 1130 19980104 0125 0301 0329 0503 0531"), false},
        {"second-to-last Monday, 6 months", "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO", "19970922T090000",
         dates("19970922 1020 1117 1222 19980119 0216"), false},
        {"third-to-last day of the month", "FREQ=MONTHLY;BYMONTHDAY=-3", "19970928T090000",
         dates("19970928 1029 1128 1229 19980129 0226"), true},
        {"2nd and 15th, 10 times", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15", "19970902T090000",
         dates("19970902 0915 1002 1015 1102 1115 1202 1215 19980102 0115"), false},
        {"first and last day, 10 times", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1", "19970930T090000",
         dates("19970930 1001 1031 1101 1130 1201 1231 19980101 0131 0201"), false},
        {"every 18 months, 10th to 15th", "FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15",
         "19970910T090000", dates("19970910 0911 0912 0913 0914 0915 19990310 0311 0312 0313"), false},
        {"every Tuesday, every other month", "FREQ=MONTHLY;INTERVAL=2;BYDAY=TU", "19970902T090000",
         dates("19970902 0909 0916 0923 0930 1104 1111 1118 1125 19980106 0113 0120 0127 0303 0310 0317 0324 0331"),
         true},
        {"June and July, 10 times", "FREQ=YEARLY;COUNT=10;BYMONTH=6,7", "19970610T090000",
         dates("19970610 0710 19980610 0710 19990610 0710 20000610 0710 20010610 0710"), false},
        {"every other year in January to March", "FREQ=YEARLY;INTERVAL=2;COUNT=10;BYMONTH=1,2,3", "19970310T090000",
         dates("19970310 19990110 0210 0310 20010110 0210 0310 20030110 0210 0310"), false},
        {"every third year, days 1, 100 and 200", "FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200",
         "19970101T090000", dates("19970101 0410 0719 20000101 0409 0718 20030101 0410 0719 20060101"), false},
        {"every 20th Monday of the year", "FREQ=YEARLY;BYDAY=20MO", "19970519T090000",
         dates("19970519 19980518 19990517"), true},
        {"Monday of week 20", "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", "19970512T090000",
         dates("19970512 19980511 19990517"), true},
        {"every Thursday in March", "FREQ=YEARLY;BYMONTH=3;BYDAY=TH", "19970313T090000",
         dates("19970313 0320 0327 19980305 0312 0319 0326 19990304 0311 0318 0325"), true},
        {"every Thursday in June to August", "FREQ=YEARLY;BYDAY=TH;BYMONTH=6,7,8", "19970605T090000",
         dates("19970605 0612 0619 0626 0703 0710 0717 0724 0731 0807 0814 0821 0828 "
               "19980604 0611 0618 0625 0702 0709 0716 0723 0730 0806 0813 0820 0827 "
               "19990603 0610 0617 0624 0701 0708 0715 0722 0729 0805 0812 0819 0826"),
         true},
        {"first Saturday after the first Sunday", "FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=7,8,9,10,11,12,13",
         "19970913T090000", dates("19970913 1011 1108 1213 19980110 0207 0307 0411 0509 0613"), true},
        {"US presidential election day", "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8",
         "19961105T090000", dates("19961105 20001107 20041102"), true},
        {"third of TU, WE, TH, 3 months", "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3", "19970904T090000",
         dates("19970904 1007 1106"), false},
        {"second-to-last weekday", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2", "19970929T090000",
         dates("19970929 1030 1127 1230 19980129 0226 0330"), true},
        {"every 3 hours, 9:00 to 17:00", "FREQ=HOURLY;INTERVAL=3;UNTIL=19970902T170000Z", "19970902T090000",
         {"19970902T090000", "19970902T120000", "19970902T150000"}, false},
        {"every 15 minutes, 6 times", "FREQ=MINUTELY;INTERVAL=15;COUNT=6", "19970902T090000",
         {"19970902T090000", "19970902T091500", "19970902T093000", "19970902T094500", "19970902T100000",
          "19970902T101500"},
         false},
        {"every hour and a half, 4 times", "FREQ=MINUTELY;INTERVAL=90;COUNT=4", "19970902T090000",
         {"19970902T090000", "19970902T103000", "19970902T120000", "19970902T133000"}, false},
        {"every 20 minutes, 9:00 to 16:40 (daily)", "FREQ=DAILY;BYHOUR=9,10,11,12,13,14,15,16;BYMINUTE=0,20,40",
         "19970902T090000", every20, true},
        {"every 20 minutes, 9:00 to 16:40 (minutely)", "FREQ=MINUTELY;INTERVAL=20;BYHOUR=9,10,11,12,13,14,15,16",
         "19970902T090000", every20, true},
        {"WKST=MO", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO", "19970805T090000",
         dates("19970805 0810 0819 0824"), false},
        {"WKST=SU", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU", "19970805T090000",
         dates("19970805 0817 0819 0831"), false},
        {"30 February is skipped", "FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5", "20070115T090000",
         dates("20070115 0130 0215 0315 0330"), false},
    };
}

TEST(RecurRfcExamples, PublishedInstances) {
    for (const Example &e : rfc_examples()) {
        // Names the row in a failure message, as the comparison below is the same line for each of
        // them.
        SCOPED_TRACE(e.what);
        // A finite rule is asked for five more instances than expected, so one that runs on past
        // its COUNT or UNTIL fails the comparison. An endless rule is asked for exactly the listed
        // number.
        const std::size_t n = e.expected.size();
        EXPECT_EQ(instances(e.rule, e.start, e.endless ? n : n + 5), e.expected) << e.rule;
    }
}

// Every Friday the 13th: the start (2 September 1997) is no Friday the 13th, so EXDATE takes
// it out of the set.
TEST(RecurRfcExamples, FridayThe13thWithExdate) {
    // A new set already holds its start, with or without rules, which is why the exclusion below
    // is needed at all.
    skedrecur_set set = skedrecur_set_new(at("19970902T090000"));
    ASSERT_NE(set, nullptr);
    // The exclusion has the same date and time as the start, so it takes out that one instance.
    ASSERT_EQ(skedrecur_set_add_exdate(set, at("19970902T090000")), 1);
    // BYDAY and BYMONTHDAY narrow each other here: a day must be both a Friday and the 13th. In
    // 1998 that leaves February, March and November.
    ASSERT_EQ(skedrecur_set_add_rrule(set, rule_of("FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13")), 1);
    std::vector<std::string> got;
    skedtimetype t;
    while (got.size() < 5 && skedrecur_set_next(set, &t)) got.push_back(form(t));
    skedrecur_set_free(set);
    EXPECT_EQ(got, dates("19980213 0313 1113 19990813 20001013"));
}

// ---- Calendar edges ---------------------------------------------------------------------------

struct Case {
    const char *what;
    const char *rule;
    const char *start;
    std::vector<std::string> expected;
    // False means that the listed instances are the complete result. That does not require a COUNT
    // or UNTIL: a rule can also end because year 9999 does or because nothing more can match.
    bool endless;
};

TEST(RecurEdges, Table) {
    // Negative numbers count back from the end, n + 1 + value. Week -52 is week 1 in a 52-week
    // year but week 2 in 2020, which has 53, hence Monday 6 January 2020. Day -366 is day 1 of a
    // leap year and does not exist in a common one. For a DATE start, instances that fall on one
    // date are merged before COUNT applies: every 7 hours from midnight gives four times on 6
    // January, yet COUNT=4 reaches 9 January.
    const Case cases[] = {
        // leap days and missing dates
        {"29 February only in leap years", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "20000229T120000",
         dates("20000229 20040229 20080229 20120229", "T120000"), true},
        {"yearly from 29 February skips common years", "FREQ=YEARLY;COUNT=3", "20000229T120000",
         dates("20000229 20040229 20080229", "T120000"), false},
        {"monthly on the 31st skips short months", "FREQ=MONTHLY;COUNT=5", "20070131T080000",
         dates("20070131 0331 0531 0731 0831", "T080000"), false},
        {"last day of February", "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=-1;COUNT=3", "20230228T000000",
         dates("20230228 20240229 20250228", "T000000"), false},
        {"day -366 only in leap years", "FREQ=YEARLY;BYYEARDAY=-366", "20000101T000000",
         dates("20000101 20040101 20080101", "T000000"), true},
        {"Monday 29 February, once in decades", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO;COUNT=4",
         "20160229T090000", dates("20160229 20440229 20720229 21120229", "T090000"), false},
        // week numbers (ISO 8601, counted with WKST)
        {"week 1 may start in December", "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO", "20181231T000000",
         dates("20181231 20191230 20210104 20220103 20230102", "T000000"), true},
        {"week 53 in a year that has one", "FREQ=YEARLY;BYWEEKNO=53;BYDAY=TH", "20151231T000000",
         dates("20151231 20201231 20261231", "T000000"), true},
        {"week 52 of 2021 reaches into January 2022", "FREQ=YEARLY;BYWEEKNO=52;BYDAY=SA,SU", "20220101T000000",
         dates("20220101 0102 1231 20230101 1230 1231", "T000000"), true},
        {"week -1 is the last week", "FREQ=YEARLY;BYWEEKNO=-1;BYDAY=SU", "20201227T000000",
         dates("20201227 20210103 20220102 20230101 20231231", "T000000"), true},
        {"week -52 of a 52-week year is its week 1, in December before it", "FREQ=YEARLY;BYWEEKNO=-52;BYDAY=MO",
         "20181231T000000", dates("20181231 20200106 20210104", "T000000"), true},  // 2020 has 53 weeks
        {"WKST=SU moves week 1", "FREQ=YEARLY;BYWEEKNO=1;BYDAY=SU;WKST=SU", "20170101T000000",
         dates("20170101 20171231 20181230 20191229", "T000000"), true},
        // BYDAY mixes: every Monday plus the first Friday
        {"plain and numbered weekdays add up", "FREQ=MONTHLY;BYDAY=MO,1FR;COUNT=6", "20240101T090000",
         dates("20240101 0105 0108 0115 0122 0129"), false},
        // BYSETPOS
        {"last weekday of the month", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4", "20240131T170000",
         dates("20240131 0229 0329 0430", "T170000"), false},
        {"first and last of the year's Sundays", "FREQ=YEARLY;BYDAY=SU;BYSETPOS=1,-1;COUNT=4", "20240107T100000",
         dates("20240107 1229 20250105 1228", "T100000"), false},
        {"positions cross days and times", "FREQ=DAILY;BYHOUR=8,12,18;BYSETPOS=2;COUNT=3", "20240101T120000",
         dates("20240101 0102 0103", "T120000"), false},
        // leap seconds: BYSECOND=60 matches no wall-clock second
        {"BYSECOND=60 alone gives only the start", "FREQ=MINUTELY;BYSECOND=60", "20161231T235930", {"20161231T235930"},
         false},
        {"BYSECOND=60 beside 30", "FREQ=MINUTELY;BYSECOND=30,60;COUNT=3", "20161231T235830",
         {"20161231T235830", "20161231T235930", "20170101T000030"}, false},
        // the start is always the first instance and counts
        {"a start off the rule comes first and counts", "FREQ=MONTHLY;BYMONTHDAY=1;COUNT=3", "20240115T090000",
         dates("20240115 0201 0301"), false},
        {"UNTIL before the start leaves the start", "FREQ=DAILY;UNTIL=20000101T000000", "20240115T090000",
         dates("20240115"), false},
        {"UNTIL as a DATE includes that day", "FREQ=HOURLY;INTERVAL=6;UNTIL=20240102", "20240101T030000",
         {"20240101T030000", "20240101T090000", "20240101T150000", "20240101T210000", "20240102T030000",
          "20240102T090000", "20240102T150000", "20240102T210000"},
         false},
        {"UNTIL on an instance includes it", "FREQ=WEEKLY;UNTIL=20240115T090000", "20240101T090000",
         dates("20240101 0108 0115"), false},
        // DATE starts give DATE instances, each date once
        {"DATE start", "FREQ=WEEKLY;BYDAY=SA,SU;COUNT=4", "20240106", dates("20240106 0107 0113 0114", ""), false},
        {"DATE start with hours", "FREQ=DAILY;BYHOUR=9,17;COUNT=3", "20240106", dates("20240106 0107 0108", ""),
         false},
        {"DATE start, SECONDLY", "FREQ=SECONDLY;COUNT=3", "20240106", dates("20240106 0107 0108", ""), false},
        {"DATE start, every 7 hours", "FREQ=HOURLY;INTERVAL=7;COUNT=4", "20240106", dates("20240106 0107 0108 0109", ""),
         false},
        {"DATE UNTIL with a DATE start", "FREQ=DAILY;UNTIL=20240108", "20240106", dates("20240106 0107 0108", ""),
         false},
        // UTC stays UTC
        {"UTC start", "FREQ=DAILY;COUNT=2", "20240106T100000Z", {"20240106T100000Z", "20240107T100000Z"}, false},
        // ordinals outside MONTHLY and YEARLY count as plain weekdays
        {"WEEKLY with 1MO", "FREQ=WEEKLY;BYDAY=1MO;COUNT=3", "20240101T090000", dates("20240101 0108 0115"), false},
        // the ends of the year range
        {"year 9999 ends with the year", "FREQ=MONTHLY;BYMONTHDAY=30", "99991030T000000",
         dates("99991030 1130 1230", "T000000"), false},
        {"last second of the range", "FREQ=SECONDLY", "99991231T235958", {"99991231T235958", "99991231T235959"},
         false},
        {"year 1", "FREQ=WEEKLY;COUNT=3", "00010101T000000", dates("00010101 0108 0115", "T000000"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t n = c.expected.size();
        // The five extra requests also matter for the rows at the end of the year range, where the
        // iterator must report the end instead of moving into year 10000.
        EXPECT_EQ(instances(c.rule, c.start, c.endless ? n : n + 5), c.expected) << c.rule;
    }
}

// Rules that can never match again, or match rarely, must not step through the centuries.
// The time bounds tell a jump from a crawl through the centuries (which takes minutes), with room
// for a sanitized build on a loaded machine.
TEST(RecurEdges, EmptyAndRareRulesAnswerAtOnce) {
    // Each rule contradicts itself in a different way: a date that does not exist, a step that
    // never meets the wanted hour, minute or second, a position beyond the number of candidates,
    // or two parts that exclude each other. For example, week 53 never reaches June, and day 60 is
    // 29 February or 1 March, never in January.
    const char *rules[] = {
        "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=MONTHLY;BYMONTH=4;BYMONTHDAY=31",
        "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30",
        "FREQ=HOURLY;INTERVAL=2;BYHOUR=1",          // the grid only meets even hours
        "FREQ=SECONDLY;INTERVAL=2;BYSECOND=1",      // only even seconds
        "FREQ=MINUTELY;INTERVAL=120;BYMINUTE=1",    // only even minutes
        "FREQ=DAILY;BYSETPOS=2",                    // one candidate a day
        "FREQ=MONTHLY;BYDAY=MO;BYSETPOS=-366",
        "FREQ=YEARLY;BYWEEKNO=53;BYMONTH=6",
        "FREQ=YEARLY;BYYEARDAY=60;BYMONTH=1",
    };
    for (const char *r : rules) {
        SCOPED_TRACE(r);
        // Measured separately for each rule, so one slow rule cannot hide behind quick ones.
        const double t0 = sked_test::thread_cpu_ms();
        // The start is still delivered although it does not match the rule. The limit is left at
        // 1000, so the iterator has to find out by itself that nothing follows.
        EXPECT_EQ(instances(r, "20000101T000000"), std::vector<std::string>{"20000101T000000"});
        EXPECT_LT(sked_test::thread_cpu_ms() - t0, 500.0);
    }
    // A rule that does match, but rarely. From the start to Monday 29 February 2016 there are 5903
    // days, about 510 million seconds, so trying each second would miss the bound by far.
    const double t0 = sked_test::thread_cpu_ms();
    EXPECT_EQ(instances("FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO;BYHOUR=0;BYMINUTE=0;BYSECOND=0",
                        "20000101T000000", 3),
              (std::vector<std::string>{"20000101T000000", "20160229T000000", "20440229T000000"}));
    EXPECT_LT(sked_test::thread_cpu_ms() - t0, 500.0);
}

// ---- Bad input --------------------------------------------------------------------------------

// The rule text reader already refuses most of these; the iterator checks the record itself,
// which a caller can fill by hand.
TEST(RecurBadInput, RefusedRulesAndStarts) {
    using Edit = void (*)(skedrecurrencetype &);
    // Each entry spoils one field of a valid yearly rule, so a refusal can be traced to that
    // field. Most values lie just outside the accepted range: 61 is the first second refused,
    // because 60 is a valid BYSECOND.
    const struct {
        const char *what;
        // The edits are lambdas without captures, which convert to this plain function pointer.
        Edit edit;
    } refused[] = {
        {"no FREQ", [](skedrecurrencetype &r) { r.freq = SKED_NO_RECURRENCE; }},
        {"FREQ 8", [](skedrecurrencetype &r) { r.freq = static_cast<skedrecurrencetype_frequency>(8); }},
        {"BYMONTH=13", [](skedrecurrencetype &r) { r.by_month[0] = 13; }},
        {"BYMONTH=0", [](skedrecurrencetype &r) { r.by_month[0] = 0; }},
        {"BYMONTHDAY=0", [](skedrecurrencetype &r) { r.by_month_day[0] = 0; }},
        {"BYMONTHDAY=32", [](skedrecurrencetype &r) { r.by_month_day[0] = 32; }},
        {"BYMONTHDAY=-32", [](skedrecurrencetype &r) { r.by_month_day[0] = -32; }},
        {"BYHOUR=24", [](skedrecurrencetype &r) { r.by_hour[0] = 24; }},
        {"BYHOUR=-1", [](skedrecurrencetype &r) { r.by_hour[0] = -1; }},
        {"BYMINUTE=60", [](skedrecurrencetype &r) { r.by_minute[0] = 60; }},
        {"BYSECOND=61", [](skedrecurrencetype &r) { r.by_second[0] = 61; }},
        {"BYYEARDAY=367", [](skedrecurrencetype &r) { r.by_year_day[0] = 367; }},
        {"BYYEARDAY=0", [](skedrecurrencetype &r) { r.by_year_day[0] = 0; }},
        {"BYWEEKNO=54", [](skedrecurrencetype &r) { r.by_week_no[0] = 54; }},
        {"BYWEEKNO=-54", [](skedrecurrencetype &r) { r.by_week_no[0] = -54; }},
        {"BYSETPOS=0", [](skedrecurrencetype &r) { r.by_set_pos[0] = 0; }},
        {"BYSETPOS=367", [](skedrecurrencetype &r) { r.by_set_pos[0] = 367; }},
        {"BYDAY=54MO", [](skedrecurrencetype &r) { r.by_day[0] = SKED_RECURRENCE_BYDAY_ENCODE(54, 2); }},
        {"BYDAY weekday 0", [](skedrecurrencetype &r) { r.by_day[0] = 8; }},
        {"INTERVAL=-1", [](skedrecurrencetype &r) { r.interval = -1; }},
        {"COUNT=-1", [](skedrecurrencetype &r) { r.count = -1; }},
        {"WKST 9", [](skedrecurrencetype &r) { r.week_start = static_cast<skedrecurrencetype_weekday>(9); }},
        {"UNTIL 30 February", [](skedrecurrencetype &r) { r.until = skedtimetype{2024, 2, 30, 0, 0, 0, 0, 0}; }},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        // A fresh rule for each entry keeps the edits from piling up; otherwise the first bad
        // value would explain the later refusals too.
        skedrecurrencetype rule = rule_of("FREQ=YEARLY");
        r.edit(rule);
        // The error number keeps its last value, so without this an error from the previous entry
        // could pass for the one expected here.
        skederror_clear_errno();
        skedrecur_iterator it = skedrecur_iterator_new(rule, at("20240101T000000"));
        EXPECT_EQ(it, nullptr);
        EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
        // The pointer is null when the refusal worked, so this relies on the free function
        // accepting null. It has work to do just when the check above failed and an iterator
        // exists.
        skedrecur_iterator_free(it);
    }
    // Filled in field by field, since at() would report a failure for such text before the
    // iterator saw it.
    const skedtimetype bad_starts[] = {
        {2024, 2, 30, 0, 0, 0, 0, 0},   // no 30 February
        {2023, 2, 29, 0, 0, 0, 0, 0},   // nor 29 February in a common year
        {2024, 1, 1, 24, 0, 0, 0, 0},
        {2024, 1, 1, 0, 60, 0, 0, 0},
        {0, 1, 1, 0, 0, 0, 0, 0},       // no year 0
        {10000, 1, 1, 0, 0, 0, 0, 0},
        {2024, 13, 1, -1, -1, -1, 0, 1},
    };
    for (const skedtimetype &t : bad_starts) {
        // form() prints the fields without checking them, so it can label impossible times as
        // well.
        SCOPED_TRACE(form(t));
        skederror_clear_errno();
        EXPECT_EQ(skedrecur_iterator_new(rule_of("FREQ=DAILY"), t), nullptr);
        EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
        // A set must check its start when it is created and not wait for a rule. This comes after
        // the error check above, so that check speaks for the iterator alone.
        EXPECT_EQ(skedrecur_set_new(t), nullptr);
    }
}

TEST(RecurBadInput, ExtremeButValidRulesEnd) {
    // All 366 days of the year: every day; position -366 of them: 1 January of leap years.
    skedrecurrencetype all_days = rule_of("FREQ=YEARLY");
    // Day d goes into slot d - 1, so the loop fills slots 0 to 365 and the array must hold at
    // least 366 entries.
    for (int d = 1; d <= 366; ++d) all_days.by_year_day[d - 1] = static_cast<short>(d);
    // The list starts near the end of a common year: day 366 does not exist in 2023, so 31
    // December must be followed directly by 1 January.
    EXPECT_EQ(instances(all_days, "20231230T000000", 4),
              dates("20231230 1231 20240101 0102", "T000000"));
    // Positions count within the candidates of one year. A leap year has 366 of them, so -366 is
    // the first; a common year has 365 and no such position, which leaves 2024, 2028 and 2032.
    skedrecurrencetype leap_firsts = all_days;
    leap_firsts.by_set_pos[0] = -366;
    EXPECT_EQ(instances(leap_firsts, "20240101T000000", 3), dates("20240101 20280101 20320101", "T000000"));

    // INTERVAL=32767 days: about 89.7 years apart, so the third lies past 2200.
    EXPECT_EQ(instances("FREQ=DAILY;INTERVAL=32767;COUNT=3", "20000101T000000"),
              dates("20000101 20890917 21790605", "T000000"));
    // INTERVAL=32767 years: nothing after the start fits before 9999.
    EXPECT_EQ(instances("FREQ=YEARLY;INTERVAL=32767", "20000101T000000"), dates("20000101", "T000000"));

    // COUNT=2^31-1 runs to the end of year 9999 and stops there.
    const auto t0 = std::chrono::steady_clock::now();
    // The limit of 100000 lies above the expected size, so the end comes from the iterator. The
    // years 2000 to 9999 make 8000 instances.
    std::vector<std::string> yearly = instances("FREQ=YEARLY;COUNT=2147483647", "20000101T000000", 100000);
    EXPECT_EQ(yearly.size(), 8000u);
    EXPECT_EQ(yearly.back(), "99990101T000000");
    // A DATE start this time: 25 to 31 December 9999 are seven days, and the step after the last
    // one would leave the year range.
    std::vector<std::string> daily = instances("FREQ=DAILY;COUNT=2147483647", "99991225", 100000);
    EXPECT_EQ(daily.size(), 7u);
    // One bound covers the yearly and the daily run together.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(RecurBadInput, OutOfMemory) {
    // The rule and the start are read before failures are switched on, so the failing allocation
    // falls inside the iterator or the set and not in the parsing.
    const skedrecurrencetype rule = rule_of("FREQ=DAILY");
    const skedtimetype start = at("20240101T000000");
    sked::alloc_fail_at(1, false);
    skederror_clear_errno();
    EXPECT_EQ(skedrecur_iterator_new(rule, start), nullptr);
    // Running out of memory must be told apart from a refused rule, which reports malformed data
    // instead.
    EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
    // A set fails cleanly at each of its allocations (the record, the dates, the rules).
    for (long n = 1; n <= 4; ++n) {
        // Each round moves the failure one allocation further, so it can hit the creation of the
        // set in one round and the adding of the rule in another.
        sked::alloc_fail_at(n, true);
        skederror_clear_errno();
        skedrecur_set set = skedrecur_set_new(start);
        // Without a set there is nothing to add to. Both kinds of failure end up as 0, so one
        // check below serves for both.
        const int added = set ? skedrecur_set_add_rrule(set, rule) : 0;
        // Failures are switched off before the checks and the cleanup run, whatever the outcome of
        // this round was.
        sked::alloc_fail_at(0, false);
        // If fewer than n allocations were needed, the rule was added and no error is expected in
        // this round.
        if (!added) {
            EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
        }
        // The set may be null, or complete except for the rule that could not be added; both have
        // to be freed without trouble.
        skedrecur_set_free(set);
    }
}

// ---- Skipping ahead ---------------------------------------------------------------------------

TEST(RecurSkip, SkipToGivesTheSameInstancesAsWalking) {
    // Jumping must keep the step grid tied to the original start. Every 3 days from 2 January 2024
    // reaches 7 June 2025 after 522 days, or 174 steps, so 09:30 on that day has to come first
    // after the jump as well.
    const char *rules[] = {"FREQ=DAILY;INTERVAL=3", "FREQ=WEEKLY;BYDAY=MO,FR;INTERVAL=2",
                           "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "FREQ=YEARLY;BYWEEKNO=1,20;BYDAY=TU",
                           "FREQ=HOURLY;INTERVAL=7;BYHOUR=1,2,3,4,5", "FREQ=MINUTELY;INTERVAL=13",
                           "FREQ=MONTHLY;BYMONTHDAY=1;COUNT=400"};
    for (const char *r : rules) {
        SCOPED_TRACE(r);
        std::vector<std::string> walked, skipped;
        skedtimetype t;
        // The first iterator delivers the instances from the start on, and the loop keeps those at
        // or after the target. That is the reference for the jump.
        skedrecur_iterator it = skedrecur_iterator_new(rule_of(r), at("20240102T093000"));
        ASSERT_NE(it, nullptr);
        while (walked.size() < 50 && skedrecur_iterator_next(it, &t))
            if (form(t) >= "20250607T000000") walked.push_back(form(t));
        skedrecur_iterator_free(it);
        it = skedrecur_iterator_new(rule_of(r), at("20240102T093000"));
        // The jump is made on a new iterator before anything was read from it. The target itself
        // is included, matching the comparison by >= in the walk.
        skedrecur_iterator_skip_to(it, at("20250607T000000"));
        while (skipped.size() < 50 && skedrecur_iterator_next(it, &t)) skipped.push_back(form(t));
        skedrecur_iterator_free(it);
        EXPECT_EQ(skipped, walked);
        // Two empty lists would be equal too, so this makes sure that the comparison had something
        // to compare.
        EXPECT_FALSE(walked.empty());
    }
}

// ---- Recurrence sets --------------------------------------------------------------------------

std::vector<std::string> set_instances(skedrecur_set set, std::size_t limit = 100) {
    // Reading uses up the set: a second call goes on where the first one stopped. The set still
    // belongs to the caller, who frees it.
    std::vector<std::string> out;
    skedtimetype t;
    while (out.size() < limit && skedrecur_set_next(set, &t)) out.push_back(form(t));
    return out;
}

TEST(RecurSet, RulesDatesAndExclusions) {
    skedrecur_set set = skedrecur_set_new(at("20240101T090000"));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(skedrecur_set_add_rrule(set, rule_of("FREQ=WEEKLY;COUNT=4")), 1);
    // The start counts as the first of the two, so this rule adds just 15 January. The weekly rule
    // gives the 1st, 8th, 15th and 22nd.
    ASSERT_EQ(skedrecur_set_add_rrule(set, rule_of("FREQ=MONTHLY;COUNT=2;BYMONTHDAY=15")), 1);
    ASSERT_EQ(skedrecur_set_add_rdate(set, at("20240103T120000")), 1);
    // The same instant now comes from two sources and must appear once in the result.
    ASSERT_EQ(skedrecur_set_add_rdate(set, at("20240108T090000")), 1);  // also a weekly instance
    // A DATE exclusion removes whatever falls on that day, so it takes the 15th away from both
    // rules at once.
    ASSERT_EQ(skedrecur_set_add_exdate(set, at("20240115")), 1);       // the whole day
    // The rule names no time and gets 09:00 from the start of the set, so it meets the weekly
    // instance on 22 January exactly.
    ASSERT_EQ(skedrecur_set_add_exrule(set, rule_of("FREQ=MONTHLY;BYMONTHDAY=22")), 1);
    EXPECT_EQ(set_instances(set), (std::vector<std::string>{"20240101T090000", "20240103T120000",
                                                             "20240108T090000"}));
    skedrecur_set_free(set);

    // An EXRULE that does not match the start leaves the start in.
    set = skedrecur_set_new(at("20240101T090000"));
    ASSERT_EQ(skedrecur_set_add_rrule(set, rule_of("FREQ=DAILY;COUNT=5")), 1);
    // An iterator on its own delivers its start even when the rule does not match it. As an
    // exclusion that would wrongly remove Monday 1 January; here just Wednesday the 3rd and
    // Thursday the 4th may go.
    ASSERT_EQ(skedrecur_set_add_exrule(set, rule_of("FREQ=WEEKLY;BYDAY=WE,TH")), 1);
    EXPECT_EQ(set_instances(set), dates("20240101 0102 0105"));
    skedrecur_set_free(set);

    // Refused additions leave the set as it was.
    set = skedrecur_set_new(at("20240101T090000"));
    skedrecurrencetype bad = rule_of("FREQ=DAILY");
    // Hour 25 is written into the record directly, so it is the set that has to refuse it.
    bad.by_hour[0] = 25;
    EXPECT_EQ(skedrecur_set_add_rrule(set, bad), 0);
    EXPECT_EQ(skedrecur_set_add_rdate(set, skedtimetype{2024, 2, 30, 9, 0, 0, 0, 0}), 0);
    // The start is still there and nothing else is, so neither of the failed calls left anything
    // behind.
    EXPECT_EQ(set_instances(set), dates("20240101"));
    skedrecur_set_free(set);
}

// An EXRULE that removes every instance: the set ends after its cap on removed candidates in
// a row instead of walking to year 9999.
TEST(RecurSet, ExruleRemovingEverythingEnds) {
    // Both rules produce the same seconds, so each candidate, the start included, is removed as
    // soon as it appears.
    skedrecur_set set = skedrecur_set_new(at("20240101T000000"));
    ASSERT_EQ(skedrecur_set_add_rrule(set, rule_of("FREQ=SECONDLY")), 1);
    ASSERT_EQ(skedrecur_set_add_exrule(set, rule_of("FREQ=SECONDLY")), 1);
    const auto t0 = std::chrono::steady_clock::now();
    skedtimetype t;
    // This call does the long search through removed candidates until the cap is reached.
    EXPECT_EQ(skedrecur_set_next(set, &t), 0);
    // The end is final: asking again must give 0 once more and not deliver an instance from
    // further on.
    EXPECT_EQ(skedrecur_set_next(set, &t), 0);
#ifdef NDEBUG  // a debug build with sanitizers takes some seconds for the million
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
#else
    (void)t0;
#endif
    skedrecur_set_free(set);
}

TEST(RecurSet, FromComponent) {
    // The daily rule gives 1 to 5 January. The 2nd is removed by its exact time, the 4th as a
    // whole day and the 5th by the EXRULE, which leaves the 1st and the 3rd. The two RDATE lines
    // add three more instances, and the period counts with its start alone.
    const char *text =
        "BEGIN:VEVENT\n"
        "UID:1\n"
        "DTSTART:20240101T090000\n"
        "RRULE:FREQ=DAILY;COUNT=5\n"
        "RDATE:20240110T090000,20240111T090000\n"
        "RDATE;VALUE=PERIOD:20240112T100000/PT1H\n"
        "EXDATE:20240102T090000\n"
        "EXDATE;VALUE=DATE:20240104\n"
        "EXRULE:FREQ=DAILY;BYDAY=FR\n"
        "END:VEVENT\n";
    skedcomponent c = skedparser_parse_string(text);
    ASSERT_NE(c, nullptr);
    // The start, the rules, the dates and the exclusions are taken from the component's
    // properties, so no add calls are needed. The component is kept until the set has been freed.
    skedrecur_set set = skedrecur_set_new_from_component(c);
    ASSERT_NE(set, nullptr);
    // 5 January is a Friday at 09:00, which the EXRULE removes; the period on Friday 12 January
    // starts at 10:00, which it does not.
    EXPECT_EQ(set_instances(set), (std::vector<std::string>{"20240101T090000", "20240103T090000",
                                                             "20240110T090000", "20240111T090000",
                                                             "20240112T100000"}));
    skedrecur_set_skip_to(set, at("20240101T000000"));  // behind: changes nothing
    // The set was already read to its end, and a jump to an earlier time must not rewind it.
    EXPECT_EQ(set_instances(set), std::vector<std::string>{});
    skedrecur_set_free(set);
    skedcomponent_free(c);

    // Without DTSTART there is no first instance and no anchor for a rule, so the set is refused.
    skedcomponent bare = skedparser_parse_string("BEGIN:VEVENT\nUID:2\nEND:VEVENT\n");
    ASSERT_NE(bare, nullptr);
    // Cleared after the parsing, so the error checked below stems from the attempt to build the
    // set.
    skederror_clear_errno();
    EXPECT_EQ(skedrecur_set_new_from_component(bare), nullptr);
    EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
    skedcomponent_free(bare);
}

// ---- C++ and the tool -------------------------------------------------------------------------

TEST(RecurCxx, RangeFirstAndUpTo) {
    std::vector<std::string> got;
    // The range object is a temporary, and the loop keeps it alive until it ends. COUNT=3 makes
    // the iteration finish by itself.
    for (sked::Time t : sked::recur("FREQ=WEEKLY;COUNT=3", at("20240101T090000"))) got.push_back(form(t));
    EXPECT_EQ(got, dates("20240101 0108 0115"));

    // This rule has no end, so it is read through first() and up_to(), which bound the result.
    auto monthly = sked::recur(rule_of("FREQ=MONTHLY;BYMONTHDAY=-1"), at("20240131T090000"));
    std::vector<std::string> first;
    for (const sked::Time &t : monthly.first(3)) first.push_back(form(t));
    EXPECT_EQ(first, dates("20240131 0229 0331"));
    // The same object was already read by first(3), yet this gives four instances from January on,
    // so each call begins at the start again. The bound is inclusive: one second less, as in the
    // next check, loses 30 April.
    EXPECT_EQ(monthly.up_to(at("20240430T090000")).size(), 4u);
    EXPECT_EQ(monthly.up_to(at("20240430T085959")).size(), 3u);

    // A bad rule does not throw. The object is created all the same and says through valid() that
    // it cannot be used.
    EXPECT_FALSE(sked::recur("FREQ=DAILY;BYHOUR=24", at("20240101T090000")).valid());
    EXPECT_FALSE(sked::recur("NOT A RULE", at("20240101T090000")).valid());
    // Reading from an invalid object is allowed and gives nothing, so a caller that skips valid()
    // gets an empty list.
    EXPECT_TRUE(sked::recur("NOT A RULE", at("20240101T090000")).first(5).empty());
}

#ifdef SKED_TOOL_BIN
// Runs the tool and returns its standard output, with the raw wait status in *status. If the
// process cannot be started, *status keeps the caller's value.
std::string run(const std::string &args, int *status) {
    std::string out;
    // The command goes through the shell, so rules must be in single quotes; a bare semicolon
    // would end the command. Error output is dropped and does not mix with the text compared.
    std::FILE *p = popen((std::string(SKED_TOOL_BIN) + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    // A line longer than the buffer arrives in several pieces, which the loop simply joins.
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    *status = pclose(p);
    return out;
}

TEST(RecurTool, PrintsInstances) {
    int status = -1;
    // The start, 1 January, is not the last Friday of a month but is still printed and counts as
    // the first of the three.
    EXPECT_EQ(run("recur 'FREQ=MONTHLY;BYDAY=-1FR' 20240101T090000 --count 3", &status),
              "20240101T090000\n20240126T090000\n20240223T090000\n");
    // The wait status must be unpacked before it can be compared with an exit code.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A DATE start is printed in DATE form, and the day given to --until is part of the output.
    EXPECT_EQ(run("recur 'FREQ=DAILY' 20240101 --until 20240103", &status), "20240101\n20240102\n20240103\n");
    // The rule's own COUNT ends the list without any option. From 29 February the next yearly
    // instance is in 2028, and the Z is kept.
    EXPECT_EQ(run("recur 'FREQ=YEARLY;COUNT=2' 20240229T000000Z", &status), "20240229T000000Z\n20280229T000000Z\n");
    run("recur 'FREQ=DAILY;BYMONTH=13' 20240101T090000", &status);  // refused by the reader
    EXPECT_EQ(WEXITSTATUS(status), 2);
    run("recur 'FREQ=DAILY' 20240230T090000", &status);  // refused by the iterator
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // Here the rule is fine and the start is no time at all. Bad usage of this kind ends with the
    // same exit code 2 as a refused rule.
    run("recur 'FREQ=DAILY' notatime", &status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
#endif

}  // namespace
