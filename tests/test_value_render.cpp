// The iCalendar text of every value kind and the ordering of two values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sked.h"
#include "sked_test.h"
#include "skedinternal.h"

namespace {

// Renders `v` through the dispatcher, frees it, and gives the text ("<null>" for null).
std::string render(skedvalue v) { return sked_test::render_and_free(v); }

// Gives `n` copies of `s` in a row, or the empty string when `n` is 0 or less.
std::string rep(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The arguments are year, month, day, hour, minute, second and a UTC flag; with the flag at 1 the
// rendered time ends in Z.
constexpr auto at = sked_test::date_time;

// Takes the counts from the largest unit to the smallest, with the sign last: dur(0, 0, 0, 15, 0,
// 1) is "-PT15M". The counts are unsigned, so the direction lies in `is_neg` alone.
skeddurationtype dur(unsigned w, unsigned d, unsigned h, unsigned m, unsigned s, int neg = 0) {
    skeddurationtype out;
    out.days = d;
    out.weeks = w;
    out.hours = h;
    out.minutes = m;
    out.seconds = s;
    out.is_neg = neg;
    return out;
}

// ---- TEXT: escapes ---------------------------------------------------------------------------
//
// A value's text is what follows the colon, not a line: it is never folded here (the line
// writer folds whole content lines, see test_render.cpp).

struct TextCase {
    // Printed when the row fails, since the texts themselves hold control characters or run to
    // hundreds of bytes.
    const char *name;
    std::string in, out;
};

// Checks which bytes TEXT rendering escapes, which it leaves alone, and that length never adds a
// fold. In "1\r\r\n2" the first CR counts as a break of its own and the CR LF after it as one
// more, which makes two \n. The run of escapes turns 4 bytes into 8, fifty times over, and must
// come out as 400 unbroken characters.
TEST(ValueRender, TextEscapes) {
    const std::vector<TextCase> cases = {
        // the four escapes of RFC 5545
        {"special bytes", "a;b,c", "a\\;b\\,c"},
        {"backslash doubled", "C:\\dir", "C:\\\\dir"},
        {"line feed", "1\n2", "1\\n2"},
        // a CR LF pair and a lone CR are line breaks as well: one \n each
        {"CR LF", "1\r\n2", "1\\n2"},
        {"lone CR", "1\r2", "1\\n2"},
        {"CR CR LF", "1\r\r\n2", "1\\n\\n2"},
        // written as they are
        {"double quote", "href=\"x\"", "href=\"x\""},
        {"tab", "a\tb", "a\tb"},
        {"other control bytes", "4\b5\f6", "4\b5\f6"},
        {"colon kept", "a:b", "a:b"},
        {"caret kept", "a^b", "a^b"},
        {"empty", "", ""},
        // never folded
        {"100 letters", rep("a", 100), rep("a", 100)},
        {"30 commas", rep(",", 30), rep("\\,", 30)},
        {"a run of escapes", rep("\\;,\n", 50), rep("\\\\\\;\\,\\n", 50)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(render(skedvalue_new_text(c.in.c_str())), c.out) << c.name;
}

// A value made by kind alone holds no text yet, which is different from holding an empty one: the
// first renders to null, the second to "".
TEST(ValueRender, TextWithoutTextOrValueIsNull) {
    EXPECT_EQ(skedvalue_text_as_sked_string(nullptr), nullptr);
    EXPECT_EQ(render(skedvalue_new(SKED_TEXT_VALUE)), "<null>");
    EXPECT_EQ(render(skedvalue_new(SKED_CALADDRESS_VALUE)), "<null>");
}

TEST(ValueRender, TextRenderingSurvivesExhaustedMemory) {
    // The value is built before the failure is armed, so that the failure hits the rendering and
    // not the construction. Each "x;" grows to three characters, so 1000 bytes of input need 1500
    // of output.
    skedvalue v = skedvalue_new_text(rep("x;", 500).c_str());
    sked::alloc_fail_at(1, true);
    EXPECT_EQ(skedvalue_as_sked_string(v), nullptr);
    sked::alloc_fail_at(0, false);
    // The same value renders once memory is back, so the failed attempt must have left it intact.
    EXPECT_NE(skedvalue_as_sked_string(v), nullptr);
    skedvalue_free(v);
}

// ---- durations and offsets ------------------------------------------------------------------

TEST(ValueRender, Durations) {
    // Counts are written as given and never carried into a larger unit: 90 minutes stay PT90M.
    // Units with a zero count are dropped, and the T appears only when a time unit follows. A span
    // with nothing left to write becomes PT0S, because a bare P would not be a duration.
    const struct {
        skeddurationtype d;
        const char *out;
    } cases[] = {
        {dur(0, 1, 2, 0, 0), "P1DT2H"},
        {dur(0, 0, 0, 90, 0), "PT90M"},
        {dur(1, 2, 0, 0, 0), "P1W2D"},
        {dur(1, 2, 3, 4, 5), "P1W2DT3H4M5S"},
        {dur(0, 0, 1, 0, 5), "PT1H5S"},
        {dur(0, 3, 0, 0, 0), "P3D"},
        {dur(0, 0, 0, 0, 3000000000u), "PT3000000000S"},  // counts are unsigned
        {dur(0, 0, 0, 0, 0), "PT0S"},                     // an all-zero span still reads back
        {dur(0, 0, 0, 15, 0, 1), "-PT15M"},
        {dur(0, 0, 0, 0, 0, 1), "-PT0S"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(render(skedvalue_new_duration(c.d)), c.out);
        // render() has freed the first value, so a second one is made to call the duration
        // function directly. The dispatcher and that function must agree.
        skedvalue v = skedvalue_new_duration(c.d);
        EXPECT_STREQ(skedvalue_duration_as_sked_string(v), c.out);
        skedvalue_free(v);
    }
}

TEST(ValueRender, UtcOffsets) {
    // The number splits into hours, minutes and seconds: 45296 is 12*3600 + 34*60 + 56, hence
    // +123456. The sign belongs to the whole offset, so -1 keeps its minus although hours and
    // minutes are zero, and zero itself is written with a plus.
    const struct {
        int seconds;
        const char *out;
    } cases[] = {
        // seconds only when there are any
        {-3600, "-0100"}, {3599, "+005959"}, {18000, "+0500"}, {-16200, "-0430"},
        {0, "+0000"},     {-1, "-000001"},   {45296, "+123456"},
    };
    for (const auto &c : cases) EXPECT_EQ(render(skedvalue_new_utcoffset(c.seconds)), c.out) << c.seconds;
}

// ---- dates, times and periods ---------------------------------------------------------------

TEST(ValueRender, DatesAndTimes) {
    // Both have the same fields and differ in the UTC flag alone, which decides on the final Z.
    const skedtimetype utc = at(1998, 3, 12, 8, 30, 0, 1), local = at(1998, 3, 12, 8, 30, 0, 0);
    skedtimetype as_date = utc;
    // The time fields stay filled in, so the expected "19980312" shows that the flag, and not
    // missing time fields, makes a date of it.
    as_date.is_date = 1;
    // Rendering does not check ranges: the five-digit year is written whole, each -1 appears as
    // "-1", and a UTC flag of 2 adds no Z.
    skedtimetype odd = at(12345, 1, 2, -1, -1, -1, 2);  // fields print as they are
    EXPECT_EQ(render(skedvalue_new_datetime(utc)), "19980312T083000Z");
    EXPECT_EQ(render(skedvalue_new_datetime(local)), "19980312T083000");
    EXPECT_EQ(render(skedvalue_new_date(utc)), "19980312");
    EXPECT_EQ(render(skedvalue_new_time(utc)), "083000Z");
    EXPECT_EQ(render(skedvalue_new_datetimedate(as_date)), "19980312");
    EXPECT_EQ(render(skedvalue_new_datetimedate(local)), "19980312T083000");
    EXPECT_EQ(render(skedvalue_new_datetime(odd)), "123450102T-1-1-1");

    // The three print functions append to the string already in the buffer, so it must be
    // terminated beforehand and have room for the rest. Here 3 + 8 + 6 + 16 characters and the
    // terminator take 34 of the 64 bytes.
    char buf[64] = "at ";
    skedvalue_print_date_to_string(buf, &utc);
    skedvalue_print_time_to_string(buf, &local);
    skedvalue_print_datetime_to_string(buf, &utc);
    EXPECT_STREQ(buf, "at 19980312083000" "19980312T083000Z");
}

TEST(ValueRender, Periods) {
    skedperiodtype by_end, by_duration;
    // Zeroes both alternatives, end and duration, so that the fields not set below hold no
    // leftovers.
    std::memset(&by_end, 0, sizeof by_end);
    by_end.start = at(1998, 3, 12, 8, 30, 0, 1);
    by_end.end = at(1998, 3, 12, 9, 30, 0, 1);
    by_duration = by_end;
    // With the end fields at -1 the rendering falls back on the duration, which gives start/PT2H
    // instead of start/end.
    by_duration.end = skedtimetype{-1, -1, -1, -1, -1, -1, 0, 0};
    by_duration.duration = dur(0, 0, 2, 0, 0);
    skedperiodtype date_start = by_duration;
    // The date flag on the start is ignored within a period: its time is still written.
    date_start.start.is_date = 1;

    EXPECT_EQ(render(skedvalue_new_period(by_end)), "19980312T083000Z/19980312T093000Z");
    EXPECT_EQ(render(skedvalue_new_period(by_duration)), "19980312T083000Z/PT2H");
    EXPECT_EQ(render(skedvalue_new_period(date_start)), "19980312T083000Z/PT2H");
    EXPECT_EQ(render(skedvalue_new_datetimeperiod(by_end)), "19980312T083000Z/19980312T093000Z");
    // Made as a date-time-or-period, the same value gives its start alone when it has no end; the
    // duration does not appear.
    EXPECT_EQ(render(skedvalue_new_datetimeperiod(by_duration)), "19980312T083000Z");
}

// ---- recurrence rules -----------------------------------------------------------------------

skedrecurrencetype rule(skedrecurrencetype_frequency f) {
    // Clearing comes first because it also resets the BY lists and the other parts; a rule that
    // has only its frequency set must render as just FREQ.
    skedrecurrencetype r;
    skedrecurrencetype_clear(&r);
    r.freq = f;
    return r;
}

// Writes the entries to the front of the list and leaves the rest as it was, so after rule() the
// remainder still marks the end of the list. There is no bounds check: the caller must not pass
// more than N entries.
template <size_t N>
void fill(short (&list)[N], std::initializer_list<int> entries) {
    size_t i = 0;
    for (int e : entries) list[i++] = static_cast<short>(e);
}

// Lists the numbers from `from` to `to`, both included, so numbers(1, 3) is "1,2,3". The result is
// empty when `from` is larger.
std::string numbers(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += (i > from ? "," : "") + std::to_string(i);
    return out;
}

TEST(ValueRender, RecurrenceRules) {
    // Pairs of a rule and its text, collected first and rendered together in the loop at the end.
    // push_back copies the rule, so `weekly` can serve again as the base of `wkst`.
    std::vector<std::pair<skedrecurrencetype, std::string>> cases;
    cases.push_back({rule(SKED_DAILY_RECURRENCE), "FREQ=DAILY"});

    auto weekly = rule(SKED_WEEKLY_RECURRENCE);
    // Set to show that parts are left out when unset and come in a fixed order when present, here
    // COUNT, INTERVAL, BYDAY.
    weekly.count = 10;
    weekly.interval = 2;
    fill(weekly.by_day, {SKED_MONDAY_WEEKDAY, SKED_FRIDAY_WEEKDAY});
    cases.push_back({weekly, "FREQ=WEEKLY;COUNT=10;INTERVAL=2;BYDAY=MO,FR"});

    auto until_date = rule(SKED_YEARLY_RECURRENCE);
    // UNTIL follows the kind of its time: marked as a date it is written without a time part,
    // while the UTC date-time below keeps its time and the Z.
    until_date.until = skedtimetype{1999, 12, 31, -1, -1, -1, 0, 1};
    cases.push_back({until_date, "FREQ=YEARLY;UNTIL=19991231"});
    auto until_utc = rule(SKED_HOURLY_RECURRENCE);
    until_utc.until = at(1999, 1, 2, 3, 4, 5, 1);
    cases.push_back({until_utc, "FREQ=HOURLY;UNTIL=19990102T030405Z"});

    auto monthday = rule(SKED_MONTHLY_RECURRENCE);
    fill(monthday.by_month_day, {1, -1});
    cases.push_back({monthday, "FREQ=MONTHLY;BYMONTHDAY=1,-1"});

    // Ordinals in BYDAY: n*8+weekday, negated for counting from the end.
    auto ordinals = rule(SKED_MONTHLY_RECURRENCE);
    // Weekday codes run from 1 for Sunday to 7 for Saturday, so 2TU is 2*8+3 = 19, -1FR is
    // -(1*8+6) = -14 and 53SA is 53*8+7 = 431. A plain SU is the bare code 1, without an ordinal.
    fill(ordinals.by_day, {SKED_RECURRENCE_BYDAY_ENCODE(2, SKED_TUESDAY_WEEKDAY),
                           SKED_RECURRENCE_BYDAY_ENCODE(-1, SKED_FRIDAY_WEEKDAY),
                           SKED_SUNDAY_WEEKDAY,
                           SKED_RECURRENCE_BYDAY_ENCODE(53, SKED_SATURDAY_WEEKDAY)});
    cases.push_back({ordinals, "FREQ=MONTHLY;BYDAY=2TU,-1FR,SU,53SA"});

    auto wkst = weekly;
    wkst.week_start = SKED_MONDAY_WEEKDAY;
    cases.push_back({wkst, "FREQ=WEEKLY;COUNT=10;INTERVAL=2;BYDAY=MO,FR;WKST=MO"});
    // A week start that names no weekday (as a C caller may store) is left out.
    auto odd_wkst = rule(SKED_DAILY_RECURRENCE);
    const int nine = 9;
    // Copies the bytes of an int into the field, since casting a number beyond the range of an
    // enum is undefined in C++.
    std::memcpy(&odd_wkst.week_start, &nine, sizeof nine);
    cases.push_back({odd_wkst, "FREQ=DAILY"});

    // Every list, in the order they are written, and full lists written whole.
    auto all = rule(SKED_SECONDLY_RECURRENCE);
    fill(all.by_second, {0, 59});
    fill(all.by_minute, {30});
    fill(all.by_hour, {23});
    // The codes 1 to 7 in turn, expected as SU to SA.
    for (int d = 0; d < 7; ++d) all.by_day[d] = static_cast<short>(d + 1);
    fill(all.by_month_day, {-31});
    fill(all.by_year_day, {366});
    for (int w = 0; w < 53; ++w) all.by_week_no[w] = static_cast<short>(w + 1);
    fill(all.by_month, {12});
    // Fills the list with -1 down to -366, so the longest list is also tested with a sign on each
    // entry.
    for (int p = 0; p < 366; ++p) all.by_set_pos[p] = static_cast<short>(-(p + 1));
    std::string setpos;
    // The minus goes in with the separator: "-" before the first number and ",-" before the
    // others, giving "-1,-2,-3" and so on.
    for (int p = 1; p <= 366; ++p) setpos += (p > 1 ? ",-" : "-") + std::to_string(p);
    cases.push_back({all, "FREQ=SECONDLY;BYSECOND=0,59;BYMINUTE=30;BYHOUR=23;BYDAY=SU,MO,TU,WE,TH,FR,SA"
                          ";BYMONTHDAY=-31;BYYEARDAY=366;BYWEEKNO=" + numbers(1, 53) +
                          ";BYMONTH=12;BYSETPOS=" + setpos});

    // Fills BYYEARDAY for a whole leap year; the rule above sets a single entry there.
    auto year_days = rule(SKED_YEARLY_RECURRENCE);
    for (int d = 0; d < 366; ++d) year_days.by_year_day[d] = static_cast<short>(d + 1);
    cases.push_back({year_days, "FREQ=YEARLY;BYYEARDAY=" + numbers(1, 366)});

    for (const auto &[r, text] : cases) EXPECT_EQ(render(skedvalue_new_recur(r)), text);

    // Without a frequency there is no rule to write, so the result is null and not a text that
    // lacks FREQ.
    EXPECT_EQ(render(skedvalue_new_recur(rule(SKED_NO_RECURRENCE))), "<null>");
    EXPECT_EQ(render(skedvalue_new(SKED_RECUR_VALUE)), "<null>");
}

// A frequency or weekday code without a name stops the rendering, as a failed argument check.
TEST(ValueRenderDeathTest, UnnamedRuleCodesStop) {
    // The code 8 has no frequency name. The other rule starts with a good weekday and fails at its
    // second entry, which has ordinal 1 but weekday 0.
    auto bad_freq = rule(static_cast<skedrecurrencetype_frequency>(8));
    auto bad_day = rule(SKED_WEEKLY_RECURRENCE);
    fill(bad_day.by_day, {SKED_MONDAY_WEEKDAY, SKED_RECURRENCE_BYDAY_ENCODE(1, 0)});
    for (const auto &r : {bad_freq, bad_day}) {
        skedvalue v = skedvalue_new_recur(r);
        // The assertion ends a child process, so the value still exists in this one and is freed
        // below. Both rules must stop at the same check, the one on the looked-up name.
        EXPECT_DEATH(skedvalue_as_sked_string(v),
                     "skedvalue_recur_as_sked_string: Assertion `\\(name!=0\\)' failed");
        skedvalue_free(v);
    }
}

// ---- the other kinds ------------------------------------------------------------------------

TEST(ValueRender, OtherKinds) {
    // BOOLEAN is written as RFC 5545 has it, so that it reads back
    EXPECT_EQ(render(skedvalue_new_boolean(1)), "TRUE");
    // Boolean rendering goes by the words of the format, not by the digits 1 and 0 that the value
    // was made from.
    EXPECT_EQ(render(skedvalue_new_boolean(0)), "FALSE");
    EXPECT_EQ(render(skedvalue_new_integer(-42)), "-42");
    EXPECT_EQ(render(skedvalue_new_float(2.5f)), "2.500000");
    EXPECT_EQ(render(skedvalue_new_geo(skedgeotype{37.5f, -122.25f})), "37.500000;-122.250000");
    // Addresses and URIs keep their semicolons and commas bare, unlike TEXT, because escaping
    // applies to TEXT alone.
    EXPECT_EQ(render(skedvalue_new_caladdress("MAILTO:a;b,c@example.com")), "MAILTO:a;b,c@example.com");
    EXPECT_EQ(render(skedvalue_new_uri("http://example.com/a,b")), "http://example.com/a,b");
    EXPECT_EQ(render(skedvalue_new_binary("AAAA")), "AAAA");  // its base64 text, unchanged
    EXPECT_EQ(render(skedvalue_new_method(SKED_METHOD_REQUEST)), "REQUEST");
    // From here on the values have no text of their own, and null is the answer for each: a method
    // without a name, kinds that are not rendered, a number outside the enumeration and a null
    // value.
    EXPECT_EQ(render(skedvalue_new_method(SKED_METHOD_NONE)), "<null>");
    EXPECT_EQ(render(skedvalue_new_query("SELECT")), "<null>");
    EXPECT_EQ(render(skedvalue_new(SKED_NO_VALUE)), "<null>");
    EXPECT_EQ(render(skedvalue_new(SKED_XNAME_VALUE)), "<null>");
    EXPECT_EQ(render(skedvalue_new(static_cast<skedvalue_kind>(99))), "<null>");
    EXPECT_EQ(skedvalue_as_sked_string(nullptr), nullptr);
}

// A trigger is its duration, or (UTC, as RFC 5545 has date-time triggers) its date-time.
skedtriggertype trigger_of(const skeddurationtype &d) {
    skedtriggertype t;
    // Zeroing leaves the time unset, which is what makes the rendering choose the duration. That
    // also holds for a duration of zero, where both parts are zero and the text is PT0S.
    std::memset(&t, 0, sizeof t);
    t.duration = d;
    return t;
}
skedtriggertype trigger_at(const skedtimetype &when) {
    skedtriggertype t;
    // The counterpart of trigger_of(): the duration stays zero, and the time that is set decides
    // the text.
    std::memset(&t, 0, sizeof t);
    t.time = when;
    return t;
}

TEST(ValueRender, Triggers) {
    // Covers both forms of a trigger: signed durations, including zero, and a date-time in UTC.
    const struct {
        const char *name;
        skedtriggertype t;
        const char *text;
    } cases[] = {
        {"before the start", trigger_of(dur(0, 0, 0, 15, 0, 1)), "-PT15M"},
        {"after the start", trigger_of(dur(0, 1, 2, 0, 0)), "P1DT2H"},
        {"at the start", trigger_of(dur(0, 0, 0, 0, 0)), "PT0S"},
        {"weeks", trigger_of(dur(2, 0, 0, 0, 0, 1)), "-P2W"},
        {"absolute, in UTC", trigger_at(at(1998, 1, 1, 5, 0, 0, 1)), "19980101T050000Z"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(render(skedvalue_new_trigger(c.t)), c.text) << c.name;
        // The same trigger once more as a whole property, to check that the line carries the same
        // text after its name and ends in CR LF.
        skedproperty p = skedproperty_new_trigger(c.t);
        EXPECT_EQ(std::string(skedproperty_as_sked_string_with(p, SKED_RENDER_RFC5545)),
                  std::string("TRIGGER:") + c.text + "\r\n")
            << c.name;
        // Freed only after the comparison, which reads the text rendered from this property.
        skedproperty_free(p);
    }
}

TEST(ValueRender, Attachments) {
    char b64[] = "QUJD", url[] = "http://example.com/f";
    skedattachtype a;
    std::memset(&a, 0, sizeof a);
    // The fields are added one after another and not exchanged, so the results also show
    // precedence: with both set, the base64 text wins over the URL.
    a.url = url;
    EXPECT_EQ(render(skedvalue_new_attach(a)), url);
    a.base64 = b64;
    EXPECT_EQ(render(skedvalue_new_attach(a)), b64);
    a.binary = sked::xstrdup("raw");
    EXPECT_EQ(render(skedvalue_new_attach(a)), "skedvalue_binary_as_sked_string is not implemented yet");

    std::memset(&a, 0, sizeof a);
    // The error number is sticky, so it is cleared first; the code checked below then has to come
    // from this attachment.
    skederror_clear_errno();
    // With no field set there is nothing to render. The call gives null and records malformed
    // data, whereas the kinds without a rendering are tested for null alone.
    EXPECT_EQ(render(skedvalue_new_attach(a)), "<null>");
    EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
}

// ---- ordering -------------------------------------------------------------------------------

TEST(ValueCompare, ResultsPerKind) {
    // Binary values are equal only to themselves: two values made from the same text compare as
    // different. The equal case therefore needs one value on both sides, which is kept outside the
    // table.
    skedvalue shared = skedvalue_new_binary("same");
    char *block = sked::xstrdup("blob");
    skedattachtype att;
    std::memset(&att, 0, sizeof att);
    att.binary = block;
    // Attachments behave likewise: this value equals itself, but not its clone.
    skedvalue attach = skedvalue_new_attach(att);
    const skedtriggertype t1 = trigger_of(dur(0, 0, 0, 0, 0)), t2 = trigger_of(dur(0, 0, 0, 5, 0));

    // Some results follow from how the kinds are compared. Durations and triggers go by their
    // text, so PT90M is greater than PT2H because '9' sorts after '2', although the span is
    // shorter. Bytes compare unsigned, so 0xe9 (233) sorts after 'z' (122). A NaN is neither less
    // nor greater than 1.0, which comes out as equal. Booleans and methods have no order, just
    // equal or not equal.
    const struct {
        const char *name;
        skedvalue a, b;
        skedparameter_xskdcomparetype want;
    } cases[] = {
        {"integers", skedvalue_new_integer(3), skedvalue_new_integer(5), SKED_XSKDCOMPARETYPE_LESS},
        {"integers equal", skedvalue_new_integer(-7), skedvalue_new_integer(-7), SKED_XSKDCOMPARETYPE_EQUAL},
        {"offsets", skedvalue_new_utcoffset(3600), skedvalue_new_utcoffset(-3600), SKED_XSKDCOMPARETYPE_GREATER},
        {"kinds differ", skedvalue_new_text("3"), skedvalue_new_integer(3), SKED_XSKDCOMPARETYPE_NOTEQUAL},
        {"texts", skedvalue_new_text("abc"), skedvalue_new_text("abd"), SKED_XSKDCOMPARETYPE_LESS},
        {"prefix first", skedvalue_new_text("ab"), skedvalue_new_text("abc"), SKED_XSKDCOMPARETYPE_LESS},
        {"bytes unsigned", skedvalue_new_text("\xe9"), skedvalue_new_text("z"), SKED_XSKDCOMPARETYPE_GREATER},
        {"addresses", skedvalue_new_caladdress("mailto:a"), skedvalue_new_caladdress("mailto:a"), SKED_XSKDCOMPARETYPE_EQUAL},
        {"no text sorts first", skedvalue_new(SKED_URI_VALUE), skedvalue_new_uri(""), SKED_XSKDCOMPARETYPE_LESS},
        {"date-times", skedvalue_new_datetime(at(1998, 3, 12, 8, 30, 0, 0)),
         skedvalue_new_datetime(at(1998, 3, 12, 9, 0, 0, 0)), SKED_XSKDCOMPARETYPE_LESS},
        {"durations by text", skedvalue_new_duration(dur(0, 0, 0, 90, 0)),
         skedvalue_new_duration(dur(0, 0, 2, 0, 0)), SKED_XSKDCOMPARETYPE_GREATER},
        {"triggers by text", skedvalue_new_trigger(trigger_of(dur(0, 0, 0, 15, 0, 1))),
         skedvalue_new_trigger(trigger_of(dur(0, 0, 0, 15, 0, 1))), SKED_XSKDCOMPARETYPE_EQUAL},
        {"triggers differ", skedvalue_new_trigger(t1), skedvalue_new_trigger(t2), SKED_XSKDCOMPARETYPE_LESS},  // PT0S, PT5M
        {"floats", skedvalue_new_float(2.5f), skedvalue_new_float(1.0f), SKED_XSKDCOMPARETYPE_GREATER},
        {"float nan", skedvalue_new_float(__builtin_nanf("")), skedvalue_new_float(1.0f), SKED_XSKDCOMPARETYPE_EQUAL},
        {"booleans", skedvalue_new_boolean(1), skedvalue_new_boolean(0), SKED_XSKDCOMPARETYPE_NOTEQUAL},
        {"booleans equal", skedvalue_new_boolean(1), skedvalue_new_boolean(1), SKED_XSKDCOMPARETYPE_EQUAL},
        {"methods", skedvalue_new_method(SKED_METHOD_ADD), skedvalue_new_method(SKED_METHOD_ADD), SKED_XSKDCOMPARETYPE_EQUAL},
        {"methods differ", skedvalue_new_method(SKED_METHOD_ADD), skedvalue_new_method(SKED_METHOD_READ), SKED_XSKDCOMPARETYPE_NOTEQUAL},
        {"binary copies differ", skedvalue_new_binary("same"), skedvalue_new_binary("same"), SKED_XSKDCOMPARETYPE_NOTEQUAL},
        {"binary itself", shared, shared, SKED_XSKDCOMPARETYPE_EQUAL},
        {"attachment itself", attach, attach, SKED_XSKDCOMPARETYPE_EQUAL},
        {"attachment copy", attach, skedvalue_new_clone(attach), SKED_XSKDCOMPARETYPE_NOTEQUAL},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(skedvalue_compare(c.a, c.b), c.want) << c.name;
        // The table owns its values except `shared` and `attach`, which appear in several places.
        // Skipping those on the left, and the right side when it is the same pointer, frees each
        // value once; the clone of `attach` is still freed here.
        if (c.a != shared && c.a != attach) skedvalue_free(c.a);
        if (c.b != c.a) skedvalue_free(c.b);
    }
    // Freed after the loop, since rows anywhere in the table may refer to them.
    skedvalue_free(shared);
    skedvalue_free(attach);
}

TEST(ValueCompareDeathTest, KindsWithoutAnOrderStop) {
    // Zeroed and cleared contents are enough, because the comparison stops on the kind.
    skedperiodtype p;
    std::memset(&p, 0, sizeof p);
    skedrecurrencetype r;
    skedrecurrencetype_clear(&r);
    const struct {
        const char *name;
        skedvalue v;
    } cases[] = {
        {"period", skedvalue_new_period(p)},
        {"geo", skedvalue_new_geo(skedgeotype{1, 2})},
        {"recur", skedvalue_new_recur(r)},
        {"query", skedvalue_new_query("q")},
        {"x-name", skedvalue_new(SKED_XNAME_VALUE)},
        {"no value", skedvalue_new(SKED_NO_VALUE)},
        {"outside the enumeration", skedvalue_new(static_cast<skedvalue_kind>(99))},
    };
    for (const auto &c : cases) {
        // Each value is compared with itself, so being the same pointer does not save these kinds
        // from stopping. The source line is matched as any number, to keep the test independent of
        // where the check stands.
        EXPECT_DEATH(skedvalue_compare(c.v, c.v),
                     "skedvalue_compare\\(\\), skedvalue.cpp:[0-9]+: Comparison not implemented for value type")
            << c.name;
        skedvalue_free(c.v);
    }
    // An integer, a kind that does have an order, so the null argument is what stops the call. The
    // pattern names the argument at fault, which shows that each side has its own check.
    skedvalue v = skedvalue_new_integer(1);
    EXPECT_DEATH(skedvalue_compare(v, nullptr), "\\(b!=0\\)");
    EXPECT_DEATH(skedvalue_compare(nullptr, v), "\\(a!=0\\)");
    skedvalue_free(v);
}

}  // namespace
