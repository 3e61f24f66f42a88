// Value records: date-time from a time count, duration in seconds (32-bit wrap, sign),
// clearing a recurrence rule, the BYDAY ordinal encoding, and the attachment record.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sked.h"
#include "skedinternal.h"

namespace {

// Pins down the exact numbers and ownership rules of plain records. The first four tests work on
// local tables or a local record and leave nothing to release. The attachment tests take a counted
// record through create, set, share and free: content is either borrowed from the caller or taken
// over, and the free that drops the last reference also releases what was taken over. One test
// arms injected allocation failures and disarms them again after the call under test, and the last
// one expects each attachment function it calls to abort on a null record.
TEST(TimeFromTimet, BreaksDownInUtcAndKeepsTheDateFlag) {
    const struct {
        time_t v;
        int date;
        int y, mo, d, h, mi, s;
    } table[] = {
        {0, 0, 1970, 1, 1, 0, 0, 0},
        {86399, 5, 1970, 1, 1, 23, 59, 59},
        {951782400, 1, 2000, 2, 29, 0, 0, 0},    // leap day
        {-1, 0, 1969, 12, 31, 23, 59, 59},       // before the epoch
        {4107542399, 0, 2100, 2, 28, 23, 59, 59}, // past 2038; 2100 is no leap year
    };
    // The rows past 2038 and before 1970 need a signed time count wider than 32 bits: 4107542399
    // is above 2147483647, and -1 must give the second before the epoch.
    for (const auto &row : table) {
        const skedtimetype t = skedtimetype_from_timet(row.v, row.date);
        EXPECT_EQ(t.year, row.y) << row.v;
        EXPECT_EQ(t.month, row.mo) << row.v;
        EXPECT_EQ(t.day, row.d) << row.v;
        EXPECT_EQ(t.hour, row.h) << row.v;
        EXPECT_EQ(t.minute, row.mi) << row.v;
        EXPECT_EQ(t.second, row.s) << row.v;
        EXPECT_EQ(t.is_utc, 1);
        // The flag comes back as passed, not reduced to 0 or 1: the second row passes 5 and
        // expects 5. That row also expects 23:59:59, so a set date flag does not blank the time of
        // day.
        EXPECT_EQ(t.is_date, row.date);
    }
}

TEST(DurationAsTimet, SumsWrapsIn32BitsAndHonoursTheSign) {
    // Modulo 2^32 this value acts as -1 in each unsigned field, so the last row sums to -(86400 +
    // 604800 + 3600 + 60 + 1) = -694861 although its sign flag is 0.
    const unsigned all = 0xffffffffu;
    // The 32-bit limit lies between 3550 and 3551 weeks: 3550 * 604800 = 2147040000 is still below
    // 2147483647, while 3551 * 604800 = 2147644800 is above it and comes out as -2147322496.
    const struct {
        skeddurationtype dur;  // days, weeks, hours, minutes, seconds, is_neg
        long long expected;
    } table[] = {
        {{0, 0, 0, 0, 0, 0}, 0},
        {{1, 1, 1, 1, 1, 0}, 694861},
        {{1, 1, 1, 1, 1, 1}, -694861},
        {{0, 0, 0, 15, 0, 1}, -900},                     // TRIGGER:-PT15M
        {{0, 3550, 0, 0, 0, 0}, 2147040000},             // fits
        {{0, 3551, 0, 0, 0, 0}, 2147644800LL - 4294967296LL},  // wraps negative
        {{0, 0, 0, 0, 0x80000000u, 1}, INT_MIN},         // negating the minimum stays there
        {{all, all, all, all, all, 0}, -694861},         // the "unused" fill of a period
    };
    // Widening the result to long long lets the table hold its expected values as plain 64-bit
    // arithmetic, without a second wrap on the expected side.
    for (const auto &row : table)
        EXPECT_EQ(static_cast<long long>(skeddurationtype_as_timet(row.dur)), row.expected)
            << row.dur.days << "d " << row.dur.weeks << "w " << row.dur.seconds << "s neg "
            << row.dur.is_neg;
}

TEST(RecurrenceClear, MarksEveryListAndResetsTheScalars) {
    skedrecurrencetype r;
    // Filling the record with a nonzero byte first makes a member that the clear call skips show
    // up; in a zeroed record a forgotten count or interval would pass.
    std::memset(&r, 0x11, sizeof r);
    skedrecurrencetype_clear(&r);

    EXPECT_EQ(r.freq, SKED_NO_RECURRENCE);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.interval, 0);
    EXPECT_EQ(r.week_start, SKED_NO_WEEKDAY);
    // Only the year of the end date becomes 0. The other seven members must all hold one and the
    // same marker number, so a cleared end date is not an all-zero record and code has to look at
    // the year.
    EXPECT_EQ(r.until.year, 0);
    for (int field : {r.until.month, r.until.day, r.until.hour, r.until.minute, r.until.second,
                      r.until.is_utc, r.until.is_date})
        EXPECT_EQ(field, 2139062143);

