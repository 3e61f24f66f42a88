// Library-private text output shared by every renderer: one growable sink that starts in
// place and hands its text to the scratch ring, and the content-line writer on top of it,
// which knows the column of the current physical line and folds at 75 octets without
// ever cutting a UTF-8 sequence or an escape in two, and the escape scan both escaping
// writers (TEXT values, parameter values) share.
#ifndef SKEDSINK_INTERNAL_H
#define SKEDSINK_INTERNAL_H

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
// Makes a range large pages at once (Linux 6.1 and later; older systems refuse it). The C
// library's header may predate it.
#if defined(MADV_COLLAPSE)
#define SKED_MADV_COLLAPSE MADV_COLLAPSE
#else
#define SKED_MADV_COLLAPSE 25
#endif
#endif
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

#include "skedinternal.h"
#include "skedmemory.h"
#include "skedmemory_internal.h"

// The writers' fast paths are a few instructions each and run once per piece of a line:
// they are always inlined, their slow paths never.
// SKED_PREFETCH asks for the cache line at an address a walk will read soon (a hint only;
// any address, null included, is allowed).
#if defined(__GNUC__)
#define SKED_SINK_HOT inline __attribute__((always_inline))
#define SKED_SINK_ALWAYS __attribute__((always_inline))
#define SKED_SINK_COLD __attribute__((noinline))
#define SKED_PREFETCH(address) __builtin_prefetch(address)
#else
#define SKED_SINK_HOT inline
#define SKED_SINK_ALWAYS
#define SKED_SINK_COLD
#define SKED_PREFETCH(address) ((void)(address))
#endif

namespace sked {

// Copies `n` bytes, at most 16, to `w`, with two overlapping loads and stores of a fixed
// size.
SKED_SINK_HOT void copy_short(char *w, const char *s, std::size_t n) {
    if (n >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, s, 8);
        std::memcpy(&tail, s + n - 8, 8);
        std::memcpy(w, &head, 8);
        std::memcpy(w + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, s, 4);
        std::memcpy(&tail, s + n - 4, 4);
        std::memcpy(w, &head, 4);
        std::memcpy(w + n - 4, &tail, 4);
    } else if (n > 0) {
        w[0] = s[0];
        w[n / 2] = s[n / 2];
        w[n - 1] = s[n - 1];
    }
}

// 16 bytes, loaded from `s` and stored at `w` in one move each. With SSE2 the block is a
// register: a block staged in memory (which compilers make of a char array) is stored,
// loaded back and stored again, and the load waits for the store before it.
struct block16 {
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
    __m128i bytes;
    SKED_SINK_HOT static block16 load(const char *s) { return {_mm_loadu_si128(reinterpret_cast<const __m128i *>(s))}; }
    SKED_SINK_HOT void store(char *w) const { _mm_storeu_si128(reinterpret_cast<__m128i *>(w), bytes); }
#else
    char bytes[16];
    SKED_SINK_HOT static block16 load(const char *s) {
        block16 b;
        std::memcpy(b.bytes, s, 16);
        return b;
    }
    SKED_SINK_HOT void store(char *w) const { std::memcpy(w, bytes, 16); }
#endif
};

// Copies 32 bytes as two blocks, both loaded before either is stored.
SKED_SINK_HOT void copy_32(char *w, const char *s) {
    const block16 a = block16::load(s), b = block16::load(s + 16);
    a.store(w);
    b.store(w + 16);
}

// Copies `n` bytes to `w` and returns the end. Most pieces of a line are short: up to 64
// bytes are moved with overlapping loads and stores of a fixed size, without a call.
SKED_SINK_HOT char *copy_bytes(char *w, const char *s, std::size_t n) {
    if (n > 16) {
        if (n > 64) {
            std::memcpy(w, s, n);
            return w + n;
        }
        // 17 to 64 bytes: the first and last 16, and the two 16 after and before them when
        // there are more than 32.
        const block16 first = block16::load(s), last = block16::load(s + n - 16);
        if (n > 32) {
            const block16 second = block16::load(s + 16), third = block16::load(s + n - 32);
            second.store(w + 16);
            third.store(w + n - 32);
        }
        first.store(w);
        last.store(w + n - 16);
        return w + n;
    }
    copy_short(w, s, n);
    return w + n;
}

