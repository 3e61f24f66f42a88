// Value scanner and value grammar: which texts each start state accepts and the values built.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sked.h"
#include "skedinternal.h"
#include "skeditip_internal.h"

namespace {

// End mark of the by_ lists. A list with no entries holds this mark in its first slot, so an
// expected {M} below means that the part was not given.
constexpr int M = SKED_RECURRENCE_ARRAY_MAX;

// Owns a parsed value for the length of a test.
struct Parsed {
    skedvalue v;
    // A text that fails leaves v null. The error handle is passed as null here;
    // ErrorHandleIsClearedOnSuccessOnly covers that argument.
    Parsed(skedvalue_kind kind, const std::string &text) : v(skedparser_parse_value(kind, text.c_str(), nullptr)) {}
    ~Parsed() {
        // A rejected text has no value to free.
        if (v) skedvalue_free(v);
    }
    // A copy would hold the same pointer and free it a second time. Unnamed temporaries such as
    // Parsed(...).kind() still work: they are freed at the end of the full expression.
    Parsed(const Parsed &) = delete;
    Parsed &operator=(const Parsed &) = delete;
    // Maps a null value to SKED_NO_VALUE, so that a test can check success and failure with a
    // single comparison of kinds.
    skedvalue_kind kind() const { return v ? skedvalue_isa(v) : SKED_NO_VALUE; }
};

// Compares field by field with EXPECT, so one run reports each field that differs, and the trace
// adds which text or part it came from. The braced expectations give year, month, day, hour,
// minute, second, is_utc, is_date in that order.
void expect_time(const skedtimetype &t, const skedtimetype &want, const std::string &where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(t.year, want.year);
    EXPECT_EQ(t.month, want.month);
    EXPECT_EQ(t.day, want.day);
    EXPECT_EQ(t.hour, want.hour);
    EXPECT_EQ(t.minute, want.minute);
    EXPECT_EQ(t.second, want.second);
    EXPECT_EQ(t.is_utc, want.is_utc);
    EXPECT_EQ(t.is_date, want.is_date);
}

// The sign is compared as a field of its own: the amounts are magnitudes, so -PT15M is expected as
// minutes 15 with is_neg 1.
void expect_duration(const skeddurationtype &d, const skeddurationtype &want, const std::string &where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(d.days, want.days);
    EXPECT_EQ(d.weeks, want.weeks);
    EXPECT_EQ(d.hours, want.hours);
    EXPECT_EQ(d.minutes, want.minutes);
    EXPECT_EQ(d.seconds, want.seconds);
    EXPECT_EQ(d.is_neg, want.is_neg);
}

// The entries of a by_ list up to and including its end mark.
std::vector<int> list(const short *a, int capacity) {
    std::vector<int> out;
    // capacity counts the entries without the end mark, so up to capacity + 1 elements are read: 8
    // for by_day with capacity 7. If the mark is missing, the result ends without M and the
    // comparison in the test fails.
    for (int i = 0; i <= capacity; ++i) {
        out.push_back(a[i]);
        if (a[i] == M) break;
    }
    return out;
}

// ---- Dates and date-times -------------------------------------------------------------------

struct TimeCase {
    // Selects the start state in which the text is read. It does not fix the kind of the result,
    // which is why want_kind is a separate field.
    skedvalue_kind kind;
    const char *text;
    skedvalue_kind want_kind;  // SKED_NO_VALUE: the text fails
    // Left unread when want_kind is SKED_NO_VALUE.
    skedtimetype want;
};

// Fills the last column of the rows that must fail; it is not compared with anything.
constexpr skedtimetype none{};

// Digits alone give a DATE whatever date-like kind was asked for; digits, T, digits give a
// DATE-TIME, and a final Z sets is_utc. A T with no digits after it, or anything after the Z,
// fails the text.
TEST(ValueGrammar, DatesAndDateTimesFollowTheShapeOfTheText) {
    // Digits are cut by position as 4+2+2 and 2+2+2, with no range check and with surplus digits
    // ignored. So 19981399 gives month 13 and day 99, and 083000 read as a date gives year 830,
    // month 0. In -19980312T-1 the sign uses up one of the four places: -199, 80, 31, and the last
    // 2 is left over. A DATE carries -1 in its three time fields, while missing time digits of a
    // DATE-TIME read as 0.
    const TimeCase cases[] = {
        // accepted
        {SKED_DATE_VALUE, "19980312", SKED_DATE_VALUE, {1998, 3, 12, -1, -1, -1, 0, 1}},
        {SKED_DATETIME_VALUE, "19980312T083000Z", SKED_DATETIME_VALUE, {1998, 3, 12, 8, 30, 0, 1, 0}},
        {SKED_DATETIME_VALUE, "19980312T083000", SKED_DATETIME_VALUE, {1998, 3, 12, 8, 30, 0, 0, 0}},
        {SKED_DATETIME_VALUE, "19980312t083000z", SKED_DATETIME_VALUE, {1998, 3, 12, 8, 30, 0, 1, 0}},
        {SKED_DATETIME_VALUE, "19980312T0830", SKED_DATETIME_VALUE, {1998, 3, 12, 8, 30, 0, 0, 0}},
        {SKED_DATETIME_VALUE, "19980312", SKED_DATE_VALUE, {1998, 3, 12, -1, -1, -1, 0, 1}},
        {SKED_DATETIME_VALUE, "hello 1998", SKED_DATE_VALUE, {1998, 0, 0, -1, -1, -1, 0, 1}},
        {SKED_DATETIME_VALUE, "19981399", SKED_DATE_VALUE, {1998, 13, 99, -1, -1, -1, 0, 1}},
        {SKED_DATETIME_VALUE, "1998031299T0830001", SKED_DATETIME_VALUE, {1998, 3, 12, 8, 30, 0, 0, 0}},
        {SKED_TIME_VALUE, "083000", SKED_DATE_VALUE, {830, 0, 0, -1, -1, -1, 0, 1}},
        {SKED_PERIOD_VALUE, "19970101T180000Z", SKED_DATETIME_VALUE, {1997, 1, 1, 18, 0, 0, 1, 0}},
        {SKED_DURATION_VALUE, "19980312", SKED_DATE_VALUE, {1998, 3, 12, -1, -1, -1, 0, 1}},
        {SKED_DATE_VALUE, "19980312\r", SKED_DATE_VALUE, {1998, 3, 12, -1, -1, -1, 0, 1}},  // lone CR dropped
        // a rule's digits carry signs; sscanf's %4d counts the sign in its width
        {SKED_RECUR_VALUE, "+0530", SKED_DATE_VALUE, {53, 0, 0, -1, -1, -1, 0, 1}},
        {SKED_RECUR_VALUE, "-19980312T-1", SKED_DATETIME_VALUE, {-199, 80, 31, -1, 0, 0, 0, 0}},
        // must fail
        {SKED_DATETIME_VALUE, "", SKED_NO_VALUE, none},
        {SKED_DATETIME_VALUE, "tomorrow", SKED_NO_VALUE, none},  // only T and Z survive
        {SKED_DATETIME_VALUE, "1998 03-12t0830z", SKED_NO_VALUE, none},
        {SKED_DATETIME_VALUE, "19980312T083000Z19", SKED_NO_VALUE, none},
        {SKED_DATETIME_VALUE, "19980312T", SKED_NO_VALUE, none},
        {SKED_DATETIME_VALUE, "19980312TZ", SKED_NO_VALUE, none},
        {SKED_DATETIME_VALUE, "19980312T083000ZZ", SKED_NO_VALUE, none},
        {SKED_DATETIME_VALUE, "19980312\n", SKED_NO_VALUE, none},
        {SKED_DATETIME_VALUE, "19980312\r\n", SKED_NO_VALUE, none},
        {SKED_DATE_VALUE, "1998\r0312", SKED_NO_VALUE, none},  // two DIGITS tokens
        {SKED_DATETIME_VALUE, "19970101T180000Z/19970102T070000Z", SKED_NO_VALUE, none},  // no / here
    };
    for (const TimeCase &c : cases) {
        Parsed p(c.kind, c.text);
        // Stops the test on a wrong kind, because the getters below are chosen by want_kind and
        // must be called on a value of that kind.
        ASSERT_EQ(p.kind(), c.want_kind) << c.text;
        if (c.want_kind == SKED_DATE_VALUE) expect_time(skedvalue_get_date(p.v), c.want, c.text);
        if (c.want_kind == SKED_DATETIME_VALUE) expect_time(skedvalue_get_datetime(p.v), c.want, c.text);
    }
}

// ---- Durations ------------------------------------------------------------------------------

struct DurationCase {
    const char *text;
    // When false, want is an empty filler and is not compared.
    bool ok;
    skeddurationtype want;  // days, weeks, hours, minutes, seconds, is_neg
};

// Weeks stand alone, days may be followed by a T part, and within the T part the units run from
// hours to seconds without a gap. That is why PT1H2M and PT2M3S pass but PT1H2S fails.
TEST(ValueGrammar, DurationsHaveTheShapesOfRfc2445AndKeepTheirSign) {
    // P4294967295D is the largest amount that 32 unsigned bits hold, and it must arrive unchanged.
    // P1DT2 and P1D5 fail because a number without its designator is no part of a duration.
    const DurationCase cases[] = {
        // accepted
        {"P1W", true, {0, 1, 0, 0, 0, 0}},
        {"P2D", true, {2, 0, 0, 0, 0, 0}},
        {"P1DT2H3M4S", true, {1, 0, 2, 3, 4, 0}},
        {"PT15M", true, {0, 0, 0, 15, 0, 0}},
        {"-PT15M", true, {0, 0, 0, 15, 0, 1}},
        {"+PT15M", true, {0, 0, 0, 15, 0, 0}},
        {"- PT15M", true, {0, 0, 0, 15, 0, 1}},  // the blank is dropped
        {"Pt15M", true, {0, 0, 0, 15, 0, 0}},    // T matches in either case
        {"PT1H", true, {0, 0, 1, 0, 0, 0}},
        {"PT1H2M", true, {0, 0, 1, 2, 0, 0}},
        {"PT2M3S", true, {0, 0, 0, 2, 3, 0}},
        {"PT4S", true, {0, 0, 0, 0, 4, 0}},
        {"P1DT5S", true, {1, 0, 0, 0, 5, 0}},
        {"P4294967295D", true, {4294967295u, 0, 0, 0, 0, 0}},
        // must fail
        {"", false, {}},
        {"P", false, {}},
        {"PT", false, {}},
        {"P1DT", false, {}},
        {"P1DT2", false, {}},
        {"p1d", false, {}},     // lower-case designators are no terminals
        {"P1d", false, {}},
        {"PT15m", false, {}},
        {"P1H", false, {}},     // hours need the T
        {"PT1H2S", false, {}},  // hours and seconds without the minutes between
        {"PT1S2M", false, {}},
        {"P1W2D", false, {}},
        {"P1D2W", false, {}},
        {"P1D5", false, {}},
        {"--PT1M", false, {}},
        {"-", false, {}},
        {"PT5M\n", false, {}},
    };
    for (const DurationCase &c : cases) {
        Parsed p(SKED_DURATION_VALUE, c.text);
        ASSERT_EQ(p.kind(), c.ok ? SKED_DURATION_VALUE : SKED_NO_VALUE) << c.text;
        // The duration is read only after a successful parse; for a rejected text p.v is null.
        if (c.ok) expect_duration(skedvalue_get_duration(p.v), c.want, c.text);
    }
}

// ---- Periods --------------------------------------------------------------------------------

TEST(ValueGrammar, PeriodsWithEndOrDurationFillTheUnusedHalfWithAllBitsSet) {
    {
        // Each side keeps its own form: the start has a Z and is UTC, the end has none and stays
        // floating.
        Parsed p(SKED_PERIOD_VALUE, "19970101T180000Z/19970102T070000");
        ASSERT_EQ(p.kind(), SKED_PERIOD_VALUE);
        const skedperiodtype per = skedvalue_get_period(p.v);
        expect_time(per.start, {1997, 1, 1, 18, 0, 0, 1, 0}, "start");
        expect_time(per.end, {1997, 1, 2, 7, 0, 0, 0, 0}, "end");
        // The text gave an end, so the five amounts of the duration are all ones, which sets them
        // apart from a real duration of zero. is_neg stays 0.
        expect_duration(per.duration, {~0u, ~0u, ~0u, ~0u, ~0u, 0}, "duration");
    }
    {
        // The reverse case: a duration in place of the end. Its minus sign is accepted and lands
        // in is_neg.
        Parsed p(SKED_PERIOD_VALUE, "19970101T180000/-PT5H30M");
        ASSERT_EQ(p.kind(), SKED_PERIOD_VALUE);
        const skedperiodtype per = skedvalue_get_period(p.v);
        expect_time(per.start, {1997, 1, 1, 18, 0, 0, 0, 0}, "start");
        // For signed fields all bits set is -1, so the six fields of the unused end read -1 while
        // both flags stay 0.
        expect_time(per.end, {-1, -1, -1, -1, -1, -1, 0, 0}, "end");
        expect_duration(per.duration, {0, 0, 5, 30, 0, 1}, "duration");
    }
    // Both ends must be full date-times, so a bare day on either side fails. So do a missing
    // start, a missing second half, a second slash and lower-case duration letters.
    for (const char *bad : {"19970101T180000Z/", "19970101/P1D", "19970101T180000Z/19970102",
                            "19970101T180000Z/19970102T070000Z/", "19970101T180000Z/PT5H/PT1H",
                            "19970101T180000Z/p1d", "/PT5H"}) {
        Parsed p(SKED_PERIOD_VALUE, bad);
        EXPECT_EQ(p.kind(), SKED_NO_VALUE) << bad;
    }
    Parsed dur(SKED_PERIOD_VALUE, "-P1W");  // a duration alone is a duration
    EXPECT_EQ(dur.kind(), SKED_DURATION_VALUE);
}

// ---- Recurrence rules -----------------------------------------------------------------------

TEST(ValueGrammar, RecurrenceRuleParts) {
    {
        Parsed p(SKED_RECUR_VALUE, "FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=19971224T000000Z");
        ASSERT_EQ(p.kind(), SKED_RECUR_VALUE);
        const skedrecurrencetype r = skedvalue_get_recur(p.v);
        EXPECT_EQ(r.freq, SKED_WEEKLY_RECURRENCE);
        // Weekdays count from SU = 1 to SA = 7, so MO,WE becomes 2, 4 and then the end mark.
        EXPECT_EQ(list(r.by_day, 7), (std::vector<int>{2, 4, M}));
        expect_time(r.until, {1997, 12, 24, 0, 0, 0, 1, 0}, "until");
        EXPECT_EQ(list(r.by_month, 12), (std::vector<int>{M}));
        // 0 stands for a rule without COUNT.
        EXPECT_EQ(r.count, 0);
    }
    {
        // Keywords in any case, blanks dropped, parts in any order.
        Parsed p(SKED_RECUR_VALUE, "count=7 ; Interval = 2;BYMONTH=3;wkst=su;freq=daily;"
                                   "UNTIL=19971224;BYMONTHDAY=-1,15;BYSETPOS=+1;");
        // One semicolon after the last part is accepted, as this text shows; two in a row are
        // refused in the list of bad rules below.
        ASSERT_EQ(p.kind(), SKED_RECUR_VALUE);
        const skedrecurrencetype r = skedvalue_get_recur(p.v);
        EXPECT_EQ(r.freq, SKED_DAILY_RECURRENCE);
        EXPECT_EQ(r.count, 7);
        EXPECT_EQ(r.interval, 2);
        EXPECT_EQ(r.week_start, SKED_SUNDAY_WEEKDAY);
        EXPECT_EQ(list(r.by_month, 12), (std::vector<int>{3, M}));
        EXPECT_EQ(list(r.by_month_day, 31), (std::vector<int>{-1, 15, M}));
        EXPECT_EQ(list(r.by_set_pos, 366), (std::vector<int>{1, M}));
        // An UNTIL without a T part is kept as a day, with -1 in the time fields and is_date set,
        // unlike the midnight UTC value in the block above, whose time fields are 0.
        expect_time(r.until, {1997, 12, 24, -1, -1, -1, 0, 1}, "until");
    }
    {
        // FREQ need not come first: RFC 5545 allows the parts in any order.
        Parsed p(SKED_RECUR_VALUE, "BYDAY=MO;UNTIL=19971224T000000Z;FREQ=WEEKLY");
        ASSERT_EQ(p.kind(), SKED_RECUR_VALUE);
        const skedrecurrencetype r = skedvalue_get_recur(p.v);
        EXPECT_EQ(r.freq, SKED_WEEKLY_RECURRENCE);
        // BYDAY and UNTIL were read before FREQ, so the later FREQ must not reset what the rule
        // has already collected.
        EXPECT_EQ(list(r.by_day, 7), (std::vector<int>{2, M}));
        expect_time(r.until, {1997, 12, 24, 0, 0, 0, 1, 0}, "until");
    }
    {
        Parsed p(SKED_RECUR_VALUE, "FREQ=YEARLY;BYSECOND=0;BYMINUTE=30;BYHOUR=9,17;BYWEEKNO=20;BYYEARDAY=-1");
        ASSERT_EQ(p.kind(), SKED_RECUR_VALUE);
        const skedrecurrencetype r = skedvalue_get_recur(p.v);
        EXPECT_EQ(r.freq, SKED_YEARLY_RECURRENCE);
        // 0 is a real entry here. The length of a list therefore comes from the end mark, not from
        // a zero.
        EXPECT_EQ(list(r.by_second, 60), (std::vector<int>{0, M}));
        EXPECT_EQ(list(r.by_minute, 60), (std::vector<int>{30, M}));
        EXPECT_EQ(list(r.by_hour, 24), (std::vector<int>{9, 17, M}));
        EXPECT_EQ(list(r.by_week_no, 53), (std::vector<int>{20, M}));
        EXPECT_EQ(list(r.by_year_day, 366), (std::vector<int>{-1, M}));
        // Year 0 stands for a rule without UNTIL.
        EXPECT_EQ(r.until.year, 0);
    }
    // Apart from the missing or repeated parts, these rows break the form of a single part: COUNT
    // takes one number and no list, a BYDAY ordinal needs its weekday, BYMONTH takes numbers and
    // WKST a weekday, and a comma must stand between two entries.
    for (const char *bad : {
             "", "BYDAY=MO", "COUNT=1;BYDAY=MO",  // no FREQ
             "FREQ=DAILY;COUNT=1;COUNT=2", "FREQ=DAILY;FREQ=DAILY", "BYMONTH=1;FREQ=DAILY;bymonth=2",  // a part twice
             "FREQ=DAILY;FOO=1", "FREQ=DAILY;;", ";FREQ=DAILY", "FREQ=DAILY;;COUNT=1",
             "FREQ=", "FREQ=FOO", "FREQ=DAILY;COUNT=", "FREQ=DAILY;COUNT=1,2", "FREQ=DAILY;BYDAY=MO,,TU",
             "FREQ=DAILY;BYDAY=MO,", "FREQ=DAILY;BYDAY=1", "FREQ=DAILY;BYMONTH=MO", "FREQ=DAILY;BYMONTH=1,",
             "FREQ=DAILY;UNTIL=19970101T", "FREQ=DAILY;UNTIL=19970101T000000ZZ", "FREQ=DAILY;WKST=1",
             "FREQ=DAILY COUNT=1",                // the semicolon is required
             "FREQ=MONTHLY;BYDAY=SATURDAY",       // SA TU, two weekdays without a comma
             "FREQ=DAILY;COUNT=1\n", "FREQ=DAILY;BYDAY=MO TU"}) {
        Parsed p(SKED_RECUR_VALUE, bad);
        EXPECT_EQ(p.kind(), SKED_NO_VALUE) << bad;
    }
}

// An entry packs ordinal and weekday as sign * (ordinal * 8 + weekday): 1MO is 10, -1FR is -14 and
// +2TU is 19. The sign covers the whole entry, so the weekday has to be taken from the absolute
// value. SA without an ordinal is plain 7, and 0SU gives the same entry as SU, 1.
TEST(ValueGrammar, ByDayOrdinalsAreKeptOnEveryWeekday) {
    Parsed p(SKED_RECUR_VALUE, "FREQ=MONTHLY;BYDAY=1MO,-1FR,+2TU,SA,0SU");
    ASSERT_EQ(p.kind(), SKED_RECUR_VALUE);
    EXPECT_EQ(list(skedvalue_get_recur(p.v).by_day, 7),
              (std::vector<int>{1 * 8 + 2, -(1 * 8 + 6), 2 * 8 + 3, 7, 1, M}));
    // An ordinal whose entry would not fit below the end mark makes the rule fail.
    Parsed fits(SKED_RECUR_VALUE, "FREQ=MONTHLY;BYDAY=4078SA,-4078SA");
    ASSERT_EQ(fits.kind(), SKED_RECUR_VALUE);
    // 4078 * 8 + 7 = 32631 still fits, and so does its negative.
    EXPECT_EQ(list(skedvalue_get_recur(fits.v).by_day, 7), (std::vector<int>{32631, -32631, M}));
    // One ordinal more gives 4079 * 8 + 7 = 32639, which is refused rather than stored where it
    // could be taken for the end mark or wrap around in a short.
    Parsed too_big(SKED_RECUR_VALUE, "FREQ=MONTHLY;BYDAY=4079SA");
    EXPECT_EQ(too_big.kind(), SKED_NO_VALUE);
}

// A list fills its array up to the end mark; one entry more than the array holds refuses the
// rule (the line is then kept whole in an error property) instead of reading a shorter rule.
TEST(ValueGrammar, ListsKeepTheirCapacityAndEndMark) {
    {
        Parsed p(SKED_RECUR_VALUE, "FREQ=WEEKLY;BYDAY=SU,MO,TU,WE,TH,FR,SA");
        ASSERT_EQ(p.kind(), SKED_RECUR_VALUE);
        EXPECT_EQ(list(skedvalue_get_recur(p.v).by_day, 7), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, M}));
        // Eight entries for seven places; the repeated MO is not merged with the first one.
        EXPECT_EQ(Parsed(SKED_RECUR_VALUE, "FREQ=WEEKLY;BYDAY=SU,MO,TU,WE,TH,FR,SA,MO").kind(), SKED_NO_VALUE);
        // Capacity counts entries, not weekdays: only three weekdays appear here, but with their
        // ordinals they make eight entries.
        EXPECT_EQ(Parsed(SKED_RECUR_VALUE, "FREQ=MONTHLY;BYDAY=1MO,2MO,3MO,1TU,2TU,3TU,1WE,2WE").kind(),
                  SKED_NO_VALUE);
    }
    {
        // Builds "from,...,to" with commas only between the numbers, since a comma at the end
        // would fail the rule for a different reason than its length.
        auto numbers = [](int from, int to) {
            std::string out;
            for (int i = from; i <= to; ++i) out += std::to_string(i) + (i < to ? "," : "");
            return out;
        };
        // 366 and 60 entries fill both lists to the last place, so the end mark sits in the one
        // slot beyond them.
        Parsed p(SKED_RECUR_VALUE, "FREQ=YEARLY;BYYEARDAY=" + numbers(1, 366) + ";BYSECOND=" + numbers(0, 59));
        ASSERT_EQ(p.kind(), SKED_RECUR_VALUE);
        const skedrecurrencetype r = skedvalue_get_recur(p.v);
        std::vector<int> want_yd, want_s;
        for (int i = 1; i <= 366; ++i) want_yd.push_back(i);
        for (int i = 0; i < 60; ++i) want_s.push_back(i);
        want_yd.push_back(M);
        want_s.push_back(M);
        EXPECT_EQ(list(r.by_year_day, 366), want_yd);
        EXPECT_EQ(list(r.by_second, 60), want_s);
        // The rule has no BYMINUTE, so filling the other lists must leave this one at its bare end
        // mark.
        EXPECT_EQ(list(r.by_minute, 60), (std::vector<int>{M}));
        EXPECT_EQ(Parsed(SKED_RECUR_VALUE, "FREQ=YEARLY;BYYEARDAY=" + numbers(1, 367)).kind(), SKED_NO_VALUE);
        // 0 to 60 makes 61 entries, one more than the list holds.
        EXPECT_EQ(Parsed(SKED_RECUR_VALUE, "FREQ=YEARLY;BYSECOND=" + numbers(0, 60)).kind(), SKED_NO_VALUE);
    }
}