    // The sizes are taken from the array members themselves, because the list pointer beside them
    // no longer carries a length. Listing the expected count separately makes a changed array size
    // fail here.
    const struct {
        const short *list;
        std::size_t slots;
        std::size_t expected_slots;
    } lists[] = {
        {r.by_second, sizeof r.by_second / sizeof(short), 61},
        {r.by_minute, sizeof r.by_minute / sizeof(short), 61},
        {r.by_hour, sizeof r.by_hour / sizeof(short), 25},
        {r.by_day, sizeof r.by_day / sizeof(short), 8},
        {r.by_month_day, sizeof r.by_month_day / sizeof(short), 32},
        {r.by_year_day, sizeof r.by_year_day / sizeof(short), 367},
        {r.by_week_no, sizeof r.by_week_no / sizeof(short), 54},
        {r.by_month, sizeof r.by_month / sizeof(short), 13},
        {r.by_set_pos, sizeof r.by_set_pos / sizeof(short), 367},
    };
    for (const auto &l : lists) {
        EXPECT_EQ(l.slots, l.expected_slots);
        // The whole list must be marked, not just its first slot. ASSERT leaves the test at the
        // first wrong slot, which avoids up to 367 repeated messages.
        for (std::size_t i = 0; i < l.slots; ++i) ASSERT_EQ(l.list[i], SKED_RECURRENCE_ARRAY_MAX);
    }
}

// An entry is the ordinal times 8 plus the weekday, with Sunday as 1, and a negative ordinal
// negates the whole sum. The second Tuesday is 2 * 8 + 3 = 19; the last Friday is -(1 * 8 + 6) =
// -14. Ordinal 0 leaves the bare weekday.
TEST(RecurrenceByDay, OrdinalEncodingRoundTrips) {
    const struct {
        int ordinal, weekday, entry;
    } table[] = {
        {0, SKED_SUNDAY_WEEKDAY, 1},   {0, SKED_SATURDAY_WEEKDAY, 7},
        {2, SKED_TUESDAY_WEEKDAY, 19}, {-1, SKED_FRIDAY_WEEKDAY, -14},
        {1, SKED_SUNDAY_WEEKDAY, 9},   {53, SKED_SATURDAY_WEEKDAY, 431},
        {-53, SKED_SUNDAY_WEEKDAY, -425},
    };
    for (const auto &row : table) {
        EXPECT_EQ(SKED_RECURRENCE_BYDAY_ENCODE(row.ordinal, row.weekday), row.entry);
        // The rule's lists hold shorts, so decoding starts from a short as it would in real use;
        // negative entries must keep their sign through the narrowing.
        const short stored = static_cast<short>(row.entry);
        EXPECT_EQ(SKED_RECURRENCE_BYDAY_WEEKDAY(stored), row.weekday) << row.entry;
        EXPECT_EQ(SKED_RECURRENCE_BYDAY_ORDINAL(stored), row.ordinal) << row.entry;
    }
}

// ---- Attachment ----------------------------------------------------------------------------

// Content handed to a record (owns 0) must come from the library's allocator.
char *library_copy(const char *s) { return sked::xstrdup(s); }

TEST(Attachment, NewRecordIsEmptyWithOneReference) {
    skedattachtype *a = skedattachtype_new();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->refcount, 1);
    EXPECT_EQ(a->binary, nullptr);
    EXPECT_EQ(a->base64, nullptr);
    EXPECT_EQ(a->url, nullptr);
    EXPECT_EQ(a->owns_binary, 0);
    EXPECT_EQ(a->owns_base64, 0);
    skedattachtype_free(a);
}