// A text buffer that starts inside the object and moves to the heap when it outgrows that.
// Writers ask for room, write into it and commit the end (room/commit), so that a run of
// text costs one capacity check. Once an allocation fails the sink stays failed: room gives
// null and the text so far is incomplete, and to_scratch gives null.
class text_sink {
public:
    text_sink() = default;
    text_sink(const text_sink &) = delete;
    text_sink &operator=(const text_sink &) = delete;
    ~text_sink() {
        if (buf_ != local_) xfree(buf_);
    }

    // Where `n` more bytes (and a terminator after them) can be written, or null when the
    // buffer cannot grow to that. commit() then takes the end of what was written.
    SKED_SINK_HOT char *room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - pos_) > n) [[likely]]
            return pos_;
        return grow(n) ? pos_ : nullptr;
    }
    SKED_SINK_HOT void commit(char *end) { pos_ = end; }

    void put(char c) {
        if (char *w = room(1)) {
            *w = c;
            commit(w + 1);
        }
    }
    void put(const char *s, std::size_t n) {
        if (char *w = room(n)) commit(copy_bytes(w, s, n));
    }
    void put(const char *s) { put(s, std::strlen(s)); }
    template <class I>
    void put_number(I value) {
        if (char *w = room(24)) commit(std::to_chars(w, w + 24, value).ptr);
    }

    bool failed() const { return failed_; }
    std::size_t size() const { return static_cast<std::size_t>(pos_ - buf_); }
    // The text so far, not terminated.
    const char *data() const { return buf_; }

    // The text as a scratch string (see skedmemory.h), or null when output was lost or the
    // scratch buffer cannot be had. A text that lives on the heap becomes the scratch
    // buffer itself, so a rendering of megabytes is never copied: cut down to its size, but
    // for a large block, which is kept whole. Its pages past the text were never written and
    // cost nothing; cutting it would split the large page the text ends in and leave a block
    // that a longer rendering must grow, which may move it to an address where its large
    // pages are split into small ones (a rendering of 10 MB then takes 8 to 10% longer).
    // Kept whole, it is the thread's spare for its next large rendering.
    char *to_scratch() {
        if (failed_) return nullptr;
        const std::size_t len = size();
        if (buf_ == local_) {
            char *out = static_cast<char *>(skedmemory_tmp_buffer(len + 1));
            if (out == nullptr) return nullptr;
            std::memcpy(out, buf_, len);
            out[len] = '\0';
            return out;
        }
        buf_[len] = '\0';
        std::size_t cap = capacity();
        const std::size_t fit = len + 1 > ring_min_size ? len + 1 : ring_min_size;
        if (fit < cap && cap < first_large) {
            if (void *smaller = xrealloc(buf_, fit)) {
                buf_ = static_cast<char *>(smaller);
                cap = fit;
            }
        }
        char *out = static_cast<char *>(ring_adopt(buf_, cap));
        buf_ = pos_ = local_;
        end_ = local_ + sizeof local_;
        return out;
    }