// ---- UTC offsets ----------------------------------------------------------------------------

TEST(ValueGrammar, UtcOffsetsFromTwoDigitNumbers) {
    // An offset is a sign and then two or three two-digit numbers: +053045 is 5 * 3600 + 30 * 60 +
    // 45 = 19845. There is no range check, so +9999 passes. A digit without a partner is dropped
    // by the scanner, which leaves +5:30 and +053 with a single number, too few for an offset.
    const struct {
        const char *text;
        bool ok;
        int seconds;
    } cases[] = {
        {"+0530", true, 19800}, {"-0530", true, -19800}, {"-053000", true, -19800},
        {"+053045", true, 19845}, {"+05:30", true, 19800}, {"+9999", true, 99 * 3600 + 99 * 60},
        {"+5:30", false, 0},    {"0530", false, 0},       {"+05", false, 0},
        {"+053", false, 0},     {"+05303000", false, 0},  {"+0530\n", false, 0},
        {"+-0530", false, 0},   {"", false, 0},
    };
    for (const auto &c : cases) {
        Parsed p(SKED_UTCOFFSET_VALUE, c.text);
        ASSERT_EQ(p.kind(), c.ok ? SKED_UTCOFFSET_VALUE : SKED_NO_VALUE) << c.text;
        if (c.ok) {
            EXPECT_EQ(skedvalue_get_utcoffset(p.v), c.seconds) << c.text;
        }
    }
}

