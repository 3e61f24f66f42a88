// Compile-time name indexes: from a text (and a small key) to the row of a constant table
// that holds it. Both kinds of name lookup of the library use this one template: the kind
// names of skedenums.cpp (key 0, exact bytes) and the enumerated parameter texts of
// skedparameter.cpp (keyed by parameter kind; the caller folds case).
//
// The index is an open-addressing table built during constant evaluation, with linear
// probing. The hash reads only the key, the text's length and its first, middle and last
// bytes, each multiplied by its own constant and summed, so a lookup costs the same for every
// length and its steps do not wait on one another. Each slot keeps the text, its length and
// its key beside the row number in one record, so a probe reads one place, and a lookup
// compares the text once, a word at a time, in a slot of the right length and key. A text appears
// once per key, for its first row before the end row, so a later duplicate can never be
// found: first match, as a scan gives. Building throws (which fails the compilation) when
// the table is more than half full.
#ifndef SKEDNAMES_INTERNAL_H
#define SKEDNAMES_INTERNAL_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sked::names {

// The hash of the text [t, t + n) under `key`.
constexpr std::uint32_t hash(int key, const char *t, std::size_t n) {
    auto byte = [](char c) { return static_cast<std::uint32_t>(static_cast<unsigned char>(c)); };
    std::uint32_t h = static_cast<std::uint32_t>(key) * 0x9E3779B1u + static_cast<std::uint32_t>(n) * 0x85EBCA77u;
    if (n > 0) h += byte(t[0]) * 0xC2B2AE3Du + byte(t[n / 2]) * 0x27D4EB2Fu + byte(t[n - 1]) * 0x165667B1u;
    return h ^ (h >> 15);
}

inline std::uint64_t load8(const char *p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint32_t load4(const char *p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether [a, a + n) and [b, b + n) hold the same bytes, read a word at a time (the last word
// overlaps the one before it rather than reading past the end).
inline bool same_bytes(const char *a, const char *b, std::size_t n) {
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (load8(a + i) != load8(b + i)) return false;
        return load8(a + n - 8) == load8(b + n - 8);
    }
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

constexpr std::size_t length_of(const char *s) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

constexpr bool same_text(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// Texts are kept in their slot, so that a probe and the comparison read one 32-byte record
// (the lookups run while a parse streams through far more memory than the caches hold).
inline constexpr std::size_t slot_text_max = 23;

struct alignas(32) Slot {
    char text[slot_text_max + 1] = {};  // the text, NUL-padded
    int key = 0;
    std::int16_t row = -1;  // -1: empty slot
    std::uint8_t length = 0;
};

template <std::size_t Slots>
struct Index {
    static_assert((Slots & (Slots - 1)) == 0, "power of two");
    std::array<Slot, Slots> slot{};
    std::size_t longest = 0;  // the length of the longest text indexed
};

// The index of rows[0 .. first end row): `key(row)` and `text(row)` give each row's key and
// text (no text longer than slot_text_max bytes).
template <std::size_t Slots, typename Row, std::size_t N, typename IsEnd, typename Key, typename Text>
constexpr Index<Slots> build(const Row (&rows)[N], IsEnd is_end, Key key, Text text) {
    Index<Slots> index;
    // Every slot is emptied explicitly: GCC 12 has been seen to leave the member defaults out
    // of a second index of the same size built in one translation unit.
    for (Slot &s : index.slot) s = Slot{{}, 0, -1, 0};
    std::size_t used = 0;
    for (std::size_t r = 0; r < N && !is_end(rows[r]); ++r) {
        const char *t = text(rows[r]);
        const int k = key(rows[r]);
        const std::size_t length = length_of(t);
        if (length > slot_text_max) throw "text too long for the index";
        std::size_t at = hash(k, t, length) & (Slots - 1);
        bool duplicate = false;
        for (; index.slot[at].row >= 0; at = (at + 1) & (Slots - 1))
            if (index.slot[at].key == k && same_text(index.slot[at].text, t)) duplicate = true;
        if (duplicate) continue;
        Slot &slot = index.slot[at];
        for (std::size_t i = 0; i < length; ++i) slot.text[i] = t[i];
        slot.key = k;
        slot.row = static_cast<std::int16_t>(r);
        slot.length = static_cast<std::uint8_t>(length);
        if (length > index.longest) index.longest = length;
        ++used;
    }
    if (used * 2 > Slots) throw "index too full";  // keeps probe chains short
    return index;
}

// The row of the text `text[0 .. length)` under `key`, or -1. Small enough to be inlined
// into every lookup, which the compiler otherwise declines for an index used twice.
template <std::size_t Slots>
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline int find(const Index<Slots> &index, int key, const char *text, std::size_t length) {
    if (length > index.longest) return -1;
    for (std::size_t at = hash(key, text, length) & (Slots - 1);; at = (at + 1) & (Slots - 1)) {
        const Slot &slot = index.slot[at];
        if (slot.row < 0) return -1;
        if (slot.length == length && slot.key == key && same_bytes(slot.text, text, length)) return slot.row;
    }
}

// The row of the NUL-terminated `text` under `key`, or -1 (also for null). Stops reading a
// text that is longer than every indexed one.
template <std::size_t Slots>
int find(const Index<Slots> &index, int key, const char *text) {
    if (text == nullptr) return -1;
    std::size_t length = 0;
    while (text[length] != '\0')
        if (++length > index.longest) return -1;
    return find(index, key, text, length);
}

// ---- Word index: names in a buffer that can be read past them --------------------------
//
// A second index for the parser's names, which lie in its line buffer with at least 16
// readable bytes after their start. A name is read as two little-endian words (its first 16
// bytes, the bytes past its end cleared), and a multiplier chosen while the index is built
// sends every indexed name to a bucket of its own, so a lookup reads one bucket and
// compares one entry, with no probing. Each entry holds the row's value itself.

inline std::uint64_t load8_le(const char *p) {
    std::uint64_t v = load8(p);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFFu) << (8 * (7 - i));
        v = r;
    }
    return v;
}

// The mask of the first `k` bytes of a little-endian word (all of them for k >= 8).
constexpr std::uint64_t low_bytes(std::size_t k) {
    return k >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * k)) - 1;
}

