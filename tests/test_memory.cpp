// Scratch ring and growable buffers: ring recycling, zero fill, growth figures, behaviour
// when the heap is exhausted, and the argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "skedinternal.h"
#include "skedmemory.h"
#include "skedmemory_internal.h"
#include "skedproperty.h"

using sked::ring::buffer_pos;
using sked::ring::buffer_ring;
using sked::ring::buffer_ring_size;

namespace {

bool all_zero(const void *p, std::size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

// The ring outlives a single test, so each test starts with empty slots and position 0 and can
// name slots by number.
class Ring : public ::testing::Test {
protected:
    void SetUp() override {
        skedmemory_free_ring();
        // Freeing the ring keeps the position, so it has to be set back by hand.
        buffer_pos = 0;
    }
    void TearDown() override {
        // Comes first and runs even after a failed ASSERT, so an armed failure cannot leak into
        // later tests.
        sked::alloc_fail_at(0, false);
        skedmemory_free_ring();
    }
};

TEST_F(Ring, RequestsAreZeroFilledAndAtLeast200Bytes) {
    struct Case { std::size_t asked, expected; } cases[] = {{0, 200}, {199, 200}, {200, 200}, {201, 201}, {5000, 5000}};
    // Two rounds over the whole ring: the second is served from dirtied slots.
    for (int round = 0; round < 2; ++round) {
        // A full round wraps the position to 0, and i restarts too, so slot i gets the same size
        // in both rounds and its old block is big enough to serve again.
        for (int i = 0; i < sked::ring_slots; ++i) {
            const Case &c = cases[i % std::size(cases)];
            // Read before the call, which moves the position on.
            int slot = buffer_pos;
            void *p = skedmemory_tmp_buffer(c.asked);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(all_zero(p, c.expected)) << "round " << round << " size " << c.asked;
            EXPECT_EQ(buffer_ring[slot], p);
            EXPECT_GE(buffer_ring_size[slot], c.expected);
            // Without this dirt the second round could find zeros that nobody had written.
            std::memset(p, 0xAB, c.expected);
        }
    }
}

TEST_F(Ring, TwentySeventhRequestRecyclesSlotZeroOnly) {
    void *p[27];
    for (int i = 0; i < 27; ++i) {
        // Request 27 is larger than request 1, so it cannot reuse that block.
        p[i] = skedmemory_tmp_buffer(i == 26 ? 1000 : 10);
        ASSERT_NE(p[i], nullptr);
        // Writing 200 bytes to a request for 10 is within bounds because of the 200-byte minimum.
        // Each block gets its own letter, so damage to a neighbour shows.
        std::memset(p[i], 'a' + i % 26, 200);
    }
    // The ring has 26 slots, so request 27 went to slot 0 and the next one goes to slot 1.
    EXPECT_EQ(buffer_pos, 1);
    EXPECT_EQ(buffer_ring[0], p[26]);
    for (int i = 1; i < 26; ++i) {
        EXPECT_EQ(buffer_ring[i], p[i]);
        EXPECT_EQ(static_cast<char *>(p[i])[199], 'a' + i % 26) << "request " << i + 1;
    }
}

TEST_F(Ring, HugeBlockIsNotPinnedBySmallRequests) {
    skedmemory_tmp_buffer(1 << 20);
    // The large block sits in slot 0; these 25 requests fill slots 1 to 25 and bring the position
    // round again.
    for (int i = 1; i < sked::ring_slots; ++i) skedmemory_tmp_buffer(0);
    skedmemory_tmp_buffer(0);  // back in slot 0
    // A 200-byte request must not keep the old megabyte; the bound of half a megabyte leaves the
    // exact replacement size open.
    EXPECT_LT(buffer_ring_size[0], std::size_t{1} << 19);
}

TEST_F(Ring, FreeRingEmptiesSlotsKeepsPositionAndRingGoesOn) {
    for (int i = 0; i < 5; ++i) std::memset(skedmemory_tmp_buffer(300), 1, 300);
    skedmemory_free_ring();
    // Five requests moved the position to 5, and freeing leaves it there, so the next request
    // lands in slot 5 rather than 0.
    EXPECT_EQ(buffer_pos, 5);
    for (int i = 0; i < sked::ring_slots; ++i) EXPECT_EQ(buffer_ring[i], nullptr);
    void *p = skedmemory_tmp_buffer(300);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, 300));
    EXPECT_EQ(buffer_ring[5], p);
    EXPECT_EQ(buffer_pos, 6);
}