// ---- Kinds that never yield a value, and the entry's protocol -------------------------------

TEST(ValueGrammar, LineNumberAndIgnoredKindsAlwaysFail) {
    // Several of these texts would parse under another kind, such as 19980312 or PT5M, so the
    // failure comes from the kind and not from the text.
    const struct {
        skedvalue_kind kind;
        const char *text;
    } cases[] = {
        {SKED_BOOLEAN_VALUE, "TRUE"}, {SKED_INTEGER_VALUE, "42"},   {SKED_FLOAT_VALUE, "+05"},
        {SKED_URI_VALUE, "19980312"}, {SKED_CALADDRESS_VALUE, "x"}, {SKED_BINARY_VALUE, "PT5M"},
        {SKED_ATTACH_VALUE, ""},      {SKED_TEXT_VALUE, "19980312"}, {SKED_GEO_VALUE, "1;2"},
        {SKED_QUERY_VALUE, "+0530"},  {SKED_NO_VALUE, "19980312"},
    };
    for (const auto &c : cases) {
        Parsed p(c.kind, c.text);
        EXPECT_EQ(p.kind(), SKED_NO_VALUE) << c.kind << " " << c.text;
    }
}

TEST(ValueGrammar, ErrorHandleIsClearedOnSuccessOnly) {
    int marker = 0;
    // A non-null handle that is only compared, never followed. It shows whether the parser wrote
    // to err.
    skedproperty const sentinel = reinterpret_cast<skedproperty>(&marker);
    skedproperty err = sentinel;
    // Set beforehand, so the checks below can tell that neither a failed nor a successful parse
    // changes it.
    skederrno = SKED_USAGE_ERROR;
    EXPECT_EQ(skedparser_parse_value(SKED_DURATION_VALUE, "P1H", &err), nullptr);
    EXPECT_EQ(err, sentinel);
    EXPECT_EQ(skederrno, SKED_USAGE_ERROR);  // a rejected text touches no error state
    for (skedvalue_kind kind : {SKED_DURATION_VALUE, SKED_RECUR_VALUE}) {
        skedvalue v = skedparser_parse_value(kind, kind == SKED_RECUR_VALUE ? "FREQ=DAILY" : "PT1H", &err);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(err, nullptr);
        EXPECT_EQ(skederrno, SKED_USAGE_ERROR);
        skedvalue_free(v);
        // Puts the marker back, so the next kind also has to clear the handle itself.
        err = sentinel;
    }
}