private:
    std::size_t capacity() const { return static_cast<std::size_t>(end_ - buf_); }

    // Makes room for `more` bytes and a terminator; false (and failed) when it cannot.
    //
    // The buffer grows fourfold while it is small, on the heap. A text that outgrows
    // large_from gets a block of first_large bytes, more than any heap keeps in its main arena
    // (glibc takes a request of over 32 MiB from the system, whatever its threshold has grown
    // to), so that from there on the block doubles where it lies, or is moved without a copy:
    // the text of a big rendering is copied once, while it is still small. Pages of the block
    // that are never written cost nothing. Rendering after rendering, a thread writes into the
    // block its last large one left in the ring (skedmemory_internal.h: take_spare): writing
    // 10 MB into fresh memory, which the system clears first, costs 7 to 8% of the
    // rendering's time.
    SKED_SINK_COLD bool grow(std::size_t more) {
        if (failed_) return false;
        const std::size_t len = size();
        const std::size_t old_cap = capacity();
        std::size_t cap = old_cap;
        while (cap <= len + more) {
            if (cap > static_cast<std::size_t>(-1) / 8) return fail();
            cap = cap >= first_large ? 2 * cap + page : 4 * cap;
        }
        if (cap < ring_min_size) cap = ring_min_size;
        char *grown = nullptr;
        if (buf_ == local_ || (cap >= large_from && old_cap < large_from)) {
            // A new block rather than a resized one, so that the hint below comes before the
            // text so far is copied into it; or the block of the thread's last large
            // rendering, whose pages are still there (no fault, no clearing), if it holds
            // what is asked for.
            std::size_t spare_cap = 0;
            void *spare = cap >= large_from ? take_spare(&spare_cap) : nullptr;
            if (spare != nullptr && spare_cap > len + more) {
                grown = static_cast<char *>(spare);
                cap = spare_cap;
            } else {
                xfree(spare);
                if (cap >= large_from && cap < first_large) cap = first_large;
                grown = static_cast<char *>(xmalloc(cap));
                if (grown != nullptr) prefer_large_pages(grown, cap);
            }
            if (grown != nullptr) {
                std::memcpy(grown, buf_, len);
                if (buf_ != local_) xfree(buf_);
            }
        } else {
            grown = static_cast<char *>(xrealloc(buf_, cap));
            if (grown != nullptr) prefer_large_pages(grown, cap);
        }
        if (grown == nullptr) return fail();
        buf_ = grown;
        pos_ = grown + len;
        end_ = grown + cap;
        return true;
    }

    // Marks the sink failed: from here on it has no room (end_ == pos_), so that every
    // request for room comes to grow(), which refuses it.
    bool fail() {
        failed_ = true;
        end_ = pos_;
        return false;
    }

    // A rendering of megabytes writes every byte of its buffer once, and on fresh 4 KiB pages
    // much of its cost would be the faults: a large buffer asks for 2 MiB pages where the
    // system offers them on request. glibc maps a large block with its header in front, so a
    // block whose size and header make a whole number of large pages gets a mapping of that
    // many large pages, which the system places on a large page's boundary. The header was
    // written before the hint, so the first large page would be made of small ones: it is
    // made a large page at once (with the header copied into it). The text is then on large
    // pages from its first byte. Only hints; the text is the same without them.
    static constexpr std::size_t page = std::size_t{1} << 12;
    static constexpr std::size_t large_page = std::size_t{1} << 21;
    static constexpr std::size_t first_large = (std::size_t{34} << 20) - page;
    // Making the first large page costs about as much as a rendering of 150 KB: a text takes
    // the large block once it outgrows 512 KiB, where the small pages it would otherwise
    // fault in cost more.
    static constexpr std::size_t large_from = std::size_t{1} << 20;
    static void prefer_large_pages(char *block, std::size_t size) {
#if defined(MADV_HUGEPAGE)
        if (size < first_large) return;
        // From the page that holds the block's first byte: the mapping's own.
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t from = at & ~std::uintptr_t{page - 1};
        const std::uintptr_t to = (at + size) & ~std::uintptr_t{page - 1};
        if (to <= from) return;
        (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#if defined(SKED_MADV_COLLAPSE)
        // Only where the mapping starts on a large page's boundary: the large page is then
        // the block's own.
        if ((from & (large_page - 1)) == 0 && to - from >= large_page)
            (void)madvise(reinterpret_cast<void *>(from), large_page, SKED_MADV_COLLAPSE);
#endif
#else
        (void)block;
        (void)size;
#endif
    }

    // The line writer keeps the position in locals while it writes (line_writer::cursor).
    friend class line_writer;

    char local_[512];
    // pos_ and end_ are apart: a writer that gives its position back (storing pos_) and takes
    // it again at once would otherwise load both in one 16-byte read, which cannot be served
    // from the 8-byte store still on its way and waits for it.
    char *pos_ = local_;
    char *buf_ = local_;
    char *end_ = local_ + sizeof local_;
    bool failed_ = false;
};

// The bytes a text escapes, and how: for each byte the character written after the escape's
// lead ('\\' in a TEXT value, '^' in a parameter value), or 0 for a byte written as it is. A
// CR LF pair is one line break and gets one escape. `bytes` lists the escaped bytes (unused
// places repeat one of them) for the scan that skips ordinary text in blocks.
struct escapes {
    char lead;
    std::array<char, 256> code;
    std::array<char, 5> bytes;
};

#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
// The first and the last sizeof(W) bytes of the `n` bytes at `s` (sizeof(W) <= n <
// 2 * sizeof(W); they overlap unless n is twice the size) side by side in the low lanes of
// a block, the rest zero. Made in registers: a block built in memory from smaller stores
// and loaded whole would wait for the stores to land.
template <class W>
SKED_SINK_HOT __m128i short_block(const char *s, std::size_t n) {
    W head, tail;
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
    if constexpr (sizeof(W) == 8)
        return _mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head));
    else
        return _mm_set_epi64x(0, static_cast<long long>((std::uint64_t{tail} << 32) | head));
}
#endif