TEST_F(Ring, TmpCopy) {
    std::string longer(450, 'q');
    // The empty string needs 1 byte and the second 16, so both get the 200-byte minimum; the 450
    // characters need 451 with the NUL.
    for (const std::string &s : {std::string(), std::string("BEGIN:VCALENDAR"), longer}) {
        char *c = skedmemory_tmp_copy(s.c_str());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c, s);
        // The slot just used is one behind the position. Adding ring_slots - 1 instead of
        // subtracting 1 keeps the index valid when the position has wrapped to 0: 25 % 26 is 25.
        EXPECT_GE(buffer_ring_size[(buffer_pos + sked::ring_slots - 1) % sked::ring_slots],
                  std::max<std::size_t>(s.size() + 1, 200));
    }
}

TEST_F(Ring, ExhaustedHeapYieldsNullAndLeavesSlotEmpty) {
    // With true the failure persists, so all three requests below fail, not just the first.
    sked::alloc_fail_at(1, true);
    EXPECT_EQ(skedmemory_tmp_buffer(10), nullptr);
    EXPECT_EQ(skedmemory_tmp_copy("x"), nullptr);
    EXPECT_EQ(buffer_ring[0], nullptr);
    // A failed request does not use up its slot; the first one to succeed afterwards takes slot 0.
    EXPECT_EQ(buffer_pos, 0);
    EXPECT_EQ(skedmemory_new_buffer(10), nullptr);
    sked::alloc_fail_at(0, false);
    EXPECT_NE(skedmemory_tmp_buffer(10), nullptr);
    EXPECT_EQ(buffer_pos, 1);
}

// A large rendering's block, released with the ring, is what the thread's next large rendering
// writes into; the thread's end releases it (the leak check sees it otherwise).
TEST(Spare, ALargeRenderingWritesIntoTheBlockTheLastOneLeft) {
    std::thread([] {
        // Three megabytes, well above the one-megabyte limit for keeping a block.
        const std::string big(3 << 20, 'x');
        skedproperty p = skedproperty_new_description(big.c_str());
        const char *first = skedproperty_as_sked_string_with(p, SKED_RENDER_RFC5545);
        ASSERT_NE(first, nullptr);
        // Copied now, because releasing the ring ends the life of the rendering and the next one
        // overwrites the block.
        const std::string text = first;
        skedmemory_free_ring();
        // Only the address is compared here; the text behind `first` is no longer read.
        EXPECT_EQ(sked::ring::spare, first);
        const char *second = skedproperty_as_sked_string_with(p, SKED_RENDER_RFC5545);
        ASSERT_NE(second, nullptr);
        // The second rendering has taken the spare block, so none is left over until the ring is
        // freed again.
        EXPECT_EQ(sked::ring::spare, nullptr);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both huge texts.
        EXPECT_TRUE(second == text);
        // A block of less than a megabyte is not kept.
        skedmemory_free_ring();
        // The block of the second rendering is the spare by now; the small block released next
        // must not displace it.
        void *spare = sked::ring::spare;
        skedmemory_tmp_buffer(1000);
        skedmemory_free_ring();
        EXPECT_EQ(sked::ring::spare, spare);
        skedproperty_free(p);
    }).join();
}

// A growable buffer of capacity `cap` holding `held` bytes of 'x'.
struct Growable {
    char *buf;
    // The next byte to write, which is also the end of the text. The append functions take the
    // addresses of all three fields because growth can move the block and change every one of
    // them.
    char *pos;
    std::size_t size;
    // `held` must not exceed `cap`, since nothing here checks it.
    Growable(std::size_t cap, std::size_t held) : size(cap) {
        buf = static_cast<char *>(skedmemory_new_buffer(cap));
        std::memset(buf, 'x', held);
        pos = buf + held;
    }
    // Frees whatever block `buf` points to after any growth. A copied Growable would free it
    // twice, so pass it by reference.
    ~Growable() { skedmemory_free_buffer(buf); }
    // Ends at `pos` and needs no NUL, which appending single characters does not promise.
    std::string text() const { return std::string(buf, pos); }
};