// Each parse starts from a clean state, whatever the one before it left half-done.
TEST(ValueGrammar, NothingLeaksIntoTheNextParse) {
    {
        // Stops after the day and a number without its designator. A leftover would show below as
        // days 1 or hours 2.
        Parsed failed(SKED_DURATION_VALUE, "P1DT2");
        EXPECT_EQ(failed.kind(), SKED_NO_VALUE);
        Parsed p(SKED_DURATION_VALUE, "PT5M");
        ASSERT_EQ(p.kind(), SKED_DURATION_VALUE);
        expect_duration(skedvalue_get_duration(p.v), {0, 0, 0, 5, 0, 0}, "after P1DT2");
    }
    {
        // Leaves a minus sign and a week behind. The next text is a period, so this also covers a
        // leftover that crosses into another start state.
        Parsed failed(SKED_DURATION_VALUE, "-P1W2D");
        EXPECT_EQ(failed.kind(), SKED_NO_VALUE);
        Parsed p(SKED_PERIOD_VALUE, "19970101T180000/PT1S");
        ASSERT_EQ(p.kind(), SKED_PERIOD_VALUE);
        expect_duration(skedvalue_get_period(p.v).duration, {0, 0, 0, 0, 1, 0}, "after -P1W2D");
    }
    {
        // COUNT, UNTIL and two BYMONTH entries have been read by the time the comma before the
        // semicolon fails the rule. The following rule names none of them, so each must read as
        // not given.
        Parsed failed(SKED_RECUR_VALUE, "FREQ=DAILY;COUNT=3;UNTIL=19970101;BYMONTH=1,2,;");
        EXPECT_EQ(failed.kind(), SKED_NO_VALUE);
        Parsed p(SKED_RECUR_VALUE, "FREQ=HOURLY;BYDAY=FR");
        ASSERT_EQ(p.kind(), SKED_RECUR_VALUE);
        const skedrecurrencetype r = skedvalue_get_recur(p.v);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.until.year, 0);
        EXPECT_EQ(list(r.by_month, 12), (std::vector<int>{M}));
        EXPECT_EQ(list(r.by_day, 7), (std::vector<int>{6, M}));
    }
    {
        // A text of another start state after a failure in the middle of a rule.
        Parsed failed(SKED_RECUR_VALUE, "FREQ=DAILY;BYDAY=MO,");
        EXPECT_EQ(failed.kind(), SKED_NO_VALUE);
        Parsed p(SKED_UTCOFFSET_VALUE, "-0100");
        ASSERT_EQ(p.kind(), SKED_UTCOFFSET_VALUE);
        EXPECT_EQ(skedvalue_get_utcoffset(p.v), -3600);
    }
}

