// Values: the record and its life cycle, the typed family generated from the member table of
// skedvalue.h, the iCalendar text of every kind, the ordering of two values, and creation of
// values from the text of a content line (structured kinds go to the value grammar).
#include "skedvalue.h"

#include <cstddef>
#include <array>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "skedblocks_internal.h"
#include "skedinternal.h"
#include "skeditip.h"
#include "skeditip_internal.h"
#include "skedmemory.h"
#include "skedparameter.h"
#include "skedproperty.h"
#include "skedsink_internal.h"
#include "skedsyntax_internal.h"
#include "skedvalue_internal.h"

namespace sked::detail {

value_owns owned_block_of(skedvalue_kind kind) {
    switch (static_cast<int>(kind)) {
        case SKED_BINARY_VALUE:
        case SKED_CALADDRESS_VALUE:
        case SKED_TEXT_VALUE:
        case SKED_URI_VALUE:
        case SKED_QUERY_VALUE:
            return value_owns::text;
        case SKED_RECUR_VALUE:
            return value_owns::rule;
        case SKED_ATTACH_VALUE:
            return value_owns::attach_binary;
        default:
            return value_owns::nothing;
    }
}

}  // namespace sked::detail

namespace {

using sked::detail::owned_block_of;
using sked::detail::value_owns;

const char kTag[] = "val";
const char kBinaryText[] = "skedvalue_binary_as_sked_string is not implemented yet";

using sked::detail::value_kind;

value_owns owns(const skedvalue_impl *v) { return owned_block_of(static_cast<skedvalue_kind>(value_kind(v))); }

// ---- payload storage ------------------------------------------------------------------------

// The payload as the typed accessors see it: as wide as the widest record.
union full_payload {
    skedattachtype attach;
    skedperiodtype period;
    skedtimetype time;
    skedtriggertype trigger;
    skeddurationtype duration;
    void *pointer;
};
constexpr std::size_t kFullPayload = sizeof(full_payload);
constexpr std::size_t kInlinePayload = sizeof(skedvalue_impl::payload);
static_assert(kInlinePayload < kFullPayload);

// Where a value's payload lives (skedvalue_impl::form):
//   raw:   the in-place bytes are the payload's first bytes; the rest reads as zeros;
//   small: the payload's first 32 bytes are eight 32-bit words of which all but the first
//          fit in a signed byte (a date-time, a duration or a trigger of ordinary sizes),
//          kept as the first word and seven bytes; the rest reads as zeros;
//   wide:  data.v_wide points at a block holding the whole payload.
// A write picks the narrowest form that holds the new payload; a wide value stays wide.
//
// Why packed: a parse makes a value record for nearly every property, so the record's size
// is a large share of the memory a parsed tree takes per input byte (the figure the
// benchmark reports). Most date-times (fields of a few digits beside the year) and durations
// of a calendar fit the small form, so they cost no block of their own beside the record;
// periods and attachments, which never would, are wide from the start.
enum payload_form : unsigned char { form_raw = 0, form_small = 1, form_wide = 2 };
static_assert(form_wide == sked::detail::value_form_wide);
constexpr std::size_t kSmallWords = 8;
static_assert(kInlinePayload >= 4 + (kSmallWords - 1));
// The small form is cut to the records of skedtypes.h: a date-time and a duration are runs of
// 32-bit words, at most kSmallWords of them, the first of which (a year, a day count) is kept
// whole and the rest as signed bytes; a trigger overlays the two.
static_assert(sizeof(int) == 4 && sizeof(unsigned int) == 4);
static_assert(sizeof(skedtimetype) == 4 * kSmallWords && alignof(skedtimetype) == 4);
static_assert(sizeof(skeddurationtype) <= 4 * kSmallWords && alignof(skeddurationtype) == 4);
static_assert(sizeof(skedtriggertype) == sizeof(skedtimetype));
// The raw form holds the whole of every narrower datum: a text, rule or attachment pointer,
// a number, a float, a position and a method code.
static_assert(sizeof(skedgeotype) <= kInlinePayload && sizeof(void *) <= kInlinePayload);
// What the record saves: a period or attachment needs the full width, which the record
// does not carry in place.
static_assert(sizeof(skedperiodtype) == kFullPayload || sizeof(skedattachtype) == kFullPayload);

bool kind_fits(int kind) { return kind > INT16_MIN && kind <= INT16_MAX; }

// Kinds whose own datum does not fit in place: their values are wide from the start, so
// that storing their datum never needs an allocation. So are values of a kind the record's
// field cannot hold: their wide block holds the kind.
bool is_wide_kind(int kind) {
    return kind == SKED_PERIOD_VALUE || kind == SKED_DATETIMEPERIOD_VALUE || kind == SKED_ATTACH_VALUE ||
           !kind_fits(kind);
}

// A wide block: the whole payload, then room for a kind the record does not hold.
constexpr std::size_t kWideBlock = kFullPayload + sizeof(int);

bool all_zero(const unsigned char *p, std::size_t n) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        any |= w;
    }
    for (; i < n; ++i) any |= p[i];
    return any == 0;
}

// The bytes of the payload the record holds in place.
std::size_t inline_width(const skedvalue_impl *v) {
    return (v->flags & sked::detail::value_short) ? sizeof(char *) : kInlinePayload;
}

// The whole payload of `v`, as the accessors see it.
void read_payload(const skedvalue_impl *v, unsigned char (&out)[kFullPayload]) {
    if (v->form == form_wide) {
        std::memcpy(out, v->data.v_wide, kFullPayload);
        return;
    }
    std::memset(out, 0, kFullPayload);
    if (v->form == form_raw) {
        std::memcpy(out, &v->data, inline_width(v));
        return;
    }
    std::memcpy(out, v->data.v_bytes, 4);
    for (std::size_t k = 1; k < kSmallWords; ++k) {
        const std::int32_t word = static_cast<signed char>(v->data.v_bytes[3 + k]);
        std::memcpy(out + 4 * k, &word, 4);
    }
}

// Moves `payload` into a new block of the full width. False when the block cannot be
// allocated (nothing changed).
bool store_wide(skedvalue_impl *v, const unsigned char *payload) {
    auto *block = static_cast<unsigned char *>(sked::xmalloc(kWideBlock));
    if (!block) return false;
    std::memcpy(block, payload, kFullPayload);
    v->data.v_wide = block;
    v->form = form_wide;
    return true;
}

// Stores `payload` in the narrowest form that holds it. False when a wide block would be
// needed and cannot be allocated; the value is then unchanged.
bool write_payload(skedvalue_impl *v, const unsigned char (&payload)[kFullPayload]) {
    if (v->form == form_wide) {
        std::memcpy(v->data.v_wide, payload, kFullPayload);
        return true;
    }
    if (all_zero(payload + kInlinePayload, kFullPayload - kInlinePayload)) {
        v->form = form_raw;
        std::memcpy(&v->data, payload, kInlinePayload);
        return true;
    }
    bool small = all_zero(payload + 4 * kSmallWords, kFullPayload - 4 * kSmallWords);
    signed char bytes[kSmallWords - 1] = {};
    for (std::size_t k = 1; small && k < kSmallWords; ++k) {
        std::int32_t word;
        std::memcpy(&word, payload + 4 * k, 4);
        small = word >= -128 && word <= 127;
        bytes[k - 1] = static_cast<signed char>(word);
    }
    if (small) {
        v->form = form_small;
        std::memset(&v->data, 0, sizeof v->data);
        std::memcpy(v->data.v_bytes, payload, 4);
        std::memcpy(v->data.v_bytes + 4, bytes, sizeof bytes);
        return true;
    }
    return store_wide(v, payload);
}

// Moves the payload into a block of the full width. False when the block cannot be
// allocated (nothing changed).
bool make_wide(skedvalue_impl *v) {
    if (v->form == form_wide) return true;
    unsigned char payload[kFullPayload];
    read_payload(v, payload);
    return store_wide(v, payload);
}

// Releases a record that owns nothing but possibly its wide block.
void discard_record(skedvalue_impl *v) {
    if (v->form == form_wide) sked::xfree(v->data.v_wide);
    sked::blocks::record_release(v, (v->flags & sked::detail::value_cut) ? 1 : 0);
}

// The record of a new value whose kind 16 bits hold and which is not wide, as
// new_value_with_room makes it but without its questions: `record_size` is the short size
// (a text kind with `text_size` > 0 bytes of room at *room) or, with no room, the whole
// record of a kind that owns no block, whose payload the caller clears or fills. Null as
// new_value_with_room gives it.
inline skedvalue_impl *start_value(int kind, std::size_t record_size, std::size_t text_size, char **room) {
    unsigned char cut = 0;
    auto *v = static_cast<skedvalue_impl *>(sked::blocks::record_block(record_size, text_size, room, &cut));
    if (v == nullptr) [[unlikely]] {
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return nullptr;
    }
    v->kind16 = static_cast<std::int16_t>(kind);
    v->form = form_raw;
    v->flags = static_cast<unsigned char>((cut ? sked::detail::value_cut : 0) |
                                          (text_size == 0 ? sked::detail::value_plain_kind : 0));
    std::memcpy(v->id, kTag, sizeof kTag);
    v->parent = nullptr;
    return v;
}

// A new value of the text kind `kind` with room for `size` bytes (a text and its
// terminator, `size` > 0) in its own block, v_string pointing there.
inline skedvalue_impl *start_text_value(int kind, std::size_t size) {
    char *room = nullptr;
    skedvalue_impl *v = start_value(kind, sked::detail::value_short_size, size, &room);
    if (v == nullptr) return nullptr;
    v->flags |= sked::detail::value_short | sked::detail::value_text_in_place;
    v->data.v_string = room;
    return v;
}

// Copies the `length` bytes at `src` and the terminator after them to `dst` while they hold
// no byte of `Stops` (never the terminator): the number of bytes copied, length + 1 when all
// were, else fewer (the stop lies at or after that offset, and the bytes before it were
// copied). One pass instead of a search and a copy; `dst` has room for length + 1 bytes, and
// nothing beyond the terminator is read.
template <char... Stops>
inline std::size_t copy_until(char *dst, const char *src, std::size_t length) {
    const std::size_t n = length + 1;
    std::size_t i = 0;
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
    if (n >= 16) {
        auto hits = [](__m128i x) { return _mm_movemask_epi8((_mm_cmpeq_epi8(x, _mm_set1_epi8(Stops)) | ...)); };
        for (; i + 16 <= n; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            if (hits(x)) return i;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), x);
        }
        if (i < n) {  // the last 16 bytes, overlapping what was copied
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + n - 16));
            if (hits(x)) return n - 16;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + n - 16), x);
        }
        return n;
    }