// What follows the backslash for each byte of a TEXT value that is escaped: backslash,
// semicolon, comma and line breaks; a CR LF pair and a lone CR are line breaks too, written
// as one "\n", so that no text can end a content line.
inline constexpr escapes text_escapes = [] {
    escapes e{};
    e.lead = '\\';
    e.code['\n'] = 'n';
    e.code['\r'] = 'n';
    e.code[';'] = ';';
    e.code[','] = ',';
    e.code['\\'] = '\\';
    e.bytes = {'\n', '\r', ';', ',', '\\'};
    return e;
}();

// Finds the bytes an `escapes` table names. Where less than a block is left before the end
// of the text, the last block of the text is read again and the bytes before the position
// ignored, so only a text shorter than a block is read byte by byte.
class escape_scan {
public:
    explicit escape_scan(const escapes &e)
        : code_(e.code)
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
          ,
          b0_(_mm_set1_epi8(e.bytes[0])),
          b1_(_mm_set1_epi8(e.bytes[1])),
          b2_(_mm_set1_epi8(e.bytes[2])),
          b3_(_mm_set1_epi8(e.bytes[3])),
          b4_(_mm_set1_epi8(e.bytes[4]))
#endif
    {
    }

#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
    // Which of the 16 bytes of `w` the table escapes, one bit each.
    SKED_SINK_HOT unsigned hits(__m128i w) const {
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, b0_), _mm_cmpeq_epi8(w, b1_)),
                                      _mm_or_si128(_mm_cmpeq_epi8(w, b2_), _mm_cmpeq_epi8(w, b3_))),
                         _mm_cmpeq_epi8(w, b4_));
        return static_cast<unsigned>(_mm_movemask_epi8(any));
    }
#endif

    // The first byte of [p, end) the table escapes, or end; `begin` (at most p) is the start
    // of the text p lies in.
    SKED_SINK_HOT const char *find(const char *p, const char *end, const char *begin) const {
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
        if (end - begin >= 16) {
            while (end - p >= 16) {
                if (const unsigned bits = hits(p)) return p + std::countr_zero(bits);
                p += 16;
            }
            if (p == end) return end;
            // The last block ends at `end`; its first 16 - left bytes lie before p.
            const unsigned bits = hits(end - 16) >> (16 - (end - p));
            return bits != 0 ? p + std::countr_zero(bits) : end;
        }
        // A text shorter than a block: its first and last eight (or four) bytes, which may
        // overlap, as the two halves (quarters) of one block made in registers; a byte at
        // the front is found in the first half before any byte of the second.
        const std::size_t n = static_cast<std::size_t>(end - p);
        if (n >= 8) {
            const unsigned bits = hits(short_block<std::uint64_t>(p, n));
            if (bits & 0xFF) return p + std::countr_zero(bits);
            return bits != 0 ? end - 16 + std::countr_zero(bits) : end;
        }
        if (n >= 4) {
            const unsigned bits = hits(short_block<std::uint32_t>(p, n)) & 0xFF;
            if (bits & 0x0F) return p + std::countr_zero(bits);
            return bits != 0 ? end - 8 + std::countr_zero(bits) : end;
        }
        while (p != end && code_[static_cast<unsigned char>(*p)] == 0) ++p;
        return p;
#else
        (void)begin;
        while (p != end && code_[static_cast<unsigned char>(*p)] == 0) ++p;
        return p;
#endif
    }

private:
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
    SKED_SINK_HOT unsigned hits(const char *at) const {
        return hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
    }
#endif

    [[maybe_unused]] const std::array<char, 256> &code_;  // the portable scan reads it
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
    __m128i b0_, b1_, b2_, b3_, b4_;
#endif
};

// Pieces a writer made once and writes again, keyed by what they were made of: the runs of
// enumerated parameters a calendar repeats (an attendee's CUTYPE, ROLE, PARTSTAT and RSVP).
// Direct-mapped: a key that lands on a slot takes it. A key is never 0, so a zeroed slot is
// empty; an entry's text is what its key names only while the slot holds the key.
struct piece_memo {
    static constexpr unsigned slot_bits = 7;
    static constexpr std::size_t slots = std::size_t{1} << slot_bits;
    static constexpr std::size_t text_bytes = 128;  // whole blocks of 32
    struct entry {
        unsigned char size;   // the text's bytes
        unsigned char first;  // what the first part takes on its line (see the parameters' writer)
        char text[text_bytes];
    };
    std::array<std::uint64_t, slots> key{};
    entry at[slots];  // filled as keys come
};