TEST(Growable, NewBufferIsZeroFilled) {
    void *p = skedmemory_new_buffer(64);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, 64));
    p = skedmemory_resize_buffer(p, 4096);
    ASSERT_NE(p, nullptr);
    // Resizing must keep the old contents; the bytes past the first 64 are not checked.
    EXPECT_TRUE(all_zero(p, 64));
    skedmemory_free_buffer(p);
    skedmemory_free_tmp_buffer(nullptr);
}

TEST(Growable, GrowthFigures) {
    // cap, held, appended (a string, or one character when single_char), capacity after
    struct Case { std::size_t cap, held; const char *add; bool single_char; std::size_t after; } cases[] = {
        {10, 5, "abcdef", false, 31},  // 12 bytes with the NUL: 11 + 2 * 10
        {10, 5, "abcde", false, 30},   // 11 bytes: one over
        {10, 5, "abcd", false, 10},    // text and NUL exactly fill: no growth
        {10, 5, "", false, 10},
        {10, 8, "c", true, 10},        // 8 + 2 is not above 10
        {10, 9, "c", true, 32},        // 20 + 9 + 3
        {1, 0, "c", true, 5},          // 2 + 0 + 3
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cap << "/" << c.held << " + \"" << c.add << "\"");
        Growable g(c.cap, c.held);
        // Taken before the append, which changes both the text and `pos`.
        std::string want = g.text() + c.add;
        if (c.single_char)
            skedmemory_append_char(&g.buf, &g.pos, &g.size, c.add[0]);
        else
            skedmemory_append_string(&g.buf, &g.pos, &g.size, c.add);
        EXPECT_EQ(g.size, c.after);
        EXPECT_EQ(g.text(), want);
        if (!c.single_char) {
            // The NUL lies at `pos`, outside the counted text, so the next append overwrites it.
            EXPECT_EQ(*g.pos, '\0');
        }
        // One byte stays free after each append, so a terminator always fits.
        EXPECT_LT(static_cast<std::size_t>(g.pos - g.buf), g.size);
    }
}

TEST(Growable, CharactersThenZeroByteMakeAString) {
    // By the figures above, the capacity goes 1, 5, 17, 53 while the 24 characters and the zero
    // byte are added.
    Growable g(1, 0);
    for (const char *s = "DTSTART:19970714T170000Z"; *s; ++s) {
        skedmemory_append_char(&g.buf, &g.pos, &g.size, *s);
        ASSERT_LT(static_cast<std::size_t>(g.pos - g.buf), g.size);
    }
    skedmemory_append_char(&g.buf, &g.pos, &g.size, 0);
    EXPECT_STREQ(g.buf, "DTSTART:19970714T170000Z");
}

TEST(Growable, LongTextCostsFewReallocations) {
    Growable g(1, 0);
    // Placed after the constructor, so the buffer's own first allocation is not counted.
    sked::alloc_fail_at(0, false);  // resets the request count
    for (int i = 0; i < 200000; ++i) {
        skedmemory_append_string(&g.buf, &g.pos, &g.size, "ab");
        skedmemory_append_char(&g.buf, &g.pos, &g.size, ';');
    }
    EXPECT_EQ(g.pos - g.buf, 600000);
    // Capacity more than doubles at each growth, so about 20 steps are enough for 600000
    // characters; growing by a fixed small amount would need thousands.
    EXPECT_LT(sked::alloc_count(), 64);
}

TEST(Growable, AppendingItsOwnTextWhileGrowing) {
    Growable g(8, 0);
    skedmemory_append_string(&g.buf, &g.pos, &g.size, "abcdef");
    // 6 + 6 characters and the NUL make 13 bytes, more than the capacity of 8. The argument still
    // holds the old address when the block moves.
    skedmemory_append_string(&g.buf, &g.pos, &g.size, g.buf);  // must grow; source moves
    EXPECT_EQ(g.text(), "abcdefabcdef");
    // The 16 bytes now needed fit the grown buffer, so this covers a source inside a block that
    // stays in place.
    ASSERT_EQ(sked::append_bytes_checked(&g.buf, &g.pos, &g.size, g.buf + 2, 3), 1);
    EXPECT_EQ(g.text(), "abcdefabcdefcde");
    EXPECT_EQ(*g.pos, '\0');
}