#endif
    // Eight bytes at a time: a byte of the word equals b where (w ^ b...b) has a zero byte.
    auto hits = [](std::uint64_t w) {
        auto zero_byte = [](std::uint64_t x) {
            return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
        };
        return (zero_byte(w ^ (0x0101010101010101ull * static_cast<unsigned char>(Stops))) || ...);
    };
    if (n >= 8) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, src + i, sizeof w);
            if (hits(w)) return i;
            std::memcpy(dst + i, &w, sizeof w);
        }
        if (i < n) {
            std::uint64_t w;
            std::memcpy(&w, src + n - 8, sizeof w);
            if (hits(w)) return n - 8;
            std::memcpy(dst + n - 8, &w, sizeof w);
        }
        return n;
    }
    for (; i < n; ++i) {
        const char c = src[i];
        if (((c == Stops) || ...)) return i;
        dst[i] = c;
    }
    return n;
}

// As copy_until: true when every byte was copied, false when a byte of `Stops` was met.
template <char... Stops>
inline bool copy_unless(char *dst, const char *src, std::size_t length) {
    return copy_until<Stops...>(dst, src, length) == length + 1;
}

// Reads the leading bytes of the payload as a T, whatever member the kind uses. Enumerations
// go through their underlying integer, so any stored number reads back without undefined
// behaviour.
// The first `Size` bytes of the payload, as read_payload gives them: a reader of a number or
// a date-time needs a few words, not the whole width.
template <std::size_t Size>
void read_payload_head(const skedvalue_impl *v, unsigned char (&out)[Size]) {
    static_assert(Size <= kFullPayload);
    if (v->form == form_wide) {
        std::memcpy(out, v->data.v_wide, Size);
        return;
    }
    std::memset(out, 0, Size);
    if (v->form == form_raw) {
        const std::size_t width = inline_width(v);
        std::memcpy(out, &v->data, width < Size ? width : Size);
        return;
    }
    std::memcpy(out, v->data.v_bytes, Size < 4 ? Size : 4);
    for (std::size_t k = 1; k < kSmallWords && 4 * k < Size; ++k) {
        const std::int32_t word = static_cast<signed char>(v->data.v_bytes[3 + k]);
        std::memcpy(out + 4 * k, &word, Size - 4 * k < 4 ? Size - 4 * k : 4);
    }
}

template <class T>
T load_plain(const skedvalue_impl *v) {
    static_assert(sizeof(T) <= kFullPayload);
    unsigned char bytes[sizeof(T)];
    read_payload_head(v, bytes);
    if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw;
        std::memcpy(&raw, bytes, sizeof raw);
        return static_cast<T>(raw);
    } else {
        T out;
        std::memcpy(&out, bytes, sizeof out);
        return out;
    }
}

// The date-time `v` holds, as load_plain<skedtimetype> reads it, for the renderer: the small
// form (nearly every date-time of a calendar) is read field by field into the record, which
// then stays in registers, rather than through a byte buffer loaded back whole.
inline skedtimetype time_of(const skedvalue_impl *v) {
    if (v->form != form_small) return load_plain<skedtimetype>(v);
    const unsigned char *b = v->data.v_bytes;
    skedtimetype t;
    std::memcpy(&t.year, b, sizeof t.year);
    t.month = static_cast<signed char>(b[4]);
    t.day = static_cast<signed char>(b[5]);
    t.hour = static_cast<signed char>(b[6]);
    t.minute = static_cast<signed char>(b[7]);
    t.second = static_cast<signed char>(b[8]);
    t.is_utc = static_cast<signed char>(b[9]);
    t.is_date = static_cast<signed char>(b[10]);
    return t;
}
static_assert(offsetof(skedtimetype, year) == 0 && offsetof(skedtimetype, month) == 4 &&
              offsetof(skedtimetype, is_date) == 4 * (kSmallWords - 1));

// Writes `size` bytes at the start of the payload. A value that would need a wide block that
// cannot be had is left as it was (errno ENOMEM, skederrno SKED_ALLOCATION_ERROR, false).
bool store_plain(skedvalue_impl *v, const void *datum, std::size_t size) {
    if (v->form == form_raw && size <= kInlinePayload) {  // stays raw: the rest is still zero
        std::memcpy(&v->data, datum, size);
        return true;
    }
    if (v->form == form_raw && size <= 4 * kSmallWords && size % 4 == 0) {
        // A date-time or duration over raw bytes: the datum covers every byte in place and
        // the rest of the payload is zero, so the datum alone decides the form, as
        // write_payload would decide it.
        const auto *bytes = static_cast<const unsigned char *>(datum);
        if (all_zero(bytes + kInlinePayload, size - kInlinePayload)) {
            std::memcpy(&v->data, bytes, kInlinePayload);
            return true;
        }
        signed char packed[kSmallWords - 1] = {};
        bool small = true;
        for (std::size_t k = 1; small && k < size / 4; ++k) {
            std::int32_t word;
            std::memcpy(&word, bytes + 4 * k, 4);
            small = word >= -128 && word <= 127;
            packed[k - 1] = static_cast<signed char>(word);
        }
        if (small) {
            v->form = form_small;
            std::memset(&v->data, 0, sizeof v->data);
            std::memcpy(v->data.v_bytes, bytes, 4);
            std::memcpy(v->data.v_bytes + 4, packed, sizeof packed);
            return true;
        }
    }
    unsigned char payload[kFullPayload];
    read_payload(v, payload);
    std::memcpy(payload, datum, size);
    if (write_payload(v, payload)) return true;
    errno = ENOMEM;
    skederror_set_errno(SKED_ALLOCATION_ERROR);
    return false;
}

// The attachment record of a value of the attachment kind (always wide).
skedattachtype *attach_record(skedvalue_impl *v) {
    return v->form == form_wide ? reinterpret_cast<skedattachtype *>(v->data.v_wide) : nullptr;
}

// ---- packed rules ---------------------------------------------------------------------------

// A rule record is 1012 words of 16 bits, most of them the end mark of an unused list slot.
// The packed form keeps the words that differ from the mark: word 0 is the length of the
// block in words, then come runs, each as [first word, number of words, the words]. Runs
// that only one or two marks apart are kept as one. Unpacking fills a record with the mark
// and puts the runs back, so it gives back exactly the bytes that were stored.
constexpr std::size_t kRuleWords = sizeof(skedrecurrencetype) / sizeof(std::uint16_t);
constexpr std::uint16_t kMarkWord = SKED_RECURRENCE_ARRAY_MAX;
static_assert(sizeof(skedrecurrencetype) % sizeof(std::uint16_t) == 0 && kRuleWords < 0x8000);
static_assert(kMarkWord == SKED_RECURRENCE_ARRAY_MAX_BYTE * 0x101);

inline std::uint64_t load_u64(const unsigned char *p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint16_t rule_word(const unsigned char *w, std::size_t i) {
    std::uint16_t v;
    std::memcpy(&v, w + i * sizeof v, sizeof v);
    return v;
}

// Calls run(first, end) for every run of the packed form of the rule record at `w`, in
// order; every word from `words` on is the mark and is not read.
template <class Run>
void for_each_rule_run(const unsigned char *w, std::size_t words, Run &&run) {
    // Long stretches of marks (a rule is mostly unused list slots) are skipped sixteen words
    // at a time, then four.
    constexpr std::uint64_t four_marks = 0x0001000100010001ull * kMarkWord;
    std::size_t i = 0;
    for (;;) {
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
        // Thirty-two words at a time where the vector unit compares them.
        for (; i + 32 <= words; i += 32) {
            const __m128i marks = _mm_set1_epi16(static_cast<short>(kMarkWord));
            const auto *p = reinterpret_cast<const __m128i *>(w + 2 * i);
            const __m128i same = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(p), marks), _mm_cmpeq_epi16(_mm_loadu_si128(p + 1), marks)),
                _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(p + 2), marks), _mm_cmpeq_epi16(_mm_loadu_si128(p + 3), marks)));
            if (_mm_movemask_epi8(same) != 0xFFFF) break;
        }
#endif
        for (; i + 16 <= words; i += 16) {
            const unsigned char *p = w + 2 * i;
            if (((load_u64(p) ^ four_marks) | (load_u64(p + 8) ^ four_marks) | (load_u64(p + 16) ^ four_marks) |
                 (load_u64(p + 24) ^ four_marks)) != 0)
                break;
        }
        for (; i + 4 <= words && load_u64(w + 2 * i) == four_marks; i += 4) {
        }
        while (i < words && rule_word(w, i) == kMarkWord) ++i;
        if (i == words) return;
        const std::size_t first = i;
        std::size_t end = i + 1;
        for (;;) {
            std::size_t j = end;
            while (j < words && j - end < 2 && rule_word(w, j) == kMarkWord) ++j;
            if (j == words || rule_word(w, j) == kMarkWord) break;
            end = j + 1;
        }
        run(first, end);
        i = end;
    }
}

// A run of n words costs n + 2 packed words and is followed by at least three marks (or the
// end), so the packed form never outgrows the record by more than its length word and the
// head of a last run.
constexpr std::size_t kPackedMax = kRuleWords + 3;

// The packed copy of `r` on the heap, or null when it cannot be allocated. The runs are found
// once, packed on the stack, and the block is allocated at its exact size.
// `words`: as for_each_rule_run. A run that ends before the first of those words is
// followed by marks there, so the runs found are those of the whole record.
std::uint16_t *pack_rule(const skedrecurrencetype &r, std::size_t words = kRuleWords) {
    const auto *w = reinterpret_cast<const unsigned char *>(&r);
    std::uint16_t staged[kPackedMax];
    std::size_t at = 1;
    for_each_rule_run(w, words, [&](std::size_t first, std::size_t end) {
        staged[at++] = static_cast<std::uint16_t>(first);
        staged[at++] = static_cast<std::uint16_t>(end - first);
        std::memcpy(staged + at, w + first * sizeof(std::uint16_t), (end - first) * sizeof(std::uint16_t));
        at += end - first;
    });
    staged[0] = static_cast<std::uint16_t>(at);
    auto *packed = static_cast<std::uint16_t *>(sked::xmalloc(at * sizeof(std::uint16_t)));
    if (packed) std::memcpy(packed, staged, at * sizeof(std::uint16_t));
    return packed;
}

void unpack_rule(const std::uint16_t *packed, skedrecurrencetype *out) {
    unsigned char *bytes = reinterpret_cast<unsigned char *>(out);
    std::memset(bytes, SKED_RECURRENCE_ARRAY_MAX_BYTE, sizeof *out);
    for (std::size_t at = 1; at < packed[0];) {
        const std::size_t first = packed[at], count = packed[at + 1];
        std::memcpy(bytes + first * sizeof(std::uint16_t), packed + at + 2, count * sizeof(std::uint16_t));
        at += 2 + count;
    }
}