// Writes content lines into a text_sink. `text` runs may be folded anywhere between two
// characters; an `atom` (an escape, a quote) is never split. A fold is the line end and one
// space. With folding off (limit 0) the writer only copies, for texts that are not lines.
//
// Folding is column arithmetic: the writer knows the column of the current physical line,
// copies what fits in one piece and only looks at the bytes where a line must end.
//
// A writer of many pieces (a property, its parameters, a value) takes the position into a
// cursor, a local of its own, writes through it and gives it back: the output bytes it
// stores cannot alias a local whose address never leaves the function, so the position,
// the end of the room and the column stay in registers instead of being read again after
// every byte written.
class line_writer {
public:
    // `crlf`: lines end in CR LF, else in LF. `limit`: the most octets of a physical line,
    // excluding its line end (at least 8); 0 for no folding.
    line_writer(text_sink &out, bool crlf, std::size_t limit)
        : out_(out), crlf_(crlf), limit_(limit == 0 ? static_cast<std::size_t>(-1) / 2 : limit),
          fold_shift_(static_cast<unsigned>(std::bit_width(limit_ - 4) - 1)) {}

    text_sink &sink() { return out_; }

    // The memo of pieces a rendering keeps for the writers (null: none).
    void set_memo(piece_memo *memo) { memo_ = memo; }
    piece_memo *memo() const { return memo_; }
    std::size_t limit() const { return limit_; }

    // The position of the writer: the next byte, the end of the room the sink has, and the
    // column of the current physical line. Once the sink has failed, end == w: there is no
    // room, and every write through the cursor writes nothing.
    struct cursor {
        char *w;
        char *end;
        std::size_t col;
    };
    SKED_SINK_HOT cursor open() const { return {out_.pos_, out_.end_, col_}; }
    SKED_SINK_HOT void close(const cursor &c) {
        out_.pos_ = c.w;
        col_ = c.col;
    }

    // Whether `n` bytes (and a terminator after them) can be written at c.w; the buffer
    // grows when they cannot. False once the sink has failed.
    SKED_SINK_HOT bool reserve(cursor &c, std::size_t n) {
        if (static_cast<std::size_t>(c.end - c.w) > n) [[likely]]
            return true;
        c = regrow(c, n);
        return static_cast<std::size_t>(c.end - c.w) > n;
    }

    // Whether `n` more bytes fit on the current physical line: pieces that fit together are
    // written without a fold between them whatever their kind, so a writer that knows a
    // whole piece list fits may copy it straight in at c.w (room for it had through reserve)
    // and move the cursor on with advance().
    //
    // No line is longer than the limit (the longest atom is two bytes, and a line holds at
    // least eight), so the column plus `n` is compared with the limit: no clamp of the room
    // at zero. Were a column ever past the limit, nothing would fit there, and the writers'
    // roads for pieces that do not fit write what the fitting ones would.
    SKED_SINK_HOT bool fits(const cursor &c, std::size_t n) const { return c.col + n <= limit_; }
    SKED_SINK_HOT void advance(cursor &c, char *end) const {
        c.col += static_cast<std::size_t>(end - c.w);
        c.w = end;
    }
    // Ends the line after bytes written at c.w up to `end` (room for the line end had too).
    SKED_SINK_HOT void end_line_at(cursor &c, char *end) const {
        if (crlf_) *end++ = '\r';
        *end++ = '\n';
        c.w = end;
        c.col = 0;
    }

    // As end_line_at and end_line, for a caller that knows the line end this writer was
    // made with (Crlf is its `crlf`): no test of it.
    template <bool Crlf>
    SKED_SINK_HOT void end_line_at(cursor &c, char *end) const {
        if constexpr (Crlf) *end++ = '\r';
        *end++ = '\n';
        c.w = end;
        c.col = 0;
    }
    template <bool Crlf>
    SKED_SINK_HOT void end_line(cursor &c) {
        if (reserve(c, 2)) end_line_at<Crlf>(c, c.w);
    }
    bool crlf() const { return crlf_; }