TEST(ValueGrammar, TokensBeyondTheLimitFailTheText) {
    // A token of exactly token_max characters is still read; one more fails the whole text,
    // whichever start state it is in.
    const std::string longest(sked::itip::token_max, '1');
    const std::string too_long(sked::itip::token_max + 1, '1');
    Parsed date(SKED_DATE_VALUE, longest);
    ASSERT_EQ(date.kind(), SKED_DATE_VALUE);
    // Only the first eight digits are used, as 1111, 11 and 11; the rest of the long run is
    // ignored.
    expect_time(skedvalue_get_date(date.v), {1111, 11, 11, -1, -1, -1, 0, 1}, "8191 digits");
    EXPECT_EQ(Parsed(SKED_DATE_VALUE, too_long).kind(), SKED_NO_VALUE);
    EXPECT_EQ(Parsed(SKED_DURATION_VALUE, "PT" + too_long + "M").kind(), SKED_NO_VALUE);
    EXPECT_EQ(Parsed(SKED_RECUR_VALUE, "FREQ=DAILY;COUNT=" + too_long).kind(), SKED_NO_VALUE);
    // Checks acceptance only: the number is far too big for COUNT, but its length is within the
    // limit.
    EXPECT_EQ(Parsed(SKED_RECUR_VALUE, "FREQ=DAILY;COUNT=" + longest).kind(), SKED_RECUR_VALUE);
    Parsed after(SKED_DATE_VALUE, "19980312");  // and the next text reads normally
    EXPECT_EQ(after.kind(), SKED_DATE_VALUE);
}