std::uint16_t *copy_packed_rule(const std::uint16_t *packed) {
    const std::size_t size = packed[0] * sizeof(std::uint16_t);
    auto *copy = static_cast<std::uint16_t *>(sked::xmalloc(size));
    if (copy) std::memcpy(copy, packed, size);
    return copy;
}

// The stored text of a value whose kind owns a text, else null: reading the text member of a
// value of another kind would hand out its payload bytes as a pointer.
const char *stored_text(const skedvalue_impl *v) {
    return owns(v) == value_owns::text ? v->data.v_string : nullptr;
}

// Unpacks the stored rule into *out; false when the value holds none.
bool stored_rule(const skedvalue_impl *v, skedrecurrencetype *out) {
    if (owns(v) != value_owns::rule || !v->data.v_recur) return false;
    unpack_rule(v->data.v_recur, out);
    return true;
}

// Drops the text of a value of a text kind: a text kept in the record's own block is not
// freed on its own.
void release_text(skedvalue_impl *v) {
    if (!(v->flags & sked::detail::value_text_in_place)) sked::xfree(v->data.v_string);
    v->flags &= static_cast<unsigned char>(~sked::detail::value_text_in_place);
    v->data.v_string = nullptr;
}

// Frees whatever block the value's kind owns and nulls its pointer.
void release_owned(skedvalue_impl *v) {
    switch (owns(v)) {
        case value_owns::text:
            release_text(v);
            break;
        case value_owns::rule:
            sked::xfree(v->data.v_recur);
            v->data.v_recur = nullptr;
            break;
        case value_owns::attach_binary:
            if (skedattachtype *a = attach_record(v)) {
                sked::xfree(a->binary);
                a->binary = nullptr;
            }
            break;
        case value_owns::nothing:
            break;
    }
}

// ---- typed family ------------------------------------------------------------------------

template <class T>
constexpr value_owns owns_of_datum() {
    if constexpr (std::is_same_v<T, const char *>)
        return value_owns::text;
    else if constexpr (std::is_same_v<T, skedrecurrencetype>)
        return value_owns::rule;
    else if constexpr (std::is_same_v<T, skedattachtype>)
        return value_owns::attach_binary;
    else
        return value_owns::nothing;
}

template <class T>
constexpr bool is_text_datum = std::is_same_v<T, const char *>;

inline bool datum_present(const char *v) { return v != nullptr; }

// Only TEXT has an escape for a line break. A text with a CR or LF in a value of any other
// kind (an address, a URI, ...) would end its content line and start one of its own, so
// such a text is refused when it is made or set.
inline bool breaks_line(int kind, const char *v) {
    return kind != SKED_TEXT_VALUE && v != nullptr && std::strpbrk(v, "\r\n") != nullptr;
}
template <class T>
inline bool breaks_line(int, const T &) {
    return false;
}
template <class T>
inline bool datum_present(const T &) {
    return true;
}

// A setter writes into a value of any kind, except where the write would break what the value
// owns: a text into a rule or a number, a number over an owned text, and so on. Such a write
// would leak the old block or leave payload bytes to be freed as a pointer later; it is
// refused, the value stays as it was and skederrno becomes SKED_BADARG_ERROR.
bool accepts_datum(const skedvalue_impl *v, value_owns datum) {
    if (owns(v) == datum) return true;
    skederror_set_errno(SKED_BADARG_ERROR);
    return false;
}

// False only when a plain datum could not be stored for want of memory: a text or rule that
// cannot be copied leaves the value without one, as the interface says, and a refused write
// leaves it as it was.
template <class T>
bool store(skedvalue_impl *v, const T &datum) {
    constexpr value_owns kind_of_datum = owns_of_datum<T>();
    if (!accepts_datum(v, kind_of_datum)) return true;
    if constexpr (kind_of_datum == value_owns::text) {
        // Copy first: `datum` may be the value's own current text.
        char *copy = sked::xstrdup(datum);
        if (!copy) errno = ENOMEM;
        release_text(v);
        v->data.v_string = copy;
    } else if constexpr (kind_of_datum == value_owns::rule) {
        sked::xfree(v->data.v_recur);
        v->data.v_recur = pack_rule(datum);
        if (!v->data.v_recur) skederror_set_errno(SKED_ALLOCATION_ERROR);
    } else if constexpr (kind_of_datum == value_owns::attach_binary) {
        // The binary block passes to the value; the block it replaces is released.
        skedattachtype *a = make_wide(v) ? attach_record(v) : nullptr;
        if (!a) {
            errno = ENOMEM;
            skederror_set_errno(SKED_ALLOCATION_ERROR);
            return false;
        }
        if (a->binary != datum.binary) sked::xfree(a->binary);
        std::memcpy(a, &datum, sizeof datum);
    } else {
        return store_plain(v, &datum, sizeof datum);
    }
    return true;
}

template <class T>
T load(const skedvalue_impl *v) {
    constexpr value_owns kind_of_datum = owns_of_datum<T>();
    if constexpr (kind_of_datum == value_owns::text) {
        return stored_text(v);
    } else if constexpr (kind_of_datum == value_owns::rule) {
        // A value without a rule gives a cleared rule.
        skedrecurrencetype out;
        if (!stored_rule(v, &out)) skedrecurrencetype_clear(&out);
        return out;
    } else if constexpr (kind_of_datum == value_owns::attach_binary) {
        if (owns(v) == value_owns::attach_binary) return load_plain<skedattachtype>(v);
        skedattachtype none;
        std::memset(&none, 0, sizeof none);
        return none;
    } else {
        return load_plain<T>(v);
    }
}

// A value of the text kind `kind` holding a copy of `text` in its own block, or null.
skedvalue new_text_value(skedvalue_kind kind, const char *text) {
    const std::size_t size = std::strlen(text) + 1;
    skedvalue value = sked::detail::new_value_with_room(kind, size);
    if (value) std::memcpy(value->data.v_string, text, size);
    return value;
}
// Not reached for other data: only text kinds are made in one block.
template <class T>
skedvalue new_text_value(skedvalue_kind, const T &) {
    return nullptr;
}

// Writes `v` as printf's "%0<width>d" does (a minus sign counts towards the width, zeros
// fill after it) and returns the end. At most 11 characters. The fields of a date and a time
// are in range nearly always and are written straight from a table of digit pairs.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

SKED_SINK_HOT char *put_pair(char *p, unsigned v) {
    std::memcpy(p, &kDigitPairs[2 * v], 2);
    return p + 2;
}

// The general case of put_padded: any value, any width.
SKED_SINK_COLD char *put_padded_any(char *p, int v, int width) {
    unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0) {
        *p++ = '-';
        --width;
    }
    for (int i = n; i < width; ++i) *p++ = '0';
    while (n > 0) *p++ = digits[--n];
    return p;
}

SKED_SINK_HOT char *put_padded(char *p, int v, int width) {
    if (width == 2 && static_cast<unsigned>(v) < 100) return put_pair(p, static_cast<unsigned>(v));
    if (width == 4 && static_cast<unsigned>(v) < 10000)
        return put_pair(put_pair(p, static_cast<unsigned>(v) / 100), static_cast<unsigned>(v) % 100);
    return put_padded_any(p, v, width);
}

// ---- rendering helpers --------------------------------------------------------------------

using sked::line_writer;
using sked::text_sink;

constexpr const sked::escapes &kTextEscapes = sked::text_escapes;

// TEXT escaping: runs of bytes that need no escape go to the writer as foldable text, each
// escape as an atom that no fold splits.
void emit_text(const char *text, line_writer &out) { out.escaped(text, std::strlen(text), kTextEscapes); }
void emit_text(const char *text, line_writer &out, line_writer::cursor &c) {
    out.escaped(c, text, std::strlen(text), kTextEscapes);
}

// Every text form below is written into a buffer of kFormMax bytes: the longest, a period of
// two date-times with fields out of range, takes 2 * 68 + 1, and two floats of the largest
// magnitude with their six decimals take 2 * 47 + 1.
constexpr std::size_t kFormMax = 200;
// Longest date-time form: six fields of at most 11 characters, "T" and "Z".
constexpr std::size_t kTimeFormMax = 100;

SKED_SINK_HOT char *put_date(char *p, const skedtimetype &t) {
    p = put_padded(p, t.year, 4);
    p = put_padded(p, t.month, 2);
    return put_padded(p, t.day, 2);
}

SKED_SINK_HOT char *put_time(char *p, const skedtimetype &t) {
    p = put_padded(p, t.hour, 2);
    p = put_padded(p, t.minute, 2);
    p = put_padded(p, t.second, 2);
    if (t.is_utc == 1) *p++ = 'Z';
    return p;
}

SKED_SINK_HOT char *put_datetime(char *p, const skedtimetype &t) {
    p = put_date(p, t);
    *p++ = 'T';
    return put_time(p, t);
}

template <class I>
char *put_number(char *p, I value) {
    return std::to_chars(p, p + 24, value).ptr;
}

// The duration text: an optional "-", "P", then W and D, then "T" with H, M and S, each
// count only when non-zero and written unsigned; an all-zero duration is "PT0S", so that
// the text always reads back. At most 61 characters.
char *put_duration(char *p, const skeddurationtype &d) {
    if (d.is_neg != 0) *p++ = '-';
    *p++ = 'P';
    if (d.weeks) {
        p = put_number(p, d.weeks);
        *p++ = 'W';
    }
    if (d.days) {
        p = put_number(p, d.days);
        *p++ = 'D';
    }
    if (d.hours || d.minutes || d.seconds) {
        *p++ = 'T';
        if (d.hours) {
            p = put_number(p, d.hours);
            *p++ = 'H';
        }
        if (d.minutes) {
            p = put_number(p, d.minutes);
            *p++ = 'M';
        }
        if (d.seconds) {
            p = put_number(p, d.seconds);
            *p++ = 'S';
        }
    } else if (!d.weeks && !d.days) {
        std::memcpy(p, "T0S", 3);
        p += 3;
    }
    return p;
}

// Six decimals, as printf's "%f" writes them, whatever the locale.
char *put_float(char *p, float f) {
    return std::to_chars(p, p + 60, static_cast<double>(f), std::chars_format::fixed, 6).ptr;
}

char *put_geo(char *p, const skedgeotype &geo) {
    p = put_float(p, geo.lat);
    *p++ = ';';
    return put_float(p, geo.lon);
}

