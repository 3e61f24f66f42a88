// Compact storage of the object model: recurrence rules kept packed, payloads wider than a
// value's in-place bytes, and the lists linked through the records. Each must give back
// exactly what was stored, whatever the bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sked.h"
#include "skedinternal.h"

namespace {

constexpr std::size_t kWords = sizeof(skedrecurrencetype) / 2;

skedrecurrencetype rule_from_words(const std::vector<std::uint16_t> &words) {
    skedrecurrencetype r;
    std::memcpy(&r, words.data(), sizeof r);
    return r;
}

// Records whose words are the end mark except where a pattern says otherwise: runs that
// start and end at the record's edges, gaps of one, two and three marks, and noise.
std::vector<std::vector<std::uint16_t>> rule_patterns() {
    const std::uint16_t mark = SKED_RECURRENCE_ARRAY_MAX;
    std::vector<std::vector<std::uint16_t>> out;
    out.emplace_back(kWords, mark);                  // all marks
    out.emplace_back(kWords, 0);                     // no mark at all
    std::vector<std::uint16_t> w(kWords, mark);
    w[0] = 1;
    w[kWords - 1] = 2;                               // both edges
    out.push_back(w);
    w.assign(kWords, mark);
    for (std::size_t gap = 1; gap <= 4; ++gap)       // runs 1..4 marks apart
        w[100 + gap * 10] = w[100 + gap * 10 + gap + 1] = static_cast<std::uint16_t>(gap);
    out.push_back(w);
    std::uint32_t seed = 12345;
    for (int pass = 0; pass < 4; ++pass) {
        w.assign(kWords, mark);
        for (std::size_t i = 0; i < kWords; ++i) {
            seed = seed * 1664525u + 1013904223u;
            if ((seed >> 28) < static_cast<unsigned>(pass * 4)) w[i] = static_cast<std::uint16_t>(seed >> 8);
        }
        out.push_back(w);
    }
    return out;
}

TEST(PackedRule, EveryRecordComesBackByteForByte) {
    for (const auto &words : rule_patterns()) {
        const skedrecurrencetype r = rule_from_words(words);
        skedvalue v = skedvalue_new_recur(r);
        ASSERT_NE(v, nullptr);
        skedrecurrencetype got = skedvalue_get_recur(v);
        EXPECT_EQ(std::memcmp(&got, &r, sizeof r), 0);
        skedvalue copy = skedvalue_new_clone(v);
        got = skedvalue_get_recur(copy);
        EXPECT_EQ(std::memcmp(&got, &r, sizeof r), 0);
        // Setting again replaces the stored rule whole.
        skedrecurrencetype cleared;
        skedrecurrencetype_clear(&cleared);
        skedvalue_set_recur(copy, cleared);
        got = skedvalue_get_recur(copy);
        EXPECT_EQ(std::memcmp(&got, &cleared, sizeof got), 0);
        skedvalue_free(copy);
        skedvalue_free(v);
    }
}

TEST(PackedRule, RendersAsTheRecordItCameFrom) {
    skedvalue v = skedvalue_new_from_string(
        SKED_RECUR_VALUE, "FREQ=MONTHLY;COUNT=5;BYDAY=1MO,-1FR;BYMONTHDAY=1,15,-1;BYSETPOS=-1;WKST=SU");
    ASSERT_NE(v, nullptr);
    const std::string text = skedvalue_as_sked_string(v);
    EXPECT_EQ(text, "FREQ=MONTHLY;COUNT=5;BYDAY=1MO,-1FR;BYMONTHDAY=1,15,-1;BYSETPOS=-1;WKST=SU");
    skedvalue again = skedvalue_new_recur(skedvalue_get_recur(v));
    EXPECT_EQ(skedvalue_as_sked_string(again), text);
    skedvalue_free(again);
    skedvalue_free(v);
}

skedperiodtype sample_period() {
    skedperiodtype p;
    std::memset(&p, 0x5a, sizeof p);  // every byte set, so nothing may be lost
    p.start = {1998, 3, 12, 8, 30, 0, 1, 0};
    p.end = {1998, 3, 12, 9, 30, 0, 1, 0};
    return p;
}

// A value reads as one payload as wide as a period, whichever part of it is kept in place.
TEST(WidePayload, WideDataInANarrowKindReadsBackWhole) {
    skedvalue v = skedvalue_new_datetime(skedtimetype{2000, 1, 2, 3, 4, 5, 1, 0});
    // Beyond the date-time the payload reads as zeros.
    skedperiodtype before = skedvalue_get_period(v);
    skedperiodtype expected;
    std::memset(&expected, 0, sizeof expected);
    expected.start = skedtimetype{2000, 1, 2, 3, 4, 5, 1, 0};
    EXPECT_EQ(std::memcmp(&before, &expected, sizeof before), 0);

    const skedperiodtype p = sample_period();
    skedvalue_set_period(v, p);
    skedperiodtype back = skedvalue_get_period(v);
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
    skedtimetype start = skedvalue_get_datetime(v);
    EXPECT_EQ(std::memcmp(&start, &p.start, sizeof start), 0);
    EXPECT_STREQ(skedvalue_as_sked_string(v), "19980312T083000Z");

    skedvalue copy = skedvalue_new_clone(v);
    back = skedvalue_get_period(copy);
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
    // A narrow datum written later keeps the rest of the wide payload.
    skedvalue_set_integer(copy, 7);
    back = skedvalue_get_period(copy);
    EXPECT_EQ(std::memcmp(reinterpret_cast<char *>(&back) + sizeof(int),
                          reinterpret_cast<const char *>(&p) + sizeof(int), sizeof p - sizeof(int)),
              0);
    EXPECT_EQ(skedvalue_get_integer(copy), 7);
    skedvalue_free(copy);
    skedvalue_free(v);
}

// Date-times and durations of ordinary sizes are kept packed in place; any field value must
// read back unchanged, whichever form it needs.
TEST(WidePayload, EveryFieldValueReadsBack) {
    const int edges[] = {0, 1, -1, 127, -128, 128, -129, 2139062143, INT_MIN};
    for (std::size_t field = 0; field < 8; ++field) {
        for (int edge : edges) {
            skedtimetype t{1998, 3, 12, 8, 30, 0, 1, 0};
            std::memcpy(reinterpret_cast<char *>(&t) + field * sizeof(int), &edge, sizeof edge);
            skedvalue v = skedvalue_new_datetime(t);
            skedvalue copy = skedvalue_new_clone(v);
            for (skedvalue x : {v, copy}) {
                skedtimetype back = skedvalue_get_datetime(x);
                EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0) << "field " << field << " = " << edge;
            }
            skedvalue_free(copy);
            skedvalue_free(v);
        }
    }
    skeddurationtype d{4000000000u, 200, 3, 4, 3600, 1};
    skedvalue v = skedvalue_new_duration(d);
    skeddurationtype back = skedvalue_get_duration(v);
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
    EXPECT_STREQ(skedvalue_as_sked_string(v), "-P200W4000000000DT3H4M3600S");
    skedvalue_free(v);
    // A constructor that needs a block it cannot have gives no value rather than a wrong one.
    skederror_clear_errno();
    sked::alloc_fail_at(2, false);
    EXPECT_EQ(skedvalue_new_duration(d), nullptr);
    sked::alloc_fail_at(0, false);
    EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
}