    // Takes the end of a line the caller wrote at c.w, its line end included, up to `end`.
    SKED_SINK_HOT static void line_ended_at(cursor &c, char *end) {
        c.w = end;
        c.col = 0;
    }

    // A run of text that may be folded between any two characters. A fold falls before the
    // first byte of a UTF-8 sequence, never after it.
    SKED_SINK_HOT void text(cursor &c, const char *s, std::size_t n) {
        if (fits(c, n)) [[likely]] {
            if (reserve(c, n)) {
                c.w = copy_bytes(c.w, s, n);
                c.col += n;
            }
            return;
        }
        c = text_folded(c, s, n);
    }
    // A run of text of at most 32 bytes, all ASCII, with 32 bytes readable from `s` (an
    // entry of a table with room after its last one), as text() writes it: a fold that falls
    // in it falls exactly at the line's limit, no byte of it being part of a longer
    // character. Copied as a fixed block, a fold written over the block's tail and the rest
    // after it. For a writer made with `Crlf` as its line end.
    template <bool Crlf>
    SKED_SINK_HOT void ascii_piece(cursor &c, const char *s, std::size_t n) {
        if (!reserve(c, 32 + 3 + 32)) return;
        const std::size_t r = room(c);
        copy_32(c.w, s);
        if (n <= r) [[likely]] {
            c.w += n;
            c.col += n;
            return;
        }
        char *w = c.w + r;
        if constexpr (Crlf) *w++ = '\r';
        *w++ = '\n';
        *w++ = ' ';
        // The rest, at most 32 bytes: two blocks that may overlap, or fewer bytes.
        const std::size_t rest = n - r;
        if (rest > 16) {
            const block16 head = block16::load(s + r), tail = block16::load(s + n - 16);
            head.store(w);
            tail.store(w + rest - 16);
        } else {
            copy_short(w, s + r, rest);
        }
        c.w = w + rest;
        c.col = 1 + (n - r);
    }

    // A few bytes that stay on one physical line.
    SKED_SINK_HOT void atom(cursor &c, const char *s, std::size_t n) {
        if (reserve(c, n + 3)) put_atom(c, s, n);
    }
    SKED_SINK_HOT void end_line(cursor &c) {
        if (reserve(c, 2)) end_line_at(c, c.w);
    }

    // `s` (n bytes) with the bytes `e` names escaped: the runs between escapes are text, each
    // escape an atom, exactly as text() and atom() would write them piece by piece. Room for
    // the worst case (every byte escaped, a fold after every full line) is had once. Inlined
    // where it is used with one table, so that the scan's block compares are constants.
    //
    // With SSE2 the text is read once, block by block, and every escape a block holds is
    // taken from the block's bits in turn (the same pieces, without a new scan from each
    // escape, which read the rest of its block again).
    //
    // `extra`: room for that many bytes more after the text (a line end its caller writes at
    // c.w when this gives true). False, with nothing written, when the sink has no room.
    SKED_SINK_HOT bool escaped(cursor &c, const char *s, std::size_t n, const escapes &e, std::size_t extra = 0) {
        if (!reserve(c, 2 * n + 3 * ((2 * n >> fold_shift_) + 2) + extra)) return false;
        const escape_scan scan(e);
        const char *const end = s + n;
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
        // `run`: where the text not yet written starts. An escape found before it is the LF
        // of a CR LF pair, written with the CR.
        const char *run = s;
        auto take = [&](const char *base, unsigned bits) SKED_SINK_ALWAYS {
            for (; bits != 0; bits &= bits - 1) {
                const char *stop = base + std::countr_zero(bits);
                if (stop < run) [[unlikely]]
                    continue;
                if (stop != run) put_text(c, run, static_cast<std::size_t>(stop - run));
                const char pair[2] = {e.lead, e.code[static_cast<unsigned char>(*stop)]};
                put_atom(c, pair, 2);
                if (stop[0] == '\r' && stop + 1 != end && stop[1] == '\n') ++stop;  // CR LF is one line break
                run = stop + 1;
            }
        };
        if (n >= 16) {
            const char *p = s;
            for (; end - p >= 16; p += 16) take(p, scan.hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))));
            // The last block ends at the text's end; its bytes before p were taken already.
            if (p != end)
                take(end - 16, scan.hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16))) &
                                   ~((1u << (16 - (end - p))) - 1));
        } else if (n >= 8) {
            // The first and last eight bytes side by side (see escape_scan::find); a byte of
            // both halves is taken from the first.
            const unsigned bits = scan.hits(short_block<std::uint64_t>(s, n));
            take(s, bits & 0xFF);
            take(end - 16, bits & ~((1u << (24 - n)) - 1) & 0xFF00);
        } else if (n >= 4) {
            const unsigned bits = scan.hits(short_block<std::uint32_t>(s, n));
            take(s, bits & 0x0F);
            take(end - 8, bits & ~((1u << (12 - n)) - 1) & 0xF0);
        } else {
            for (const char *p = s; p != end; ++p)
                if (e.code[static_cast<unsigned char>(*p)] != 0) take(p, 1);
        }
        if (run != end) put_text(c, run, static_cast<std::size_t>(end - run));
        return true;