// Seconds only when there are any (RFC 5545 3.3.14 makes them optional), as calendars write
// their offsets: +0100, not +010000.
char *put_utcoffset(char *p, int seconds) {
    *p++ = seconds >= 0 ? '+' : '-';
    const int h = seconds / 3600;
    const int m = (seconds % 3600) / 60;
    const int s = seconds % 60;
    p = put_padded(p, h < 0 ? -h : h, 2);
    p = put_padded(p, m < 0 ? -m : m, 2);
    if (s != 0) p = put_padded(p, s < 0 ? -s : s, 2);
    return p;
}

// A trigger holds a duration or a date-time in one union without saying which. A date-time
// trigger is in UTC (RFC 5545 3.8.6.3), and a duration does not reach the union's slot of
// the UTC flag, which a zero-initialised record leaves 0: so a record whose is_utc reads 1
// is a date-time, any other a duration.
bool trigger_is_time(const skedtriggertype &t) { return t.time.is_utc == 1; }

char *put_trigger(char *p, const skedtriggertype &t) {
    return trigger_is_time(t) ? put_datetime(p, t.time) : put_duration(p, t.duration);
}

// A period is start/end or start/duration; a date-time period without an end is its start.
char *put_period(char *p, const skedperiodtype &period) {
    p = put_datetime(p, period.start);
    *p++ = '/';
    return period.end.second != -1 ? put_datetime(p, period.end) : put_duration(p, period.duration);
}

char *put_datetimeperiod(char *p, const skedperiodtype &period) {
    p = put_datetime(p, period.start);
    if (period.end.second == -1) return p;
    *p++ = '/';
    return put_datetime(p, period.end);
}

// The text `put` writes, in a scratch buffer of kFormMax bytes; null without one.
template <class Put>
const char *scratch_form(Put put) {
    char *out = static_cast<char *>(skedmemory_tmp_buffer(kFormMax));
    if (!out) return nullptr;
    *put(out) = '\0';
    return out;
}

// A frequency or weekday without a name cannot be written (rules from the grammar never hold
// one; a record a C caller filled may): the rendering stops the process as a failed argument
// check does, naming the public function whose text it is.
[[noreturn]] void fail_unnamed_code() {
    skederror_stop_here();
    sked::assert_fail("(name!=0)", SKED_FILE, __LINE__, "skedvalue_recur_as_sked_string");
}

// The code of a rule's frequency or week start: a record filled by a C caller may hold any
// number there.
template <class E>
int rule_code(const E &field) {
    return sked::to_int(field);
}

// The name of a frequency or weekday code; null for a code without one.
const char *frequency_name(int code) {
    if (code < SKED_NO_RECURRENCE || code > SKED_YEARLY_RECURRENCE) return nullptr;
    return skedenum_recurrence_to_string(static_cast<skedrecurrencetype_frequency>(code));
}
const char *weekday_name(int code) {
    if (code < SKED_NO_WEEKDAY || code > SKED_SATURDAY_WEEKDAY) return nullptr;
    return skedenum_weekday_to_string(static_cast<skedrecurrencetype_weekday>(code));
}

const char *weekday_name_checked(int code) {
    const char *name = weekday_name(code);
    if (!name) fail_unnamed_code();
    return name;
}

void emit_list(text_sink &out, const char *label, const short *list, int most, bool weekdays) {
    if (list[0] == SKED_RECURRENCE_ARRAY_MAX) return;
    out.put(label);
    for (int i = 0; i < most && list[i] != SKED_RECURRENCE_ARRAY_MAX; ++i) {
        if (i > 0) out.put(',');
        int entry = list[i];
        if (weekdays) {
            // An entry with an ordinal n holds n*8+weekday, negated for n < 0 ("2TU", "-1FR").
            int ordinal = SKED_RECURRENCE_BYDAY_ORDINAL(entry);
            if (ordinal != 0) out.put_number(ordinal);
            out.put(weekday_name_checked(SKED_RECURRENCE_BYDAY_WEEKDAY(entry)));
        } else {
            out.put_number(entry);
        }
    }
}

void emit_recur(const skedrecurrencetype &r, text_sink &out) {
    const char *freq = frequency_name(rule_code(r.freq));
    if (!freq) fail_unnamed_code();
    out.put("FREQ=", 5);
    out.put(freq);
    if (r.until.year != 0) {
        char until[kTimeFormMax];
        char *end = r.until.is_date == 1 ? put_date(until, r.until) : put_datetime(until, r.until);
        out.put(";UNTIL=", 7);
        out.put(until, static_cast<std::size_t>(end - until));
    }
    if (r.count != 0) {
        out.put(";COUNT=");
        out.put_number(r.count);
    }
    if (r.interval != 0) {
        out.put(";INTERVAL=");
        out.put_number(static_cast<int>(r.interval));
    }
    emit_list(out, ";BYSECOND=", r.by_second, 60, false);
    emit_list(out, ";BYMINUTE=", r.by_minute, 60, false);
    emit_list(out, ";BYHOUR=", r.by_hour, 24, false);
    emit_list(out, ";BYDAY=", r.by_day, 7, true);
    emit_list(out, ";BYMONTHDAY=", r.by_month_day, 31, false);
    emit_list(out, ";BYYEARDAY=", r.by_year_day, 366, false);
    emit_list(out, ";BYWEEKNO=", r.by_week_no, 53, false);
    emit_list(out, ";BYMONTH=", r.by_month, 12, false);
    emit_list(out, ";BYSETPOS=", r.by_set_pos, 366, false);
    // The week start changes which days a weekly rule with an interval picks: keep it.
    if (const char *wkst = weekday_name(rule_code(r.week_start))) {
        out.put(";WKST=");
        out.put(wkst);
    }
}

skedparameter_xskdcomparetype sign_of(int c) {
    if (c < 0) return SKED_XSKDCOMPARETYPE_LESS;
    if (c > 0) return SKED_XSKDCOMPARETYPE_GREATER;
    return SKED_XSKDCOMPARETYPE_EQUAL;
}

// ---- values from text ---------------------------------------------------------------------

// atoi without its undefined behaviour on overflow: strtol, narrowed modulo 2^32.
int text_to_int(const char *str) { return static_cast<int>(std::strtol(str, nullptr, 10)); }

// A decimal text narrowed to a float; magnitudes that round beyond the float range become
// infinities.
// Below half a unit past FLT_MAX the nearest float is FLT_MAX itself (so "3.4028235e38", the
// shortest text of FLT_MAX, reads back as FLT_MAX); from there on it is the infinity.
float text_to_float(const char *str) {
    constexpr double overflow = 0x1.ffffffp127;  // FLT_MAX plus half its unit
    double d = sked::decimal_value(str);
    if (d >= overflow) return HUGE_VALF;
    if (d <= -overflow) return -HUGE_VALF;
    return static_cast<float>(d);
}

// The character a backslash followed by `c` stands for, or 0 when the pair is kept as it is.
constexpr char unescaped(char c) {
    switch (c) {
        case '\\': return '\\';
        case ';': return ';';
        case ',': return ',';
        case '"': return '"';
        case 'n':
        case 'N': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case 'b': return '\b';
        case 'f': return '\f';
        default: return 0;
    }
}

// What a backslash followed by each byte becomes, read without a branch on the byte: the
// low byte is the character written, the high byte how many input bytes it takes (2 for an
// escape, 1 for a backslash kept as it stands, the byte after it then copied as it is).
constexpr std::array<std::uint16_t, 256> kEscapes = [] {
    std::array<std::uint16_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const char out = unescaped(static_cast<char>(c));
        t[static_cast<std::size_t>(c)] =
            out ? static_cast<std::uint16_t>(0x200 | static_cast<unsigned char>(out)) : std::uint16_t{0x100 | '\\'};
    }
    return t;
}();

// The byte before `p`, for the rare backslash kept as it stands. Out of line on purpose: a
// branch the compiler cannot turn into arithmetic on the table's entry, so that the next block
// of the unescaper is read without waiting for that entry.
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
#if defined(__GNUC__)
[[gnu::noinline, gnu::cold]]
#endif
const char *back_one(const char *p) { return p - 1; }
#endif

// TEXT unescaping, the inverse of the text renderer's escapes: \\ \; \, \" \n \N \t \r \b \f.
// Any other backslash sequence, and a backslash that ends the text, are kept as they stand.
// `src` holds `length` bytes and a terminator; `dst` needs length + 1 bytes.
void unescape_text(const char *src, std::size_t length, char *dst) {
    const char *const end = src + length;
    // The backslash at `src` and what follows it (the terminator when the backslash ends the
    // text, which is then kept).
    auto take_escape = [&] {
        const std::uint16_t e = kEscapes[static_cast<unsigned char>(src[1])];
        *dst++ = static_cast<char>(e & 0xff);
        src += e >> 8;
    };
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
    // Sixteen bytes at a time while they last: each block is stored whole (the output never
    // runs ahead of the input, so it has the room), then the output moves on to the first
    // backslash, whose pair is written next.
    while (end - src >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), x);
        if (mask == 0) {
            src += 16;
            dst += 16;
            continue;
        }
        // The escapes of the block, each followed by the rest of the block from after its pair.
        // Nearly every backslash begins an escape of two bytes, so that is taken as the road:
        // the next position is known from the block's mask without waiting for the table's
        // entry (nor for another load and compare while the block still holds a backslash);
        // a backslash kept as it stands steps back by one and ends the block's walk.
        unsigned left = mask;
        for (;;) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(left));
            const std::uint16_t e = kEscapes[static_cast<unsigned char>(src[at + 1])];
            dst[at] = static_cast<char>(e & 0xff);
            src += at + 2;
            dst += at + 1;
            if (__builtin_expect(e < 0x200, 0)) {
                src = back_one(src);
                break;
            }
            left >>= at + 2;  // the block's backslashes after the pair, from `src` on
            if (left == 0 || end - src < 16) break;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i *>(src)));
        }
    }
    // Fewer than sixteen bytes are left: one at a time.
    while (src != end) {
        if (*src != '\\')
            *dst++ = *src++;
        else
            take_escape();
    }
#else
    while (src != end) {
        if (*src != '\\') {
            // Copy the run up to the next backslash (or the end) in one piece.
            const std::size_t rest = static_cast<std::size_t>(end - src);
            const auto *backslash = static_cast<const char *>(std::memchr(src, '\\', rest));
            const std::size_t run = static_cast<std::size_t>((backslash ? backslash : end) - src);
            std::memcpy(dst, src, run);
            dst += run;
            src += run;
            continue;
        }
        take_escape();
    }
#endif
    *dst = '\0';
}