TEST(ValueGrammarDeathTest, KindsWithoutAStartStateStop) {
    // The enumerators are turned into int so that the list has one type together with the sum at
    // its end. EXPECT_DEATH runs its statement in a child process, so the loop goes on after each
    // abort.
    for (int kind : {int{SKED_METHOD_VALUE}, int{SKED_TRIGGER_VALUE}, int{SKED_XNAME_VALUE}, SKED_QUERY_VALUE + 5})
        EXPECT_DEATH(skedparser_parse_value(static_cast<skedvalue_kind>(kind), "PT5M", nullptr),
                     "Assertion `\\(1==0\\)' failed");
}

// Out of memory at any point gives null, never a half-built value, and leaks nothing.
TEST(ValueGrammar, AllocationFailureGivesNull) {
    const struct {
        skedvalue_kind kind;
        const char *text;
    } cases[] = {
        {SKED_DATETIME_VALUE, "19980312T083000Z"},
        {SKED_PERIOD_VALUE, "19970101T180000Z/PT5H"},
        {SKED_RECUR_VALUE, "FREQ=WEEKLY;BYDAY=MO;UNTIL=19971224T000000Z"},
    };
    for (const auto &c : cases) {
        bool succeeded = false;
        // Each pass lets the parse get one allocation further before it fails. The first pass that
        // returns a value needed fewer than n allocations, which ends the loop.
        for (long n = 1; n < 10 && !succeeded; ++n) {
            sked::alloc_fail_at(n, false);
            skedvalue v = skedparser_parse_value(c.kind, c.text, nullptr);
            // Switched off right after the parse, so the checks and the next pass do not run into
            // the failure.
            sked::alloc_fail_at(0, false);
            // Null is the expected result while n still falls within the allocations of the parse.
            if (!v) continue;
            succeeded = true;
            if (c.kind == SKED_RECUR_VALUE) {
                EXPECT_EQ(skedvalue_get_recur(v).freq, SKED_WEEKLY_RECURRENCE);
            }
            skedvalue_free(v);
        }
        // Without this check a parse that returned null on every pass would go unnoticed.
        EXPECT_TRUE(succeeded) << c.text;
    }
}