TEST(WidePayload, PeriodValuesNeverLoseTheirDatum) {
    const skedperiodtype p = sample_period();
    // Every allocation of the constructor failing in turn: a value, if any, holds the period.
    for (long n = 1; n <= 3; ++n) {
        sked::alloc_fail_at(n, false);
        skedvalue v = skedvalue_new_period(p);
        sked::alloc_fail_at(0, false);
        if (v == nullptr) continue;
        skedperiodtype back = skedvalue_get_period(v);
        EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
        skedvalue_free(v);
    }
    // A narrow value that cannot grow keeps what it held.
    skedvalue v = skedvalue_new_integer(3);
    skederror_clear_errno();
    sked::alloc_fail_at(1, false);
    skedvalue_set_period(v, p);
    sked::alloc_fail_at(0, false);
    EXPECT_EQ(skederrno, SKED_ALLOCATION_ERROR);
    EXPECT_EQ(skedvalue_get_integer(v), 3);
    skedvalue_free(v);
}

TEST(WidePayload, AttachmentCopiesItsBinaryBlock) {
    skedattachtype a{};
    a.binary = sked::xstrdup("bytes");
    a.url = const_cast<char *>("http://example.com/x");
    skedvalue v = skedvalue_new_attach(a);
    skedvalue copy = skedvalue_new_clone(v);
    skedattachtype got = skedvalue_get_attach(copy);
    EXPECT_NE(got.binary, a.binary);
    EXPECT_STREQ(static_cast<const char *>(got.binary), "bytes");
    EXPECT_EQ(got.url, a.url);
    skedvalue_free(copy);
    skedvalue_free(v);  // releases the block it was given
}