// The word of the bytes t[from .. min(n, from + 8)), as load8_le & low_bytes read it.
constexpr std::uint64_t word_at(const char *t, std::size_t from, std::size_t n) {
    std::uint64_t w = 0;
    for (std::size_t i = from; i < n && i < from + 8; ++i)
        w |= static_cast<std::uint64_t>(static_cast<unsigned char>(t[i])) << (8 * (i - from));
    return w;
}

// The masks of the two words of a name of each length the index can hold.
inline constexpr auto word_masks = [] {
    std::array<std::array<std::uint64_t, 2>, slot_text_max + 1> m{};
    for (std::size_t n = 0; n <= slot_text_max; ++n) m[n] = {low_bytes(n), low_bytes(n > 8 ? n - 8 : 0)};
    return m;
}();

struct WordEntry {
    std::uint64_t w0 = 0;
    std::uint64_t w1 = 0;
    char text[slot_text_max + 1] = {};
    int key = 0;
    int value = 0;
    std::uint8_t length = 0;
};

// The words of the name in a bucket, read by a lookup with the bucket's value: both depend
// on the bucket alone, so they are read side by side.
struct alignas(16) WordSlot {
    std::uint64_t w0 = 0;
    std::uint64_t w1 = 0;
};

template <std::size_t Buckets, std::size_t Max>
struct WordIndex {
    static_assert((Buckets & (Buckets - 1)) == 0 && Buckets >= 2 && Max < 255, "sizes");
    std::uint64_t mul = 0;
    std::array<WordSlot, Buckets> words{};
    std::array<int, Buckets> value{};  // `miss` of the build in a bucket without a name
    std::array<int, Buckets> key{};    // the key of the name in a bucket (0 without one)
    std::array<std::uint8_t, Buckets> bucket{};  // entry number + 1; 0: no name
    std::array<WordEntry, Max> entry{};
    std::size_t longest = 0;
};

template <std::size_t Buckets>
constexpr unsigned bucket_shift() {
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < Buckets) ++bits;
    return 64 - bits;
}

template <std::size_t Buckets>
constexpr std::size_t word_bucket(std::uint64_t w0, std::uint64_t w1, std::size_t n, std::uint64_t mul,
                                  int key = 0) {
    const std::uint64_t h =
        (w0 + w1 * 0x9E3779B97F4A7C15ull + n + static_cast<std::uint64_t>(key) * 0xD6E8FEB86659FD93ull) * mul;
    return static_cast<std::size_t>(h >> bucket_shift<Buckets>());
}

// The word index of rows[0 .. first end row): `key(row)` and `text(row)` are each row's key
// and name (at most slot_text_max bytes), `value(row)` what a lookup of it gives. A name
// appears once per key, for its first row. Building throws (which fails the compilation)
// when no multiplier is found.
template <std::size_t Buckets, std::size_t Max, typename Row, std::size_t N, typename IsEnd, typename Key,
          typename Text, typename Value>