// ---- Scanner --------------------------------------------------------------------------------

using namespace sked::itip;

// The tokens of `text` in the start state of `kind`, each written as its name or character,
// with the text of run tokens: e.g. "DIGITS(1998) T Z".
std::string tokens(skedvalue_kind kind, const char *text) {
    // Drives the scanner alone, without the grammar. Input and start state must both be set before
    // the first yylex call, which works on state shared with the parser.
    set_scanner_input(text);
    set_parser_value_state(kind);
    std::string out;
    // yylex returns 0 at the end of the text.
    for (int tok; (tok = yylex()) != 0;) {
        if (!out.empty()) out += ' ';
        switch (tok) {
        // yytext is copied at once, because the next yylex call replaces it. DIGITS keeps the text
        // with its zeros, 0830, while INTNUMBER is printed from its number, so 05 shows as INT(5).
        case TOK_DIGITS: out += "DIGITS(" + std::string(yytext) + ")"; break;
        case TOK_INTNUMBER: out += "INT(" + std::to_string(yylval_int) + ")"; break;
        case TOK_STRING: out += "STRING(" + std::string(yytext) + ")"; break;
        case TOK_EOL: out += "EOL"; break;
        case TOK_TIME_CHAR: out += "T"; break;
        case TOK_UTC_CHAR: out += "Z"; break;
        case TOK_EQUALS: out += "="; break;
        case TOK_COMMA: out += ","; break;
        case TOK_SEMICOLON: out += ";"; break;
        // Tokens below 256 are single characters that stand for themselves, such as P or the minus
        // sign; larger ones left over here are keywords.
        default:
            if (tok < 256) out += static_cast<char>(tok);
            else out += std::string(yytext);  // a keyword: its text as read
        }
    }
    return out;
}