// ---- lists linked through the records ------------------------------------------------------

std::vector<skedproperty> walk(skedcomponent c) {
    std::vector<skedproperty> out;
    for (skedproperty p = skedcomponent_get_first_property(c, SKED_ANY_PROPERTY); p != nullptr;
         p = skedcomponent_get_next_property(c, SKED_ANY_PROPERTY))
        out.push_back(p);
    return out;
}

TEST(LinkedLists, RemovalAnywhereKeepsOrderAndAllowsRelinking) {
    skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skedcomponent other = skedcomponent_new(SKED_VTODO_COMPONENT);
    std::vector<skedproperty> props;
    for (int i = 0; i < 5; ++i) {
        props.push_back(skedproperty_new_summary(std::to_string(i).c_str()));
        skedcomponent_add_property(event, props.back());
    }
    skedcomponent_remove_property(event, props[4]);  // tail
    skedcomponent_remove_property(event, props[0]);  // head
    skedcomponent_remove_property(event, props[2]);  // middle
    EXPECT_EQ(walk(event), (std::vector<skedproperty>{props[1], props[3]}));
    for (int i : {2, 0, 4}) skedcomponent_add_property(other, props[i]);
    EXPECT_EQ(walk(other), (std::vector<skedproperty>{props[2], props[0], props[4]}));
    skedcomponent_add_property(event, skedproperty_new_uid("u"));
    EXPECT_EQ(walk(event).size(), 3u);
    skedcomponent_free(other);
    skedcomponent_free(event);

    // Parameters: removal of the head, then of the tail, then adding again.
    skedproperty att = skedproperty_vanew_attendee("a@b", skedparameter_new_role(SKED_ROLE_CHAIR),
                                                   skedparameter_new_rsvp(1),
                                                   skedparameter_new_cn("C"), (void *)nullptr);
    skedparameter role = skedproperty_get_first_parameter(att, SKED_ANY_PARAMETER);
    skedproperty_get_next_parameter(att, SKED_ANY_PARAMETER);
    skedparameter cn = skedproperty_get_next_parameter(att, SKED_ANY_PARAMETER);
    skedproperty_remove_parameter(att, SKED_ROLE_PARAMETER);
    skedproperty_remove_parameter(att, SKED_CN_PARAMETER);  // removed, not released
    skedparameter_free(cn);
    EXPECT_EQ(skedproperty_count_parameters(att), 1);
    skedproperty_add_parameter(att, role);
    EXPECT_STREQ(skedproperty_as_sked_string(att), "ATTENDEE\n ;RSVP=TRUE\n ;ROLE=CHAIR\n :a@b\n");
    skedproperty_free(att);
}

TEST(LinkedListsDeathTest, AnObjectIsInOneListOnly) {
    EXPECT_DEATH(
        {
            skedproperty a = skedproperty_new_summary("a");
            skedproperty b = skedproperty_new_summary("b");
            skedparameter p = skedparameter_new_cn("x");
            skedproperty_add_parameter(a, p);
            skedproperty_add_parameter(b, p);
        },
        "already in the parameter list");
    EXPECT_DEATH(
        {
            skedcomponent c = skedcomponent_new(SKED_VEVENT_COMPONENT);
            skedproperty a = skedproperty_new_summary("a");
            skedcomponent_add_property(c, a);
            skedproperty_set_parent(a, nullptr);  // the link is cleared, the membership is not
            skedcomponent_add_property(skedcomponent_new(SKED_VTODO_COMPONENT), a);
        },
        "already been added to a component");
}

}  // namespace