constexpr WordIndex<Buckets, Max> build_keyed_words(const Row (&rows)[N], IsEnd is_end, Key key, Text text,
                                                   Value value, int miss) {
    WordIndex<Buckets, Max> index;
    for (int &v : index.value) v = miss;
    std::size_t count = 0;
    for (std::size_t r = 0; r < N && !is_end(rows[r]); ++r) {
        const char *t = text(rows[r]);
        const int k = key(rows[r]);
        const std::size_t n = length_of(t);
        if (n > slot_text_max) throw "text too long for the index";
        bool duplicate = false;
        for (std::size_t e = 0; e < count; ++e)
            if (index.entry[e].key == k && same_text(index.entry[e].text, t)) duplicate = true;
        if (duplicate) continue;
        if (count == Max) throw "too many texts for the index";
        WordEntry &e = index.entry[count++];
        e.w0 = word_at(t, 0, n);
        e.w1 = word_at(t, 8, n);
        for (std::size_t i = 0; i < n; ++i) e.text[i] = t[i];
        e.key = k;
        e.value = value(rows[r]);
        e.length = static_cast<std::uint8_t>(n);
        if (n > index.longest) index.longest = n;
    }
    std::uint64_t state = 0x243F6A8885A308D3ull;
    for (int attempt = 0; attempt < 20000; ++attempt) {
        // splitmix64
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        const std::uint64_t mul = (z ^ (z >> 31)) | 1;
        std::array<std::uint8_t, Buckets> bucket{};
        bool clash = false;
        for (std::size_t e = 0; e < count && !clash; ++e) {
            const WordEntry &we = index.entry[e];
            const std::size_t b = word_bucket<Buckets>(we.w0, we.w1, we.length, mul, we.key);
            if (bucket[b] != 0) clash = true;
            bucket[b] = static_cast<std::uint8_t>(e + 1);
        }
        if (!clash) {
            index.mul = mul;
            index.bucket = bucket;
            for (std::size_t b = 0; b < Buckets; ++b) {
                if (bucket[b] == 0) continue;
                const WordEntry &e = index.entry[bucket[b] - 1];
                index.words[b] = WordSlot{e.w0, e.w1};
                index.value[b] = e.value;
                index.key[b] = e.key;
            }
            return index;
        }
    }
    throw "no multiplier gives every text a bucket of its own";
}

// The same without keys (every name under key 0).
template <std::size_t Buckets, std::size_t Max, typename Row, std::size_t N, typename IsEnd, typename Text,
          typename Value>
constexpr WordIndex<Buckets, Max> build_words(const Row (&rows)[N], IsEnd is_end, Text text, Value value,
                                             int miss) {
    return build_keyed_words<Buckets, Max>(
        rows, is_end, [](const Row &) { return 0; }, text, value, miss);
}

// The value of the name [text, text + n) under `key` when Keyed (every name under key 0
// otherwise), or `miss`. The name has at least 16 readable bytes from its start (n of them
// when it is longer).
template <bool Keyed, std::size_t Buckets, std::size_t Max>
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline int find_in_words(const WordIndex<Buckets, Max> &index, int key, const char *text, std::size_t n,
                         int miss) {
    if (n > index.longest) return miss;
    const std::uint64_t w0 = load8_le(text) & word_masks[n][0];
    const std::uint64_t w1 = load8_le(text + 8) & word_masks[n][1];
    const std::size_t b = word_bucket<Buckets>(w0, w1, n, index.mul, key);
    const WordSlot &slot = index.words[b];
    const int value = index.value[b];
    // Equal words are equal names of up to 16 bytes: a name holds no NUL, so a shorter one
    // differs from a longer one in the byte where it ends. A bucket without a name holds key
    // 0 and the words of none but the empty name, and its value is `miss`.
    std::uint64_t differs = (slot.w0 ^ w0) | (slot.w1 ^ w1);
    if constexpr (Keyed) differs |= static_cast<std::uint64_t>(index.key[b] ^ key);
    if (differs != 0) return miss;
    if (n > 16) {
        if (index.bucket[b] == 0) return miss;
        const WordEntry &e = index.entry[index.bucket[b] - 1u];
        if (e.length != n || !same_bytes(e.text + 16, text + 16, n - 16)) return miss;
    }
    return value;
}

// The value of the name [text, text + n) (readable as find_in_words needs), or `miss`.
template <std::size_t Buckets, std::size_t Max>
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline int find_word(const WordIndex<Buckets, Max> &index, const char *text, std::size_t n, int miss) {
    return find_in_words<false>(index, 0, text, n, miss);
}

// The same under `key`.
template <std::size_t Buckets, std::size_t Max>
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline int find_keyed_word(const WordIndex<Buckets, Max> &index, int key, const char *text, std::size_t n,
                           int miss) {
    return find_in_words<true>(index, key, text, n, miss);
}

}  // namespace sked::names

#endif