// A TEXT value holding the unescaped text of `str` (`length` bytes and a terminator) in the
// record's own block; null when that block cannot be allocated (errno ENOMEM, skederrno
// SKED_NEWFAILED_ERROR), as for the other kinds.
skedvalue new_unescaped_text(const char *str, std::size_t length) {
    skedvalue value = start_text_value(SKED_TEXT_VALUE, length + 1);
    if (!value) return nullptr;
    // Most texts have no escape at all: those are copied whole, terminator included, in the
    // pass that looks for a backslash. The others are unescaped from where that pass stopped:
    // what it copied holds no backslash.
    char *const dst = value->data.v_string;
    const std::size_t done = copy_until<'\\'>(dst, str, length);
    if (done <= length) unescape_text(str + done, length - done, dst + done);
    return value;
}

// The common texts of the kinds read here rather than by the grammar, in one pass: an
// INTEGER of at most nine digits, a TEXT, an address or a URI, `length` bytes before the
// terminator. True when the text is taken, *status then saying what became of it (*out
// holding the value when it is Status::ok); false, with nothing touched, for any other
// text, which value_from_text_full then reads. What is taken becomes exactly what the full
// road makes of it.
// The parse's TEXT values (read_common_text's), as a road of their own that the dispatch
// jumps to.
sked::Status text_from_text(const char *str, std::size_t length, skedvalue *out) {
    *out = new_unescaped_text(str, length);
    return *out != nullptr ? sked::Status::ok : sked::Status::out_of_memory;
}

// The parse's addresses and URIs (read_common_text's), likewise.
sked::Status address_from_text(int kind, const char *str, std::size_t length, skedvalue *out) {
    // A line break in the text is refused (see breaks_line); it is looked for while the text
    // is copied.
    skedvalue v = start_text_value(kind, length + 1);
    if (v == nullptr) {
        const bool breaks = std::memchr(str, '\n', length) != nullptr || std::memchr(str, '\r', length) != nullptr;
        return breaks ? sked::Status::refused : sked::Status::out_of_memory;
    }
    if (!copy_unless<'\n', '\r'>(v->data.v_string, str, length)) {
        sked::value_teardown(v);
        return sked::Status::refused;
    }
    *out = v;
    return sked::Status::ok;
}

bool read_common_text(int kind, const char *str, std::size_t length, sked::Status *status, skedvalue *out) {
    switch (kind) {
        case SKED_INTEGER_VALUE: {
            // Nine digits always lie in the range of an int; longer numbers, leading zeros
            // and all, are the syntax check's to judge.
            const char *p = str;
            const bool negative = *p == '-';
            if (*p == '+' || *p == '-') ++p;
            const char *const end = str + length;
            if (p == end || end - p > 9) return false;
            int n = 0;
            for (; p != end; ++p) {
                if (*p < '0' || *p > '9') return false;
                n = n * 10 + (*p - '0');
            }
            n = negative ? -n : n;
            *out = sked::detail::new_plain_value(SKED_INTEGER_VALUE, &n, sizeof n);
            break;
        }
        case SKED_TEXT_VALUE: *status = text_from_text(str, length, out); return true;
        case SKED_CALADDRESS_VALUE:
        case SKED_URI_VALUE: *status = address_from_text(kind, str, length, out); return true;
        default: return false;
    }
    *status = *out != nullptr ? sked::Status::ok : sked::Status::out_of_memory;
    return true;
}

// Gives *error a new X-SKD-ERROR property with `message` and a VALUE_PARSE_ERROR type. When
// memory runs out *error stays null: an error property without its type is never handed out.
void report_value_error(skedproperty *error, const char *message) {
    if (!error) return;
    skedparameter type = skedparameter_new_xskderrortype(SKED_XSKDERRORTYPE_VALUEPARSEERROR);
    if (!type) return;
    *error = skedproperty_vanew_xskderror(message, type, static_cast<void *>(nullptr));
    // A property that could not be made did not take the parameter.
    if (!*error) skedparameter_free(type);
}

// As report_value_error with the message "<head>'<str>'": the text quoted whole up to 265
// bytes, a longer one as its first 256 bytes and "...".
void report_quoted_error(skedproperty *error, const char *head, const char *str) {
    if (!error) return;
    char *message = sked::quote_message(head, str, 265, 256);
    if (!message) return;
    report_value_error(error, message);
    sked::xfree(message);
}

}  // namespace

namespace {

// ---- kinds read here rather than by the value grammar -----------------------------------

// RFC 5545 float: an optional sign, digits, and optionally a point and more digits. The
// length of the float at `p`, or 0 when there is none.
std::size_t float_length(const char *p) {
    std::size_t i = (p[0] == '+' || p[0] == '-') ? 1 : 0;
    const std::size_t digits = i;
    while (p[i] >= '0' && p[i] <= '9') ++i;
    if (i == digits) return 0;
    if (p[i] == '.') {
        const std::size_t fraction = ++i;
        while (p[i] >= '0' && p[i] <= '9') ++i;
        if (i == fraction) return 0;
    }
    return i;
}

// GEO: latitude ";" longitude, two floats. Some servers escape the semicolon ("\\;"), which
// is accepted as well. Status::refused for any other text.
sked::Status geo_from_text(const char *str, skedvalue *out) {
    const std::size_t lat_len = float_length(str);
    if (lat_len == 0) return sked::Status::refused;
    const char *p = str + lat_len;
    if (p[0] == '\\' && p[1] == ';') ++p;
    if (*p != ';') return sked::Status::refused;
    ++p;
    const std::size_t lon_len = float_length(p);
    if (lon_len == 0 || p[lon_len] != '\0') return sked::Status::refused;
    skedgeotype geo;
    geo.lat = text_to_float(str);
    geo.lon = text_to_float(p);
    *out = skedvalue_new_geo(geo);
    return *out != nullptr ? sked::Status::ok : sked::Status::out_of_memory;
}

bool same_letters(const char *text, const char *upper) {
    for (; *upper != '\0'; ++text, ++upper)
        if (*text != *upper && *text != *upper - 'A' + 'a') return false;
    return *text == '\0';
}

// BOOLEAN: TRUE or FALSE, in any case.
sked::Status boolean_from_text(const char *str, skedvalue *out) {
    int b = 0;
    if (same_letters(str, "TRUE"))
        b = 1;
    else if (!same_letters(str, "FALSE"))
        return sked::Status::refused;
    *out = skedvalue_new_boolean(b);
    return *out != nullptr ? sked::Status::ok : sked::Status::out_of_memory;
}

// TIME: hour, minute and second, and a Z for UTC (the text has been checked to fit).
sked::Status time_from_text(const char *str, skedvalue *out) {
    auto two = [](const char *p) { return (p[0] - '0') * 10 + (p[1] - '0'); };
    skedtimetype t{};
    t.hour = two(str);
    t.minute = two(str + 2);
    t.second = two(str + 4);
    t.is_utc = str[6] == 'Z' || str[6] == 'z';
    *out = skedvalue_new_time(t);
    return *out != nullptr ? sked::Status::ok : sked::Status::out_of_memory;
}

// A trigger is a duration, or a date-time (RFC 5545 section 3.8.6.3): the value of the
// kind its text has; any other text is refused.
sked::Status trigger_from_text(const char *str, skedvalue *out) {
    const sked::Status read = sked::itip::parse_value(SKED_PERIOD_VALUE, str, out);
    if (read != sked::Status::ok) return read;
    const skedvalue_kind k = skedvalue_isa(*out);
    if (k == SKED_DURATION_VALUE || k == SKED_DATETIME_VALUE) return read;
    skedvalue_free(*out);
    *out = nullptr;
    return sked::Status::refused;
}

// The kinds whose text value_from_text reads.
bool reads_kind(int kind) {
    switch (kind) {
        case SKED_INTEGER_VALUE:
        case SKED_FLOAT_VALUE:
        case SKED_TEXT_VALUE:
        case SKED_CALADDRESS_VALUE:
        case SKED_URI_VALUE:
        case SKED_METHOD_VALUE:
        case SKED_UTCOFFSET_VALUE:
        case SKED_DATE_VALUE:
        case SKED_DATETIME_VALUE:
        case SKED_DATETIMEDATE_VALUE:
        case SKED_DATETIMEPERIOD_VALUE:
        case SKED_DURATION_VALUE:
        case SKED_PERIOD_VALUE:
        case SKED_RECUR_VALUE:
        case SKED_TIME_VALUE:
        case SKED_TRIGGER_VALUE:
        case SKED_GEO_VALUE:
        case SKED_BOOLEAN_VALUE:
        case SKED_BINARY_VALUE:
        case SKED_ATTACH_VALUE: return true;
        default: return false;
    }
}

// Whether skedvalue_as_sked_string gives a text for `value` when memory suffices: false for
// a kind without a text form and for a value that lacks the datum its text is made of.
bool has_text_form(skedvalue value) {
    switch (value_kind(value)) {
        case SKED_ATTACH_VALUE: {
            if (load_plain<void *>(value)) return true;
            if (owns(value) != value_owns::attach_binary) return false;
            const skedattachtype a = load_plain<skedattachtype>(value);
            return a.base64 != nullptr || a.url != nullptr;
        }
        case SKED_CALADDRESS_VALUE:
        case SKED_URI_VALUE:
        case SKED_TEXT_VALUE: return stored_text(value) != nullptr;
        case SKED_METHOD_VALUE: return skedenum_method_to_string(load_plain<skedproperty_method>(value)) != nullptr;
        case SKED_RECUR_VALUE: {
            skedrecurrencetype rule;
            return stored_rule(value, &rule) && rule_code(rule.freq) != SKED_NO_RECURRENCE;
        }
        case SKED_BINARY_VALUE:
        case SKED_BOOLEAN_VALUE:
        case SKED_INTEGER_VALUE:
        case SKED_DATE_VALUE:
        case SKED_DATETIME_VALUE:
        case SKED_DATETIMEDATE_VALUE:
        case SKED_TIME_VALUE:
        case SKED_DATETIMEPERIOD_VALUE:
        case SKED_PERIOD_VALUE:
        case SKED_DURATION_VALUE:
        case SKED_FLOAT_VALUE:
        case SKED_GEO_VALUE:
        case SKED_TRIGGER_VALUE:
        case SKED_UTCOFFSET_VALUE: return true;
        default: return false;
    }
}

}  // namespace


int sked::detail::payload_int(const skedvalue_impl *v) { return load_plain<int>(v); }

int sked::detail::value_kind_held_wide(const skedvalue_impl *v) {
    int kind;
    std::memcpy(&kind, v->data.v_wide + kFullPayload, sizeof kind);
    return kind;
}

// ---- core -----------------------------------------------------------------------------------

