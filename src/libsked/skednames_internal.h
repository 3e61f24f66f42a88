// Compile-time name indexes: from a text (and a small key) to the row of a constant table
// that holds it. Both kinds of name lookup of the library use this one template: the kind
// names of skedenums.cpp (key 0, exact bytes) and the enumerated parameter texts of
// skedparameter.cpp (keyed by parameter kind; the caller folds case).
//
// The index is an open-addressing table built during constant evaluation: FNV-1a over the
// text, seeded by the key, linear probing, each slot keeping the text, its length and its
// key beside the row number, so a lookup compares the text once in its slot. A text appears
// once per key, for its first row before the end row, so a later duplicate can never be
// found: first match, as a scan gives. Building throws (which fails the compilation) when
// the table is more than half full.
#ifndef SKEDNAMES_INTERNAL_H
#define SKEDNAMES_INTERNAL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sked::names {

constexpr std::uint32_t seed(int key) {
    return (2166136261u ^ static_cast<std::uint32_t>(key)) * 16777619u;
}
constexpr std::uint32_t step(std::uint32_t h, char c) {
    return (h ^ static_cast<unsigned char>(c)) * 16777619u;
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

template <std::size_t Slots>
struct Index {
    static_assert((Slots & (Slots - 1)) == 0, "power of two");
    std::array<std::int16_t, Slots> row{};  // -1: empty slot
    std::array<const char *, Slots> text{};
    std::array<std::uint8_t, Slots> length{};
    std::array<int, Slots> key{};
    std::size_t longest = 0;  // the length of the longest text indexed
};

// The index of rows[0 .. first end row): `key(row)` and `text(row)` give each row's key and
// text (no text longer than 255 bytes).
template <std::size_t Slots, typename Row, std::size_t N, typename IsEnd, typename Key, typename Text>
constexpr Index<Slots> build(const Row (&rows)[N], IsEnd is_end, Key key, Text text) {
    Index<Slots> index;
    for (auto &r : index.row) r = -1;
    std::size_t used = 0;
    for (std::size_t r = 0; r < N && !is_end(rows[r]); ++r) {
        const char *t = text(rows[r]);
        const int k = key(rows[r]);
        const std::size_t length = length_of(t);
        if (length > 255) throw "text too long for the index";
        std::uint32_t h = seed(k);
        for (std::size_t i = 0; i < length; ++i) h = step(h, t[i]);
        std::size_t at = h & (Slots - 1);
        bool duplicate = false;
        for (; index.row[at] >= 0; at = (at + 1) & (Slots - 1))
            if (index.key[at] == k && same_text(index.text[at], t)) duplicate = true;
        if (duplicate) continue;
        index.row[at] = static_cast<std::int16_t>(r);
        index.text[at] = t;
        index.length[at] = static_cast<std::uint8_t>(length);
        index.key[at] = k;
        if (length > index.longest) index.longest = length;
        ++used;
    }
    if (used * 2 > Slots) throw "index too full";  // keeps probe chains short
    return index;
}

// The row of the text `text[0 .. length)` under `key`, or -1.
template <std::size_t Slots>
int find(const Index<Slots> &index, int key, const char *text, std::size_t length) {
    if (length > index.longest) return -1;
    std::uint32_t h = seed(key);
    for (std::size_t i = 0; i < length; ++i) h = step(h, text[i]);
    for (std::size_t at = h & (Slots - 1); index.row[at] >= 0; at = (at + 1) & (Slots - 1))
        if (index.key[at] == key && index.length[at] == length &&
            std::memcmp(index.text[at], text, length) == 0)
            return index.row[at];
    return -1;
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

}  // namespace sked::names

#endif