TEST(Growable, FailedGrowthChangesNothing) {
    // The buffer has capacity 10 with 5 held. "abcd" needs 5 + 4 + 1 = 10 and fits, while the 7
    // bytes need 13. The character case moves `pos` to 9 first, because at 5 it would fit.
    struct Case { const char *name; std::function<int(Growable &)> append; bool grows; } cases[] = {
        {"string needing growth", [](Growable &g) { return sked::append_string_checked(&g.buf, &g.pos, &g.size, "abcdef"); }, true},
        {"string fitting exactly", [](Growable &g) { return sked::append_string_checked(&g.buf, &g.pos, &g.size, "abcd"); }, false},
        {"char needing growth", [](Growable &g) { g.pos = g.buf + 9; return sked::append_char_checked(&g.buf, &g.pos, &g.size, 'c'); }, true},
        {"bytes needing growth", [](Growable &g) { return sked::append_bytes_checked(&g.buf, &g.pos, &g.size, "abcdefgh", 7); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Growable g(10, 5);
        // A known value in the last byte, so a stray terminator written there would show in the
        // comparison.
        g.buf[9] = 'x';
        std::string before(g.buf, 10);
        sked::alloc_fail_at(1, true);
        int ok = c.append(g);
        sked::alloc_fail_at(0, false);
        EXPECT_EQ(ok, c.grows ? 0 : 1);
        // The fitting append did change the text, so the checks for an untouched buffer do not
        // apply.
        if (!c.grows) continue;
        EXPECT_EQ(g.size, 10u);
        EXPECT_EQ(std::string(g.buf, 10), before);
        // The public form fails the same way, quietly.
        char *buf = g.buf, *pos = g.pos;
        sked::alloc_fail_at(1, true);
        // This form gives no result to test, so the unchanged pointers and size are the evidence.
        // Ten characters need growth from either starting position.
        skedmemory_append_string(&g.buf, &g.pos, &g.size, "0123456789");
        sked::alloc_fail_at(0, false);
        EXPECT_EQ(g.buf, buf);
        EXPECT_EQ(g.pos, pos);
        EXPECT_EQ(g.size, 10u);
    }
}

TEST(GrowableDeathTest, ArgumentChecksNameTheCondition) {
    // A stack array will do, because each check ends the process before the block is grown or
    // freed.
    char block[4] = {};
    char *buf = block, *pos = block, *null_text = nullptr;
    std::size_t size = sizeof block, zero = 0;
    struct Case { const char *condition; std::function<void()> call; } cases[] = {
        {"\\(buf!=0\\)", [&] { skedmemory_append_string(nullptr, &pos, &size, "a"); }},
        {"\\(\\*buf!=0\\)", [&] { skedmemory_append_string(&null_text, &pos, &size, "a"); }},
        {"\\(pos!=0\\)", [&] { skedmemory_append_string(&buf, nullptr, &size, "a"); }},
        {"\\(\\*pos!=0\\)", [&] { skedmemory_append_string(&buf, &null_text, &size, "a"); }},
        {"\\(buf_size!=0\\)", [&] { skedmemory_append_string(&buf, &pos, nullptr, "a"); }},
        {"\\(\\*buf_size!=0\\)", [&] { skedmemory_append_string(&buf, &pos, &zero, "a"); }},
        {"\\(string!=0\\)", [&] { skedmemory_append_string(&buf, &pos, &size, nullptr); }},
        {"skedmemory_append_char: Assertion `\\(buf!=0\\)'", [&] { skedmemory_append_char(nullptr, &pos, &size, 'a'); }},
        {"skedmemory_append_char: Assertion `\\(\\*buf_size!=0\\)'", [&] { skedmemory_append_char(&buf, &pos, &zero, 'a'); }},
        {"\\(str!=0\\)", [&] { skedmemory_tmp_copy(nullptr); }},
    };
    // Each call runs in a child process, so the parent goes on to the next case. The pattern is a
    // regular expression, hence the escaped brackets and stars in the table.
    for (const Case &c : cases) EXPECT_DEATH(c.call(), std::string("skedmemory.cpp:[0-9]+: .*") + c.condition);
}

}  // namespace