skedvalue skedvalue_new_impl(skedvalue_kind kind) { return sked::detail::new_value_with_room(kind, 0); }

namespace {

// Stores the `Size` bytes at `bytes` into the cleared raw payload of `v` as store_plain
// would, for the sizes of a number, a duration and a date-time; false, `v` untouched, when
// the datum needs the wide form.
template <std::size_t Size>
inline bool store_fresh(skedvalue_impl *v, const unsigned char *bytes) {
    if constexpr (Size <= kInlinePayload) {
        std::memcpy(&v->data, bytes, Size);
        return true;
    } else {
        static_assert(Size % 4 == 0 && Size <= 4 * kSmallWords);
        if (all_zero(bytes + kInlinePayload, Size - kInlinePayload)) {
            std::memcpy(&v->data, bytes, kInlinePayload);
            return true;
        }
        signed char packed[kSmallWords - 1] = {};
        std::uint32_t wide = 0;
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
        for (std::size_t k = 1; k < Size / 4; ++k) {
            std::int32_t word;
            std::memcpy(&word, bytes + 4 * k, 4);
            wide |= static_cast<std::uint32_t>(word) + 128u > 255u;
            packed[k - 1] = static_cast<signed char>(word);
        }
        if (wide) return false;
        v->form = form_small;
        std::memcpy(v->data.v_bytes, bytes, 4);
        std::memcpy(v->data.v_bytes + 4, packed, sizeof packed);
        return true;
    }
}

}  // namespace

skedvalue sked::detail::new_time_value(skedvalue_kind kind, const skedtimetype &t) {
    char *room = nullptr;
    skedvalue_impl *v = start_value(static_cast<int>(kind), sizeof(skedvalue_impl), 0, &room);
    if (v == nullptr) return nullptr;
    // The forms store_plain picks: raw when the last four fields are zero (a midnight of
    // floating time), else small when every field after the year fits a signed byte.
    if ((t.minute | t.second | t.is_utc | t.is_date) == 0) {
        std::memcpy(&v->data, &t, kInlinePayload);
        return v;
    }
    auto shift = [](int f) { return static_cast<std::uint32_t>(f) + 128u; };
    const std::uint32_t shifted = shift(t.month) | shift(t.day) | shift(t.hour) | shift(t.minute) |
                                  shift(t.second) | shift(t.is_utc) | shift(t.is_date);
    std::memset(&v->data, 0, sizeof v->data);
    if (shifted <= 255u) {
        static_assert(kSmallWords == 8);
        v->form = form_small;
        unsigned char *b = v->data.v_bytes;
        std::memcpy(b, &t.year, 4);
        b[4] = static_cast<unsigned char>(t.month);
        b[5] = static_cast<unsigned char>(t.day);
        b[6] = static_cast<unsigned char>(t.hour);
        b[7] = static_cast<unsigned char>(t.minute);
        b[8] = static_cast<unsigned char>(t.second);
        b[9] = static_cast<unsigned char>(t.is_utc);
        b[10] = static_cast<unsigned char>(t.is_date);
        return v;
    }
    if (store_plain(v, &t, sizeof t)) return v;
    discard_record(v);
    skederror_set_errno(SKED_NEWFAILED_ERROR);
    return nullptr;
}

skedvalue sked::detail::new_rule_value(const skedrecurrencetype &r, std::size_t filled) {
    // As skedvalue_new_recur: the record, then the packed rule (none when it cannot be had).
    skedvalue value = skedvalue_new_impl(SKED_RECUR_VALUE);
    if (!value) return nullptr;
    value->data.v_recur = pack_rule(r, (filled + 1) / sizeof(std::uint16_t));
    if (!value->data.v_recur) skederror_set_errno(SKED_ALLOCATION_ERROR);
    return value;
}

skedvalue sked::detail::new_plain_value(skedvalue_kind kind, const void *datum, std::size_t size) {
    // What the typed constructors do for a datum that owns no block, the datum read where it
    // lies rather than copied first.
    const int k = static_cast<int>(kind);
    const auto *bytes = static_cast<const unsigned char *>(datum);
    if (kind_fits(k) && !is_wide_kind(k) && (size == sizeof(int) || size == sizeof(skeddurationtype) ||
                                             size == sizeof(skedtimetype))) {
        // The parse's numbers, durations and date-times: the record made and filled at once.
        char *room = nullptr;
        skedvalue_impl *v = start_value(k, sizeof(skedvalue_impl), 0, &room);
        if (v == nullptr) return nullptr;
        std::memset(&v->data, 0, sizeof v->data);
        const bool stored = size == sizeof(int)                ? store_fresh<sizeof(int)>(v, bytes)
                            : size == sizeof(skeddurationtype) ? store_fresh<sizeof(skeddurationtype)>(v, bytes)
                                                               : store_fresh<sizeof(skedtimetype)>(v, bytes);
        if (stored || store_plain(v, datum, size)) return v;
        discard_record(v);
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return nullptr;
    }
    skedvalue value = skedvalue_new_impl(kind);
    if (!value) return nullptr;
    if (!store_plain(value, datum, size)) {
        discard_record(value);
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return nullptr;
    }
    return value;
}

skedvalue sked::detail::new_value_with_room(skedvalue_kind kind, std::size_t text_size) {
    // One block: the record and the room for the text. A text kind's record with its text
    // in place stops after the text pointer.
    const bool short_record = text_size > 0 && owned_block_of(kind) == value_owns::text;
    const std::size_t record_size = short_record ? sked::detail::value_short_size : sizeof(skedvalue_impl);
    unsigned char cut = 0;
    char *room = nullptr;
    auto *block = static_cast<unsigned char *>(sked::blocks::record_block(record_size, text_size, &room, &cut));
    if (!block) {
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return nullptr;
    }
    auto *v = reinterpret_cast<skedvalue_impl *>(block);
    // Two fixed sizes, so that clearing is a few stores rather than a call.
    if (short_record)
        std::memset(v, 0, sked::detail::value_short_size);
    else
        std::memset(v, 0, sizeof *v);
    v->flags = cut ? sked::detail::value_cut : 0;
    if (short_record) v->flags |= sked::detail::value_short;
    if (owned_block_of(kind) == value_owns::nothing) v->flags |= sked::detail::value_plain_kind;
    if (text_size > 0) {
        v->data.v_string = room;
        v->flags |= sked::detail::value_text_in_place;
    }
    std::memcpy(v->id, kTag, sizeof kTag);
    const int k = static_cast<int>(kind);
    v->kind16 = kind_fits(k) ? static_cast<std::int16_t>(k) : sked::detail::value_kind_elsewhere;
    v->parent = nullptr;
    if (is_wide_kind(k)) {
        if (!make_wide(v)) {
            sked::blocks::record_release(v, cut);
            errno = ENOMEM;
            skederror_set_errno(SKED_NEWFAILED_ERROR);
            return nullptr;
        }
        std::memcpy(v->data.v_wide + kFullPayload, &k, sizeof k);
    }
    return v;
}

skedvalue skedvalue_new(skedvalue_kind kind) { return skedvalue_new_impl(kind); }

skedvalue skedvalue_new_clone(skedvalue value) {
    skedvalue clone = skedvalue_new_impl(static_cast<skedvalue_kind>(value_kind(value)));
    if (!clone) return nullptr;
    std::memcpy(clone->id, value->id, sizeof clone->id);
    if (value->form == form_wide && !make_wide(clone)) {
        discard_record(clone);
        return nullptr;
    }
    switch (owns(value)) {
        case value_owns::text:
            if (value->data.v_string) {
                clone->data.v_string = sked::xstrdup(value->data.v_string);
                if (!clone->data.v_string) {
                    discard_record(clone);
                    return nullptr;
                }
            }
            break;
        case value_owns::attach_binary: {
            // The url and base64 texts belong to whoever made them, as in the source value;
            // the copy points at them too, so that it keeps the attachment's content.
            const skedattachtype *from = attach_record(value);
            skedattachtype *to = attach_record(clone);
            if (!from || !to) break;  // neither holds an attachment
            std::memcpy(to, from, sizeof *to);
            to->binary = nullptr;
            if (from->binary) {
                char *copy = sked::xstrdup(static_cast<const char *>(from->binary));
                if (!copy) {
                    discard_record(clone);
                    return nullptr;
                }
                to->binary = copy;
            }
            break;
        }
        case value_owns::rule:
            if (value->data.v_recur) {
                clone->data.v_recur = copy_packed_rule(value->data.v_recur);
                if (!clone->data.v_recur) {
                    discard_record(clone);
                    return nullptr;
                }
            }
            break;
        case value_owns::nothing:
            if (value->form == form_wide) {
                std::memcpy(clone->data.v_wide, value->data.v_wide, kFullPayload);
            } else {
                clone->form = value->form;
                std::memcpy(&clone->data, &value->data, sizeof clone->data);
            }
            break;
    }
    return clone;
}

void skedvalue_free(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    if (value->parent) return;
    sked::value_teardown(value);
}

void sked::value_teardown(skedvalue value) {
    // Most values of a parse own nothing but their record (a text in the record's own block,
    // a datum in place): only the tag is marked.
    if (sked::detail::value_owns_nothing_more(value)) {
        value->id[0] = 'X';
        sked::blocks::record_release(value, (value->flags & sked::detail::value_cut) ? 1 : 0);
        return;
    }
    if (!(value->flags & sked::detail::value_text_in_place)) release_owned(value);
    if (value->form == form_wide) sked::xfree(value->data.v_wide);
    value->form = form_raw;
    value->kind16 = SKED_NO_VALUE;
    value->parent = nullptr;
    if (value->flags & sked::detail::value_short)
        value->data.v_string = nullptr;
    else
        std::memset(&value->data, 0, sizeof value->data);
    value->id[0] = 'X';
    sked::blocks::record_release(value, (value->flags & sked::detail::value_cut) ? 1 : 0);
}

int skedvalue_is_valid(skedvalue value) { return value != nullptr ? 1 : 0; }

skedvalue_kind skedvalue_isa(skedvalue value) {
    if (!value) return SKED_NO_VALUE;
    return static_cast<skedvalue_kind>(value_kind(value));
}

int skedvalue_isa_value(void *value) {
    SKED_CHECK_ARG(value!=0);
    return sked::has_tag(value, offsetof(skedvalue_impl, id), kTag) ? 1 : 0;
}

void skedvalue_set_parent(skedvalue value, skedproperty property) { value->parent = property; }

skedproperty skedvalue_get_parent(skedvalue value) { return value->parent; }

// ---- typed family ---------------------------------------------------------------------------

