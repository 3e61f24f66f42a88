// Value core and the typed family: creation, copies, release, ownership and the accessors.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sked.h"
#include "skedinternal.h"
#include "skedvalue_internal.h"

namespace {

// Stops injected allocation failures whatever the test did.
struct ValueTest : ::testing::Test {
    void TearDown() override { sked::alloc_fail_at(0, false); }
};

// Any non-null handle will do as an owner: the value only stores the link.
skedproperty fake_owner() {
    static int owner;
    return reinterpret_cast<skedproperty>(&owner);
}

skedrecurrencetype weekly_rule() {
    skedrecurrencetype r;
    skedrecurrencetype_clear(&r);
    r.freq = SKED_WEEKLY_RECURRENCE;
    r.count = 10;
    r.by_day[0] = SKED_MONDAY_WEEKDAY;
    return r;
}

TEST_F(ValueTest, NullHandleQueries) {
    EXPECT_EQ(skedvalue_isa(nullptr), SKED_NO_VALUE);
    EXPECT_EQ(skedvalue_is_valid(nullptr), 0);
}

TEST_F(ValueTest, NewValueIsEmptyTaggedAndFreeStanding) {
    skedvalue v = skedvalue_new(SKED_DURATION_VALUE);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(skedvalue_isa(v), SKED_DURATION_VALUE);
    EXPECT_EQ(skedvalue_is_valid(v), 1);
    EXPECT_EQ(skedvalue_isa_value(v), 1);
    EXPECT_EQ(skedvalue_get_parent(v), nullptr);
    skeddurationtype d = skedvalue_get_duration(v);
    EXPECT_EQ(d.days + d.weeks + d.hours + d.minutes + d.seconds, 0u);
    skedvalue_free(v);

    // A number outside the enumeration is accepted and read back unchanged, also one that
    // the record's 16-bit field does not hold, by its copies too; its payload still works.
    for (int kind : {99, 40000, INT_MAX, INT_MIN}) {
        skedvalue odd = skedvalue_new(static_cast<skedvalue_kind>(kind));
        ASSERT_NE(odd, nullptr);
        EXPECT_EQ(static_cast<int>(skedvalue_isa(odd)), kind);
        skedvalue_set_integer(odd, -7);
        skedvalue copy = skedvalue_new_clone(odd);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(static_cast<int>(skedvalue_isa(copy)), kind);
        EXPECT_EQ(skedvalue_get_integer(copy), -7);
        skedvalue_free(copy);
        skedvalue_free(odd);
    }
}

TEST_F(ValueTest, IsaValueTellsOtherRecordsApart) {
    // A record whose tag is not "val" (a released value's tag starts with 'X').
    skedvalue_impl other;
    std::memset(&other, 0, sizeof other);
    std::memcpy(other.id, "Xal", 4);
    EXPECT_EQ(skedvalue_isa_value(&other), 0);
    std::memcpy(other.id, "val", 4);
    EXPECT_EQ(skedvalue_isa_value(&other), 1);
}

TEST_F(ValueTest, AllocationFailureSetsBothErrorStates) {
    skederror_clear_errno();
    errno = 0;
    sked::alloc_fail_at(1, false);
    EXPECT_EQ(skedvalue_new_text("x"), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
    sked::alloc_fail_at(1, false);
    EXPECT_EQ(skedvalue_new_integer(3), nullptr);
    sked::alloc_fail_at(1, false);
    EXPECT_EQ(skedvalue_new_recur(weekly_rule()), nullptr);
}

TEST_F(ValueTest, FreeIsRefusedWhileOwned) {
    skedvalue v = skedvalue_new_text("kept");
    skedvalue_set_parent(v, fake_owner());
    skedvalue_free(v);  // ignored: the owner still holds it
    EXPECT_EQ(skedvalue_isa_value(v), 1);
    EXPECT_STREQ(skedvalue_get_text(v), "kept");
    EXPECT_EQ(skedvalue_get_parent(v), fake_owner());
    skedvalue_set_parent(v, nullptr);
    skedvalue_free(v);  // released now (the leak checker would see it otherwise)
}

TEST_F(ValueTest, CloneOfTextOwnsItsCopyAndHasNoParent) {
    skedvalue src = skedvalue_new_text("hello");
    skedvalue_set_parent(src, fake_owner());
    skedvalue copy = skedvalue_new_clone(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(skedvalue_isa(copy), SKED_TEXT_VALUE);
    EXPECT_EQ(skedvalue_get_parent(copy), nullptr);
    EXPECT_NE(skedvalue_get_text(copy), skedvalue_get_text(src));
    skedvalue_set_parent(src, nullptr);
    skedvalue_free(src);
    EXPECT_STREQ(skedvalue_get_text(copy), "hello");
    skedvalue_free(copy);
}

TEST_F(ValueTest, CloneOfRuleIsIndependent) {
    skedvalue src = skedvalue_new_recur(weekly_rule());
    skedvalue copy = skedvalue_new_clone(src);
    ASSERT_NE(copy, nullptr);
    skedrecurrencetype changed = weekly_rule();
    changed.count = 99;
    skedvalue_set_recur(src, changed);
    EXPECT_EQ(skedvalue_get_recur(copy).count, 10);
    EXPECT_EQ(skedvalue_get_recur(src).count, 99);
    skedvalue_free(src);
    skedvalue_free(copy);

    skedvalue empty = skedvalue_new(SKED_RECUR_VALUE);
    skedvalue empty_copy = skedvalue_new_clone(empty);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(skedvalue_as_sked_string(empty_copy), nullptr);
    skedvalue_free(empty);
    skedvalue_free(empty_copy);
}

TEST_F(ValueTest, CloneOfAttachmentCopiesBinaryAndKeepsContentPointers) {
    skedattachtype a;
    std::memset(&a, 0, sizeof a);
    a.binary = sked::xstrdup("BLOB");
    skedvalue src = skedvalue_new_attach(a);
    skedvalue copy = skedvalue_new_clone(src);
    ASSERT_NE(copy, nullptr);
    void *copied = skedvalue_get_attach(copy).binary;
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, a.binary);
    EXPECT_STREQ(static_cast<char *>(copied), "BLOB");
    skedvalue_free(src);  // releases the original block; the copy keeps its own
    EXPECT_STREQ(static_cast<char *>(skedvalue_get_attach(copy).binary), "BLOB");
    skedvalue_free(copy);

    // The url belongs to the caller; the copy still points at it and renders it.
    char url[] = "http://example.com/a.ics";
    skedattachtype u;
    std::memset(&u, 0, sizeof u);
    u.url = url;
    skedvalue with_url = skedvalue_new_attach(u);
    skedvalue url_copy = skedvalue_new_clone(with_url);
    EXPECT_STREQ(skedvalue_as_sked_string(url_copy), url);
    skedvalue_free(with_url);
    skedvalue_free(url_copy);
}

TEST_F(ValueTest, CloneFailsCleanlyWhenItsCopyCannotBeMade) {
    skedvalue text = skedvalue_new_text("abc");
    skedvalue rule = skedvalue_new_recur(weekly_rule());
    for (skedvalue src : {text, rule}) {
        sked::alloc_fail_at(2, false);  // the record is made, its text or rule is not
        EXPECT_EQ(skedvalue_new_clone(src), nullptr);
    }
    sked::alloc_fail_at(0, false);
    skedvalue_free(text);
    skedvalue_free(rule);
}

TEST_F(ValueTest, TextAccessorsCopy) {
    char buffer[] = "original";
    skedvalue v = skedvalue_new_text(buffer);
    EXPECT_NE(skedvalue_get_text(v), buffer);
    buffer[0] = 'X';
    EXPECT_STREQ(skedvalue_get_text(v), "original");

    // Replacing the text by itself must copy before releasing.
    skedvalue_set_text(v, skedvalue_get_text(v));
    EXPECT_STREQ(skedvalue_get_text(v), "original");

    skedvalue addr = skedvalue_new_caladdress("mailto:one@example.com");
    skedvalue_set_caladdress(addr, "mailto:two@example.com");
    EXPECT_STREQ(skedvalue_get_caladdress(addr), "mailto:two@example.com");
    skedvalue_free(v);
    skedvalue_free(addr);
}

TEST_F(ValueTest, TextCopyFailureLeavesNoText) {
    skedvalue v = skedvalue_new_uri("http://a");
    errno = 0;
    skederror_clear_errno();
    sked::alloc_fail_at(1, false);
    skedvalue_set_uri(v, "http://b");
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(skederrno, SKED_NO_ERROR);
    EXPECT_EQ(skedvalue_get_uri(v), nullptr);
    EXPECT_EQ(skedvalue_as_sked_string(v), nullptr);
    skedvalue_free(v);
}

TEST_F(ValueTest, ScalarAndRecordAccessorsRoundTrip) {
    skedvalue i = skedvalue_new_integer(-5);
    EXPECT_EQ(skedvalue_get_integer(i), -5);
    skedvalue off = skedvalue_new_utcoffset(-16200);
    EXPECT_EQ(skedvalue_get_integer(off), -16200);  // same member, read through another name
    skedvalue f = skedvalue_new_float(2.5f);
    EXPECT_EQ(skedvalue_get_float(f), 2.5f);
    skedvalue m = skedvalue_new_method(SKED_METHOD_COUNTER);
    EXPECT_EQ(skedvalue_get_method(m), SKED_METHOD_COUNTER);
    skedvalue g = skedvalue_new_geo(skedgeotype{37.5f, -122.25f});
    EXPECT_EQ(skedvalue_get_geo(g).lon, -122.25f);

    skedperiodtype p;
    std::memset(&p, 0, sizeof p);
    p.start = {1998, 3, 12, 8, 30, 0, 1, 0};
    p.end = {1998, 3, 12, 9, 30, 0, 1, 0};
    skedvalue per = skedvalue_new_period(p);
    skedperiodtype back = skedvalue_get_period(per);
    EXPECT_EQ(std::memcmp(&p, &back, sizeof p), 0);
    skedvalue_set_integer(i, 7);
    EXPECT_EQ(skedvalue_get_integer(i), 7);

    for (skedvalue v : {i, off, f, m, g, per}) skedvalue_free(v);
}

TEST_F(ValueTest, RuleIsAPrivateCopy) {
    skedrecurrencetype r = weekly_rule();
    skedvalue v = skedvalue_new_recur(r);
    skedrecurrencetype_clear(&r);
    skedrecurrencetype got = skedvalue_get_recur(v);
    EXPECT_EQ(got.freq, SKED_WEEKLY_RECURRENCE);
    EXPECT_EQ(got.count, 10);
    EXPECT_EQ(got.by_day[0], SKED_MONDAY_WEEKDAY);
    skedvalue_free(v);
}

TEST_F(ValueTest, RuleAllocationFailureLeavesNoRule) {
    skedvalue v = skedvalue_new_recur(weekly_rule());
    skederror_clear_errno();
    sked::alloc_fail_at(1, false);
    skedvalue_set_recur(v, weekly_rule());
    sked::alloc_fail_at(0, false);
    EXPECT_EQ(skederrno, SKED_ALLOCATION_ERROR);
    EXPECT_EQ(skedvalue_as_sked_string(v), nullptr);
    // Without a rule the getter gives a cleared one.
    skedrecurrencetype got = skedvalue_get_recur(v);
    EXPECT_EQ(got.freq, SKED_NO_RECURRENCE);
    EXPECT_EQ(got.by_day[0], SKED_RECURRENCE_ARRAY_MAX);
    EXPECT_EQ(got.by_set_pos[366], SKED_RECURRENCE_ARRAY_MAX);
    skedvalue_free(v);
}

TEST_F(ValueTest, AttachmentIsStoredMemberByMember) {
    skedattachtype *a = skedattachtype_new();
    ASSERT_NE(a, nullptr);
    skedattachtype_set_url(a, "http://example.com/x");
    skedvalue v = skedvalue_new_attach(*a);
    skedattachtype got = skedvalue_get_attach(v);
    EXPECT_EQ(std::memcmp(&got, a, sizeof got), 0);
    EXPECT_EQ(a->refcount, 1);
    skedvalue_free(v);  // owns no binary block: the url stays with the record
    EXPECT_STREQ(skedattachtype_get_url(a), "http://example.com/x");
    skedattachtype_free(a);

    // Replacing an attachment releases the binary block it held.
    skedattachtype b;
    std::memset(&b, 0, sizeof b);
    b.binary = sked::xstrdup("first");
    skedvalue w = skedvalue_new_attach(b);
    b.binary = sked::xstrdup("second");
    skedvalue_set_attach(w, b);
    EXPECT_STREQ(static_cast<char *>(skedvalue_get_attach(w).binary), "second");
    skedvalue_free(w);
}

// A setter that would mix what a value owns (a number over an owned text, a text into a
// rule) is refused instead of leaking or freeing payload bytes as a pointer later.
TEST_F(ValueTest, SettersRefuseToBreakOwnership) {
    skedvalue text = skedvalue_new_text("keep");
    skederror_clear_errno();
    skedvalue_set_integer(text, 42);
    EXPECT_EQ(skederrno, SKED_BADARG_ERROR);
    EXPECT_STREQ(skedvalue_get_text(text), "keep");

    skedvalue rule = skedvalue_new_recur(weekly_rule());
    skedvalue_set_text(rule, "not a rule");
    EXPECT_STREQ(skedvalue_as_sked_string(rule), "FREQ=WEEKLY;COUNT=10;BYDAY=MO");

    skedvalue number = skedvalue_new_integer(1);
    skedvalue_set_caladdress(number, "mailto:x");
    EXPECT_EQ(skedvalue_get_integer(number), 1);
    // Getters of owned members on other kinds give the empty datum, not payload bytes.
    skedvalue date = skedvalue_new_date(skedtimetype{1998, 3, 12, -1, -1, -1, 0, 1});
    EXPECT_EQ(skedvalue_get_text(date), nullptr);
    EXPECT_EQ(skedvalue_get_recur(date).freq, SKED_NO_RECURRENCE);
    EXPECT_EQ(skedvalue_get_attach(date).url, nullptr);
    // Texts move freely between the text kinds.
    skedvalue_set_uri(text, "http://x");
    EXPECT_STREQ(skedvalue_get_text(text), "http://x");

    for (skedvalue v : {text, rule, number, date}) skedvalue_free(v);
}

using ValueDeathTest = ValueTest;

TEST_F(ValueDeathTest, NullArgumentsFailTheirChecks) {
    EXPECT_DEATH(skedvalue_new_text(nullptr), "skedvalue_new_text: Assertion `\\(v!=0\\)' failed");
    EXPECT_DEATH(skedvalue_set_query(nullptr, "x"), "\\(value!=0\\)");
    EXPECT_DEATH(skedvalue_get_duration(nullptr), "\\(value!=0\\)");
    EXPECT_DEATH(skedvalue_free(nullptr), "skedvalue_free: Assertion `\\(value!=0\\)' failed");
    EXPECT_DEATH(skedvalue_isa_value(nullptr), "\\(value!=0\\)");
}

}  // namespace