// Sanitizers check the releases: a leak, a double free or a free of a stack buffer fails.
TEST(Attachment, LastReferenceReleasesOnlyOwnedContent) {
    char caller_text[] = "caller keeps this";
    char caller_block[4] = {1, 2, 3, 4};
    skedattachtype *a = skedattachtype_new();
    ASSERT_NE(a, nullptr);
    // The last argument has the opposite sense of the stored flag: 1 says the caller keeps the
    // content and gives owns 0, while 0 hands it over and gives owns 1.
    skedattachtype_set_base64(a, caller_text, 1);
    skedattachtype_set_binary(a, caller_block, 1);
    EXPECT_EQ(a->owns_base64, 0);
    EXPECT_EQ(a->owns_binary, 0);
    skedattachtype_set_url(a, "http://example.com/a");

    skedattachtype_add_reference(a);
    EXPECT_EQ(a->refcount, 2);
    skedattachtype_free(a);  // survives
    EXPECT_EQ(a->refcount, 1);
    EXPECT_STREQ(skedattachtype_get_base64(a), "caller keeps this");
    // Comparing addresses, not bytes, shows that borrowed content is kept as the caller's own
    // pointer.
    EXPECT_EQ(skedattachtype_get_binary(a), caller_block);
    EXPECT_STREQ(skedattachtype_get_url(a), "http://example.com/a");
    skedattachtype_free(a);  // released; the caller's content stays
    EXPECT_STREQ(caller_text, "caller keeps this");

    skedattachtype *b = skedattachtype_new();
    ASSERT_NE(b, nullptr);
    // The pointer is kept in a local so that the test can compare it with the getter's result and
    // later set the very same block again.
    char *text = library_copy("aGVsbG8=");
    skedattachtype_set_base64(b, text, 0);
    skedattachtype_set_binary(b, library_copy("raw"), 0);
    EXPECT_EQ(b->owns_base64, 1);
    EXPECT_EQ(b->owns_binary, 1);
    EXPECT_EQ(skedattachtype_get_base64(b), text);  // stored, not copied
    // Replacing owned content releases the old block; setting the same pointer keeps it.
    skedattachtype_set_binary(b, library_copy("raw2"), 0);
    skedattachtype_set_base64(b, text, 0);
    EXPECT_STREQ(skedattachtype_get_base64(b), "aGVsbG8=");
    // One reference is left, so this call must release both the base64 text and the second binary
    // block; the first binary block went when it was replaced.
    skedattachtype_free(b);
}

TEST(Attachment, UrlIsTheRecordsOwnCopy) {
    skedattachtype *a = skedattachtype_new();
    ASSERT_NE(a, nullptr);
    char first[] = "http://one";
    skedattachtype_set_url(a, first);
    EXPECT_NE(skedattachtype_get_url(a), first);
    // Changing the caller's buffer after the call would show through if the record had kept the
    // pointer.
    first[0] = 'X';
    EXPECT_STREQ(skedattachtype_get_url(a), "http://one");
    skedattachtype_set_url(a, "http://two");  // the first copy is released
    EXPECT_STREQ(skedattachtype_get_url(a), "http://two");
    skedattachtype_set_url(a, skedattachtype_get_url(a));  // its own url: copied before release
    EXPECT_STREQ(skedattachtype_get_url(a), "http://two");
    skedattachtype_set_url(a, nullptr);  // clears instead of crashing
    EXPECT_EQ(skedattachtype_get_url(a), nullptr);
    skedattachtype_free(a);
}

TEST(Attachment, OutOfMemory) {
    skederror_set_errno(SKED_NO_ERROR);
    errno = 0;
    // An argument of 1 makes the next library allocation fail, and 0 turns the injection off
    // again. The creation failure is reported through errno alone; the library's own error number
    // must stay untouched.
    sked::alloc_fail_at(1, false);
    EXPECT_EQ(skedattachtype_new(), nullptr);
    sked::alloc_fail_at(0, false);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(skederrno, SKED_NO_ERROR);

    skedattachtype *a = skedattachtype_new();
    ASSERT_NE(a, nullptr);
    skedattachtype_set_url(a, "http://kept");
    sked::alloc_fail_at(1, false);
    // A failed copy does not bring the old url back: the record ends up with no url rather than
    // with the earlier one, so callers must be ready for null after a set.
    skedattachtype_set_url(a, "http://lost");
    sked::alloc_fail_at(0, false);
    EXPECT_EQ(skedattachtype_get_url(a), nullptr);
    skedattachtype_free(a);
}

TEST(AttachmentDeathTest, NullRecordFailsTheArgumentCheck) {
    const struct {
        const char *name;
        // Lambdas without captures convert to plain function pointers, which lets calls with
        // different signatures share one table.
        void (*call)();
    } table[] = {
        {"add_reference", [] { skedattachtype_add_reference(nullptr); }},
        {"free", [] { skedattachtype_free(nullptr); }},
        {"set_url", [] { skedattachtype_set_url(nullptr, "u"); }},
        {"get_url", [] { (void)skedattachtype_get_url(nullptr); }},
        {"set_base64", [] { skedattachtype_set_base64(nullptr, nullptr, 0); }},
        {"get_base64", [] { (void)skedattachtype_get_base64(nullptr); }},
        {"set_binary", [] { skedattachtype_set_binary(nullptr, nullptr, 0); }},
        {"get_binary", [] { (void)skedattachtype_get_binary(nullptr); }},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // Each call runs in a child process, so the abort does not end the test run. The row's
        // name is part of the pattern and must match the function's suffix exactly; it proves that
        // the check fired in that function and not in one it calls.
        EXPECT_DEATH(row.call(), std::string("skedattachtype_") + row.name +
                                     ": Assertion `\\(v!=0\\)' failed");
    }
}

}  // namespace