// A text that would break its content line (see breaks_line) is refused first: the
// constructor gives null and the setter leaves the value as it was, both with skederrno
// SKED_BADARG_ERROR. The text datum is checked in the constructor after the value is made (a value that cannot
// be made gives null without the check), and in the setter. A constructor whose plain datum
// needs a wide block that cannot be had gives null, never a value without its datum. The
// member column of the table is not used: a datum is stored by its bytes (see store).
#define SKEDVALUE_DEFINE_TYPED_(name, KIND, type, member)                                   \
    void skedvalue_set_##name(skedvalue value, type v) {                                     \
        SKED_CHECK_ARG(value!=0);                                                            \
        if (is_text_datum<type>) {                                                           \
            skederror_stop_here();                                                           \
            if (!datum_present(v)) ::sked::assert_fail("(v!=0)", SKED_FILE, __LINE__, __func__); \
        }                                                                                    \
        if (breaks_line(value_kind(value), v)) {                                                   \
            skederror_set_errno(SKED_BADARG_ERROR);                                          \
            return;                                                                          \
        }                                                                                    \
        store(value, v);                                                                     \
    }                                                                                        \
    skedvalue skedvalue_new_##name(type v) {                                                 \
        if (breaks_line(KIND, v)) {                                                          \
            skederror_set_errno(SKED_BADARG_ERROR);                                          \
            return nullptr;                                                                  \
        }                                                                                    \
        if (is_text_datum<type> && datum_present(v)) return new_text_value(KIND, v);         \
        skedvalue value = skedvalue_new_impl(KIND);                                          \
        if (!value) return nullptr;                                                          \
        if (is_text_datum<type>) {                                                           \
            skederror_stop_here();                                                           \
            if (!datum_present(v)) ::sked::assert_fail("(v!=0)", SKED_FILE, __LINE__, __func__); \
        }                                                                                    \
        if (!store(value, v)) {                                                              \
            discard_record(value);                                                           \
            skederror_set_errno(SKED_NEWFAILED_ERROR);                                       \
            return nullptr;                                                                  \
        }                                                                                    \
        return value;                                                                        \
    }                                                                                        \
    type skedvalue_get_##name(skedvalue value) {                                             \
        SKED_CHECK_ARG(value!=0);                                                            \
        return load<type>(value);                                                            \
    }
SKEDVALUE_TYPED_MEMBERS(SKEDVALUE_DEFINE_TYPED_)
#undef SKEDVALUE_DEFINE_TYPED_

// ---- date and time forms --------------------------------------------------------------------

void skedvalue_print_date_to_string(char *str, const skedtimetype *data) {
    *put_date(str + std::strlen(str), *data) = '\0';
}

void skedvalue_print_time_to_string(char *str, const skedtimetype *data) {
    *put_time(str + std::strlen(str), *data) = '\0';
}

void skedvalue_print_datetime_to_string(char *str, const skedtimetype *data) {
    *put_datetime(str + std::strlen(str), *data) = '\0';
}

// ---- renderers --------------------------------------------------------------------------------

const char *skedvalue_as_sked_string(skedvalue value) {
    if (!value) return nullptr;
    switch (value_kind(value)) {
        case SKED_ATTACH_VALUE: return skedvalue_attach_as_sked_string(value);
        case SKED_BINARY_VALUE: return skedvalue_binary_as_sked_string(value);
        case SKED_BOOLEAN_VALUE: return load_plain<int>(value) ? "TRUE" : "FALSE";
        case SKED_INTEGER_VALUE: return skedvalue_int_as_sked_string(value);
        case SKED_CALADDRESS_VALUE:
        case SKED_URI_VALUE: return skedvalue_string_as_sked_string(value);
        case SKED_TEXT_VALUE: return skedvalue_text_as_sked_string(value);
        case SKED_DATE_VALUE: return skedvalue_date_as_sked_string(value);
        case SKED_DATETIME_VALUE: return skedvalue_datetime_as_sked_string(value);
        case SKED_DATETIMEDATE_VALUE: return skedvalue_datetimedate_as_sked_string(value);
        case SKED_TIME_VALUE: return skedvalue_time_as_sked_string(value);
        case SKED_DATETIMEPERIOD_VALUE: return skedvalue_datetimeperiod_as_sked_string(value);
        case SKED_PERIOD_VALUE: return skedvalue_period_as_sked_string(value);
        case SKED_DURATION_VALUE: return skedvalue_duration_as_sked_string(value);
        case SKED_FLOAT_VALUE: return skedvalue_float_as_sked_string(value);
        case SKED_GEO_VALUE: return skedvalue_geo_as_sked_string(value);
        case SKED_METHOD_VALUE: return skedenum_method_to_string(load_plain<skedproperty_method>(value));
        case SKED_RECUR_VALUE: return skedvalue_recur_as_sked_string(value);
        case SKED_TRIGGER_VALUE: return skedvalue_trigger_as_sked_string(value);
        case SKED_UTCOFFSET_VALUE: return skedvalue_utcoffset_as_sked_string(value);
        default: return nullptr;
    }
}

const char *skedvalue_attach_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    // Only a value of the attachment kind holds content pointers; any other kind is read as an
    // attachment without content beyond its leading pointer.
    void *binary = load_plain<void *>(value);
    if (binary) return skedvalue_binary_as_sked_string(value);
    if (owns(value) == value_owns::attach_binary) {
        const skedattachtype a = load_plain<skedattachtype>(value);
        if (a.base64) return skedmemory_tmp_copy(a.base64);
        if (a.url) return skedmemory_tmp_copy(a.url);
    }
    skederrno = SKED_MALFORMEDDATA_ERROR;
    return nullptr;
}

const char *skedvalue_binary_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    // A BINARY value read from a calendar keeps its base64 text and writes it back unchanged.
    if (value_kind(value) == SKED_BINARY_VALUE) {
        if (const char *text = stored_text(value)) return skedmemory_tmp_copy(text);
    }
    return kBinaryText;
}

const char *skedvalue_trigger_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const skedtriggertype t = load_plain<skedtriggertype>(value);
    return scratch_form([&](char *p) { return put_trigger(p, t); });
}

const char *skedvalue_int_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const int n = load_plain<int>(value);
    return scratch_form([&](char *p) { return put_number(p, n); });
}

const char *skedvalue_float_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const float f = load_plain<float>(value);
    return scratch_form([&](char *p) { return put_float(p, f); });
}

const char *skedvalue_geo_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const skedgeotype geo = load_plain<skedgeotype>(value);
    return scratch_form([&](char *p) { return put_geo(p, geo); });
}

const char *skedvalue_utcoffset_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const int seconds = load_plain<int>(value);
    return scratch_form([&](char *p) { return put_utcoffset(p, seconds); });
}

const char *skedvalue_string_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const char *text = stored_text(value);
    return text ? skedmemory_tmp_copy(text) : nullptr;
}

const char *skedvalue_text_as_sked_string(skedvalue value) {
    if (!value) return nullptr;
    const char *text = stored_text(value);
    if (!text) return nullptr;
    text_sink out;
    line_writer w(out, false, 0);
    emit_text(text, w);
    return out.to_scratch();
}

const char *skedvalue_date_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const skedtimetype t = load_plain<skedtimetype>(value);
    return scratch_form([&](char *p) { return put_date(p, t); });
}

const char *skedvalue_datetime_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const skedtimetype t = load_plain<skedtimetype>(value);
    return scratch_form([&](char *p) { return put_datetime(p, t); });
}

const char *skedvalue_datetimedate_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const skedtimetype t = load_plain<skedtimetype>(value);
    return scratch_form([&](char *p) { return t.is_date == 1 ? put_date(p, t) : put_datetime(p, t); });
}

const char *skedvalue_time_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const skedtimetype t = load_plain<skedtimetype>(value);
    return scratch_form([&](char *p) { return put_time(p, t); });
}

const char *skedvalue_duration_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const skeddurationtype d = load_plain<skeddurationtype>(value);
    return scratch_form([&](char *p) { return put_duration(p, d); });
}

const char *skedvalue_period_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const skedperiodtype period = load_plain<skedperiodtype>(value);
    return scratch_form([&](char *p) { return put_period(p, period); });
}

const char *skedvalue_datetimeperiod_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    const skedperiodtype period = load_plain<skedperiodtype>(value);
    return scratch_form([&](char *p) { return put_datetimeperiod(p, period); });
}

const char *skedvalue_recur_as_sked_string(skedvalue value) {
    SKED_CHECK_ARG(value!=0);
    skedrecurrencetype rule;
    if (!stored_rule(value, &rule) || rule_code(rule.freq) == SKED_NO_RECURRENCE) return nullptr;
    text_sink out;
    emit_recur(rule, out);
    return out.to_scratch();
}

// ---- ordering ---------------------------------------------------------------------------------

skedparameter_xskdcomparetype skedvalue_compare(skedvalue a, skedvalue b) {
    SKED_CHECK_ARG(a!=0);
    SKED_CHECK_ARG(b!=0);
    if (value_kind(a) != value_kind(b)) return SKED_XSKDCOMPARETYPE_NOTEQUAL;
    switch (value_kind(a)) {
        case SKED_BOOLEAN_VALUE:
            return load_plain<int>(a) == load_plain<int>(b) ? SKED_XSKDCOMPARETYPE_EQUAL
                                                            : SKED_XSKDCOMPARETYPE_NOTEQUAL;
        case SKED_ATTACH_VALUE:
        case SKED_BINARY_VALUE:
            // Identity of the stored block, the whole pointer.
            return load_plain<void *>(a) == load_plain<void *>(b) ? SKED_XSKDCOMPARETYPE_EQUAL
                                                                  : SKED_XSKDCOMPARETYPE_NOTEQUAL;
        case SKED_FLOAT_VALUE: {
            const float fa = load_plain<float>(a), fb = load_plain<float>(b);
            if (fa > fb) return SKED_XSKDCOMPARETYPE_GREATER;
            if (fa < fb) return SKED_XSKDCOMPARETYPE_LESS;
            return SKED_XSKDCOMPARETYPE_EQUAL;
        }
        case SKED_INTEGER_VALUE:
        case SKED_UTCOFFSET_VALUE: {
            const int ia = load_plain<int>(a), ib = load_plain<int>(b);
            return sign_of(ia < ib ? -1 : (ia > ib ? 1 : 0));
        }
        case SKED_CALADDRESS_VALUE:
        case SKED_DATE_VALUE:
        case SKED_DATETIME_VALUE:
        case SKED_DATETIMEDATE_VALUE:
        case SKED_DATETIMEPERIOD_VALUE:
        case SKED_DURATION_VALUE:
        case SKED_TEXT_VALUE:
        case SKED_TIME_VALUE:
        case SKED_TRIGGER_VALUE:
        case SKED_URI_VALUE: {
            const char *tb = skedvalue_as_sked_string(b);
            const char *ta = skedvalue_as_sked_string(a);
            // A value without a text form (a text kind holding no text) sorts first.
            if (!ta || !tb) return sign_of((ta != nullptr) - (tb != nullptr));
            return sign_of(std::strcmp(ta, tb));
        }
        case SKED_METHOD_VALUE:
            return load_plain<int>(a) == load_plain<int>(b) ? SKED_XSKDCOMPARETYPE_EQUAL
                                                            : SKED_XSKDCOMPARETYPE_NOTEQUAL;
        default:
            SKED_USAGE_ERROR("Comparison not implemented for value type");
    }
}