#else
        const char *const begin = s;
        for (;;) {
            const char *stop = scan.find(s, end, begin);
            if (stop != s) put_text(c, s, static_cast<std::size_t>(stop - s));
            if (stop == end) break;
            const char pair[2] = {e.lead, e.code[static_cast<unsigned char>(*stop)]};
            put_atom(c, pair, 2);
            if (stop[0] == '\r' && stop + 1 != end && stop[1] == '\n') ++stop;  // CR LF is one line break
            s = stop + 1;
        }
        return true;
#endif
    }

    // A run of text and the line end after it, as text() and end_line<Crlf>() write them.
    template <bool Crlf>
    SKED_SINK_HOT void text_line(cursor &c, const char *s, std::size_t n) {
        if (fits(c, n)) [[likely]] {
            if (reserve(c, n + 2)) end_line_at<Crlf>(c, copy_bytes(c.w, s, n));
            return;
        }
        c = text_folded(c, s, n);
        end_line<Crlf>(c);
    }
    // An escaped text and the line end after it, as escaped() and end_line<Crlf>() write them.
    template <bool Crlf>
    SKED_SINK_HOT void escaped_line(cursor &c, const char *s, std::size_t n, const escapes &e) {
        if (escaped(c, s, n, e, 2)) end_line_at<Crlf>(c, c.w);
    }

    // The same writes for a writer that holds no cursor.
    SKED_SINK_HOT void text(const char *s, std::size_t n) {
        cursor c = open();
        text(c, s, n);
        close(c);
    }
    void text(const char *s) { text(s, std::strlen(s)); }
    SKED_SINK_HOT void atom(const char *s, std::size_t n) {
        cursor c = open();
        atom(c, s, n);
        close(c);
    }
    SKED_SINK_HOT void atom(char c) { atom(&c, 1); }
    SKED_SINK_HOT void escaped(const char *s, std::size_t n, const escapes &e) {
        cursor c = open();
        escaped(c, s, n, e);
        close(c);
    }
    SKED_SINK_HOT void end_line() {
        cursor c = open();
        end_line(c);
        close(c);
    }

    bool failed() const { return out_.failed(); }