TEST(ValueScanner, TokensPerStartState) {
    // Characters that no token of the start state matches are dropped silently. That is how
    // SATURDAY becomes SA TU, THURSDAY just TH, and FOO=1 only = and a number, which the grammar
    // then refuses. Keywords match at their longest: BYMONTHDAYS gives BYMONTHDAY, not BYMONTH. A
    // line end is a token, so a value text with a newline after it fails in the tests above.
    const struct {
        skedvalue_kind kind;
        const char *text;
        const char *want;
    } cases[] = {
        {SKED_DATETIME_VALUE, "1998 03-12t0830z", "DIGITS(1998) DIGITS(03) DIGITS(12) T DIGITS(0830) Z"},
        {SKED_DATETIME_VALUE, "19980312\r\n\rP", "DIGITS(19980312) EOL"},
        {SKED_DURATION_VALUE, "-P1DT2H", "- P DIGITS(1) D T DIGITS(2) H"},
        {SKED_DURATION_VALUE, "p1w/Z", "p DIGITS(1) w"},
        {SKED_PERIOD_VALUE, "1T2Z/PT5H30M", "DIGITS(1) T DIGITS(2) Z / P T DIGITS(5) H DIGITS(30) M"},
        {SKED_RECUR_VALUE, "FREQ=WEEKLY;BYDAY=MO,-1FR;UNTIL=19971224T000000Z",
         "FREQ = WEEKLY ; BYDAY = MO , DIGITS(-1) FR ; UNTIL = DIGITS(19971224) T DIGITS(000000) Z"},
        {SKED_RECUR_VALUE, "freq=daily", "freq = daily"},
        {SKED_RECUR_VALUE, "FOO=1", "= DIGITS(1)"},
        {SKED_RECUR_VALUE, "THURSDAY MONTHLY BYMONTHDAYS T1 TU", "TH MONTHLY BYMONTHDAY T DIGITS(1) TU"},
        {SKED_RECUR_VALUE, "SATURDAY", "SA TU"},
        {SKED_UTCOFFSET_VALUE, "-053000", "- INT(5) INT(30) INT(0)"},
        {SKED_UTCOFFSET_VALUE, "+5:30 +053", "+ INT(30) + INT(5)"},
        {SKED_INTEGER_VALUE, "12.5 x -3", "INT(12) INT(-3)"},
        {SKED_URI_VALUE, "abc\r\n\r\n", "STRING(abc\r) EOL EOL"},
        {SKED_TEXT_VALUE, "19980312T0830Z", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(tokens(c.kind, c.text), c.want) << c.text;
}

// Each field takes its width at most and ends early at a character that cannot continue the
// number, so -1-2-3 gives -1, -2, -3. In 12--5 the month fails on the double minus, and the day
// stays 0 as well. An empty time gives zeros here, not the -1 of a DATE, and is_utc stays 0 since
// no Z is passed in.
TEST(ValueScanner, FillDatetimeReadsLikeSscanf) {
    const struct {
        const char *date;
        const char *time;
        skedtimetype want;
    } cases[] = {
        {"19980312", "083015", {1998, 3, 12, 8, 30, 15, 0, 0}},
        {"199", "", {199, 0, 0, 0, 0, 0, 0, 0}},
        {"-1-2-3", "+1", {-1, -2, -3, 1, 0, 0, 0, 0}},
        {"12--5", "1-", {12, 0, 0, 1, 0, 0, 0, 0}},  // reading stops at the first failed field
        {"", "", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) expect_time(fill_datetime(c.date, c.time), c.want, c.date);
    // After the plus comes no digit, so nothing is converted and the result is 0, not an error.
    EXPECT_EQ(number("+-5"), 0);
    EXPECT_EQ(number("-12ab"), -12);
    EXPECT_EQ(number("99999999999999999999"), -1);  // strtol saturates, int keeps the low bits
}

}  // namespace