// ---- values from text -------------------------------------------------------------------------

skedvalue skedvalue_new_from_string_with_error(skedvalue_kind kind, const char *str,
                                               skedproperty *error) {
    SKED_CHECK_ARG(str!=0);
    if (error) *error = nullptr;
    // A C caller may pass any number as the kind: read it as a number, never as the
    // enumeration, so that one outside the enumeration is no undefined behaviour.
    static_assert(sizeof(skedvalue_kind) == sizeof(int));
    int kind_number;
    std::memcpy(&kind_number, &kind, sizeof kind_number);
    if (!reads_kind(kind_number)) {
        report_quoted_error(error, "Unknown type for ", str);
        return nullptr;
    }
    skedvalue value = nullptr;
    switch (sked::value_from_text(kind, str, &value)) {
        case sked::Status::ok: break;
        case sked::Status::refused: report_quoted_error(error, "Failed to parse value: ", str); break;
        case sked::Status::out_of_memory:
            // No value, and no parse-failure message: the text may be perfectly good.
            errno = ENOMEM;
            skederror_set_errno(SKED_NEWFAILED_ERROR);
            break;
    }
    return value;
}

skedvalue skedvalue_new_from_string(skedvalue_kind kind, const char *str) {
    return skedvalue_new_from_string_with_error(kind, str, nullptr);
}

sked::Status sked::value_from_text(skedvalue_kind kind, const char *str, skedvalue *out) {
    return value_from_text(kind, str, std::strlen(str), out);
}

sked::Status sked::value_from_text(skedvalue_kind kind, const char *str, std::size_t length, skedvalue *out) {
    *out = nullptr;
    int kind_number;
    std::memcpy(&kind_number, &kind, sizeof kind_number);
    // The commonest kinds first, each a road of its own that this one jumps to.
    switch (kind_number) {
        case SKED_TEXT_VALUE: return text_from_text(str, length, out);
        case SKED_CALADDRESS_VALUE:
        case SKED_URI_VALUE: return address_from_text(kind_number, str, length, out);
        default: break;
    }
    Status status = Status::refused;
    if (read_common_text(kind_number, str, length, &status, out) ||
        sked::itip::read_common_shape(kind_number, str, length, &status, out))
        return status;
    return value_from_text_full(kind, str, out);
}

sked::Status sked::value_from_text_full(skedvalue_kind kind, const char *str, skedvalue *out) {
    *out = nullptr;
    int kind_number;
    std::memcpy(&kind_number, &kind, sizeof kind_number);
    skedvalue value = nullptr;
    // A line break in an address or URI (a lone CR inside a line, say) is text the value
    // refuses to hold: an unreadable value, not a failed allocation.
    if ((kind_number == SKED_CALADDRESS_VALUE || kind_number == SKED_URI_VALUE ||
         kind_number == SKED_ATTACH_VALUE || kind_number == SKED_BINARY_VALUE) &&
        breaks_line(kind_number, str))
        return Status::refused;
    // Digits, ranges and characters exactly as RFC 5545 writes the kind: a text that does not
    // fit is refused, never read as some other value. Texts, addresses and URIs take any text.
    const bool any_text = kind_number == SKED_TEXT_VALUE || kind_number == SKED_CALADDRESS_VALUE ||
                          kind_number == SKED_URI_VALUE;
    if (!any_text && !value_text_fits(kind_number, str)) return Status::refused;
    switch (kind_number) {
        case SKED_INTEGER_VALUE: value = skedvalue_new_integer(text_to_int(str)); break;
        case SKED_FLOAT_VALUE: value = skedvalue_new_float(text_to_float(str)); break;
        case SKED_TEXT_VALUE: value = new_unescaped_text(str, std::strlen(str)); break;
        case SKED_CALADDRESS_VALUE: value = skedvalue_new_caladdress(str); break;
        case SKED_URI_VALUE: value = skedvalue_new_uri(str); break;
        case SKED_METHOD_VALUE: value = skedvalue_new_method(skedenum_string_to_method(str)); break;
        case SKED_BINARY_VALUE: value = skedvalue_new_binary(str); break;  // kept as base64 text
        case SKED_ATTACH_VALUE: value = skedvalue_new_uri(str); break;     // an attachment by URI
        case SKED_GEO_VALUE: return geo_from_text(str, out);
        case SKED_BOOLEAN_VALUE: return boolean_from_text(str, out);
        case SKED_TRIGGER_VALUE: return trigger_from_text(str, out);
        case SKED_TIME_VALUE: return time_from_text(str, out);
        default:
            if (!reads_kind(kind_number)) return Status::refused;
            return sked::itip::parse_value(kind_number, str, out);
    }
    if (value == nullptr) return Status::out_of_memory;
    // A text kind whose copy could not be made comes back without its text.
    if ((kind_number == SKED_CALADDRESS_VALUE || kind_number == SKED_URI_VALUE ||
         kind_number == SKED_ATTACH_VALUE || kind_number == SKED_BINARY_VALUE) &&
        stored_text(value) == nullptr) {
        skedvalue_free(value);
        return Status::out_of_memory;
    }
    *out = value;
    return Status::ok;
}

sked::Status sked::value_text(skedvalue value, const char **out) {
    *out = skedvalue_as_sked_string(value);
    if (*out != nullptr) return Status::ok;
    return has_text_form(value) ? Status::out_of_memory : Status::refused;
}

// ---- writing into a content line -------------------------------------------------------------

sked::Status sked::value_write(skedvalue value, line_writer &out, bool line_end) {
    // The forms of fixed size are made in place and written as one run; TEXT is escaped and
    // addresses are copied straight from the value.
    char form[kFormMax];
    char *end = nullptr;
    Status status = Status::ok;
    const int kind = value_kind(value);
    switch (kind) {
        case SKED_TEXT_VALUE:
        case SKED_CALADDRESS_VALUE:
        case SKED_URI_VALUE:
        case SKED_BINARY_VALUE: {
            // Kinds that own a text, each held in the record's own field (their kind always
            // fits it), as stored_text reads it.
            const char *text = value->data.v_string;
            if (!text) {
                if (kind != SKED_BINARY_VALUE) {
                    status = Status::refused;
                    break;
                }
                text = kBinaryText;
            }
            line_writer::cursor c = out.open();
            if (kind == SKED_TEXT_VALUE)
                emit_text(text, out, c);
            else
                out.text(c, text, std::strlen(text));
            if (line_end) out.end_line(c);
            out.close(c);
            return Status::ok;
        }
        case SKED_BOOLEAN_VALUE:
            if (load_plain<int>(value))
                out.text("TRUE", 4);
            else
                out.text("FALSE", 5);
            break;
        case SKED_INTEGER_VALUE: end = put_number(form, load_plain<int>(value)); break;
        case SKED_DATE_VALUE:
        case SKED_DATETIME_VALUE:
        case SKED_DATETIMEDATE_VALUE: {
            // Made straight in the line where it fits there, as the run below would write
            // it; else copied out and written as that run.
            const skedtimetype t = time_of(value);
            const bool date_only = kind == SKED_DATE_VALUE || (kind == SKED_DATETIMEDATE_VALUE && t.is_date == 1);
            line_writer::cursor c = out.open();
            // Room for the line end too, written straight after the form.
            if (out.reserve(c, kTimeFormMax + 2)) {
                char *const made = date_only ? put_date(c.w, t) : put_datetime(c.w, t);
                const std::size_t n = static_cast<std::size_t>(made - c.w);
                if (out.fits(c, n)) {
                    if (line_end)
                        out.end_line_at(c, made);
                    else
                        out.advance(c, made);
                    out.close(c);
                    return Status::ok;
                }
                std::memcpy(form, c.w, n);
                end = form + n;
            } else {
                end = date_only ? put_date(form, t) : put_datetime(form, t);
            }
            break;
        }
        case SKED_TIME_VALUE: end = put_time(form, time_of(value)); break;
        case SKED_DATETIMEPERIOD_VALUE: end = put_datetimeperiod(form, load_plain<skedperiodtype>(value)); break;
        case SKED_PERIOD_VALUE: end = put_period(form, load_plain<skedperiodtype>(value)); break;
        case SKED_DURATION_VALUE: end = put_duration(form, load_plain<skeddurationtype>(value)); break;
        case SKED_FLOAT_VALUE: end = put_float(form, load_plain<float>(value)); break;
        case SKED_GEO_VALUE: end = put_geo(form, load_plain<skedgeotype>(value)); break;
        case SKED_TRIGGER_VALUE: end = put_trigger(form, load_plain<skedtriggertype>(value)); break;
        case SKED_UTCOFFSET_VALUE: end = put_utcoffset(form, load_plain<int>(value)); break;
        case SKED_RECUR_VALUE: {
            skedrecurrencetype rule;
            if (!stored_rule(value, &rule) || rule_code(rule.freq) == SKED_NO_RECURRENCE) {
                status = Status::refused;
                break;
            }
            text_sink text;
            emit_recur(rule, text);
            if (text.failed()) return Status::out_of_memory;
            out.text(text.data(), text.size());
            break;
        }
        default: {
            const char *text = nullptr;
            status = value_text(value, &text);
            if (status == Status::out_of_memory) return status;
            if (status != Status::ok) break;
            if (value_kind(value) == SKED_ATTACH_VALUE) {
                // Inline content is the caller's own text, not a copy, and base64 is often
                // broken into lines: the line breaks are left out (base64 has no such
                // characters, so its content is unchanged), so that no text ends the line.
                for (const char *run = text; *run != '\0';) {
                    const std::size_t n = std::strcspn(run, "\r\n");
                    out.text(run, n);
                    run += n;
                    run += std::strspn(run, "\r\n");
                }
                break;
            }
            out.text(text);
            break;
        }
    }
    line_writer::cursor c = out.open();
    if (end != nullptr) out.text(c, form, static_cast<std::size_t>(end - form));
    if (line_end) out.end_line(c);
    out.close(c);
    return status;
}