private:
    // Where the writing is, for the writers that take it by value: the next byte of the sink
    // and the column of the current line.
    struct spot {
        char *w;
        std::size_t col;
    };

    static bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
    SKED_SINK_HOT std::size_t room(std::size_t col) const { return limit_ > col ? limit_ - col : 0; }
    SKED_SINK_HOT std::size_t room(const cursor &c) const { return room(c.col); }
    // Writes a fold (room for it already had).
    SKED_SINK_HOT void fold(cursor &c) const {
        if (crlf_) *c.w++ = '\r';
        *c.w++ = '\n';
        *c.w++ = ' ';
        c.col = 1;
    }
    // An atom of `n` bytes at the cursor, room for it and a fold already had.
    SKED_SINK_HOT void put_atom(cursor &c, const char *s, std::size_t n) const {
        if (c.col + n > limit_ && c.col > 1) fold(c);
        c.w = copy_bytes(c.w, s, n);
        c.col += n;
    }
    // A run of text longer than the line takes, at the cursor with room for it and a fold,
    // written as put_folded writes it when it needs one fold, at the limit: the byte that
    // starts the next line starts a character, and the rest fits on that line. False, with
    // nothing written, for any other run.
    SKED_SINK_HOT bool fold_once(cursor &c, const char *s, std::size_t n) const {
        const std::size_t r = room(c);
        if (is_continuation(s[r]) || n - r >= limit_) return false;
        char *w = copy_bytes(c.w, s, r);
        if (crlf_) *w++ = '\r';
        *w++ = '\n';
        *w++ = ' ';
        c.w = copy_bytes(w, s + r, n - r);
        c.col = 1 + (n - r);
        return true;
    }
    // A run of text at the cursor, room for it and its folds already had.
    SKED_SINK_HOT void put_text(cursor &c, const char *s, std::size_t n) const {
        if (fits(c, n)) [[likely]] {
            c.w = copy_bytes(c.w, s, n);
            c.col += n;
            return;
        }
        if (fold_once(c, s, n)) return;
        const spot at = put_folded(spot{c.w, c.col}, s, n);
        c.w = at.w;
        c.col = at.col;
    }

    // The room the sink has after a request for `n` bytes, in a cursor (end == w once it has
    // failed).
    SKED_SINK_COLD cursor regrow(cursor c, std::size_t n) {
        close(c);
        (void)out_.room(n);
        return open();
    }

    // A run longer than the current line takes: the pieces between folds are copied whole.
    SKED_SINK_COLD cursor text_folded(cursor c, const char *s, std::size_t n) {
        if (reserve(c, n + 3 * (n / (limit_ - 4) + 2))) {
            const spot at = put_folded(spot{c.w, c.col}, s, n);
            c.w = at.w;
            c.col = at.col;
        }
        return c;
    }

    // Writes a run that needs at least one fold, with room for it and its folds already had:
    // after the first fold each piece is at least limit - 4 bytes (a fresh line takes
    // limit - 1, less at most three bytes of a character moved to the next line).
    SKED_SINK_COLD spot put_folded(spot at, const char *s, std::size_t n) const {
        for (;;) {
            const std::size_t room_left = room(at.col);
            if (n <= room_left) {
                at.w = copy_bytes(at.w, s, n);
                at.col += n;
                return at;
            }
            // s[room_left] would start the next line: move back to the start of its
            // character. A lead byte is at most three bytes before; stray continuation bytes
            // (text that is not UTF-8) are cut where the room ends.
            std::size_t cut = room_left;
            for (int back = 0; back < 3 && cut > 0 && is_continuation(s[cut]); ++back) --cut;
            if (is_continuation(s[cut])) cut = room_left;
            if (cut == 0 && at.col <= 1) cut = room_left;  // a fresh line that cannot take a byte
            at.w = copy_bytes(at.w, s, cut);
            s += cut;
            n -= cut;
            if (crlf_) *at.w++ = '\r';
            *at.w++ = '\n';
            *at.w++ = ' ';
            at.col = 1;
        }
    }

    text_sink &out_;
    bool crlf_;
    std::size_t limit_;
    // A power of two at most limit - 4 (the least a piece between two folds holds), as a
    // shift: n >> fold_shift_ bounds the folds of n bytes without a division.
    unsigned fold_shift_;
    std::size_t col_ = 0;
    piece_memo *memo_ = nullptr;
};

// A name with its length, so that writers copy it without measuring it.
struct name_ref {
    const char *text = nullptr;
    std::size_t size = 0;
};

// For kinds 0 .. Size-1, the name of the first row before the end row that carries the kind,
// with its length: what the kind -> name lookups of skedenums give, from the same rows.
// Kinds without a row have a null name. The rows hold their names in place.
template <std::size_t Size, class Row, std::size_t N, class IsEnd>
constexpr std::array<name_ref, Size> name_table(const Row (&rows)[N], IsEnd is_end) {
    std::array<name_ref, Size> table{};
    std::array<bool, Size> set{};
    for (std::size_t r = 0; r < N && !is_end(rows[r]); ++r) {
        const int k = static_cast<int>(rows[r].kind);
        if (k < 0 || static_cast<std::size_t>(k) >= Size || set[k]) continue;
        set[k] = true;
        std::size_t size = 0;
        while (rows[r].name[size] != '\0') ++size;
        table[k] = {rows[r].name, size};
    }
    return table;
}

// Whether `name` can be written as the name of a property or parameter: one or more letters,
// digits and hyphens (RFC 5545 iana-token and x-name). Anything else (a ':', ';', '=' or a
// line break) would change the line it is written in.
inline bool is_name_token(const char *name) {
    if (name[0] == '\0') return false;
    for (const char *p = name; *p != '\0'; ++p) {
        const char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// The octets of a physical line, excluding its line end, that a rendering never exceeds.
inline constexpr std::size_t fold_limit = 75;

}  // namespace sked

#endif
