// Library-private side of skedvalue: the value record, for the tests and for modules that
// need to look inside a value.
#ifndef SKEDVALUE_INTERNAL_H
#define SKEDVALUE_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "skedinternal.h"
#include "skedvalue.h"

// The record behind a skedvalue handle. The tag follows the kind; every member of the
// payload union starts at the start of the union.
//
// The payload every typed accessor sees is as wide as the widest record (a period), but
// most values hold a pointer, a number or a date-time, so the record keeps only 16 bytes in
// place, in one of three forms (see skedvalue.cpp): the payload's first bytes as they are,
// a date-time or duration of ordinary sizes packed into a word and seven bytes, or (a
// period, an attachment, anything larger) a pointer to a block holding the whole payload.
// The members below are the raw form, in which every text, rule and method value is kept.
struct skedvalue_impl {
    // A skedvalue_kind. skedvalue_new accepts any number, and a number outside the
    // enumeration must read back exactly: one that 16 bits do not hold is kept after the
    // payload in the value's wide block (the value is then always wide) and this field says
    // value_kind_elsewhere. Read it with sked::detail::value_kind.
    std::int16_t kind16;
    unsigned char form;   // how `data` holds the payload
    unsigned char flags;  // value_text_in_place, value_cut
    char id[4];           // "val"; the first byte becomes 'X' when the value is released
    skedproperty parent;
    union payload {
        char *v_string;
        float v_float;
        int v_int;
        skedgeotype v_geo;
        // A rule, packed: only the 16-bit words of the record that differ from the end
        // mark are kept (see skedvalue.cpp); null when the value holds no rule.
        std::uint16_t *v_recur;
        int v_method;  // a skedproperty_method, held as int for the same reason as kind
        unsigned char *v_wide;
        unsigned char v_bytes[16];
    } data;
};

namespace sked::detail {

constexpr std::int16_t value_kind_elsewhere = INT16_MIN;
constexpr unsigned char value_text_in_place = 1;  // v_string points into this record's own block
constexpr unsigned char value_cut = 2;  // the record's block was cut (skedblocks_internal.h)
// The record ends after the payload's first member (v_string), and its own text follows: a
// value of a text kind made with its text in place needs no more, and most values of a
// parse are such. A text kind is never given a datum other than a text, so nothing writes
// beyond that member; what reads the whole payload reads zeros for the rest.
constexpr unsigned char value_short = 4;
constexpr std::size_t value_short_size = offsetof(skedvalue_impl, data) + sizeof(char *);
// The value's kind owns no block (a number, a date, a date-time, a duration...): set when the
// record is made, as the kind never changes.
constexpr unsigned char value_plain_kind = 8;
// skedvalue_impl::form of a value whose payload is in a block of its own.
constexpr unsigned char value_form_wide = 2;

// Whether `v` owns nothing beyond its own record (a text in place, or a datum of a plain kind
// in place), as most values of a parse: releasing it is releasing its record.
inline bool value_owns_nothing_more(const skedvalue_impl *v) {
    return (v->flags & (value_text_in_place | value_plain_kind)) != 0 && v->form != value_form_wide;
}

// The kind of a value held in its wide block (value_kind_elsewhere).
int value_kind_held_wide(const skedvalue_impl *v);

// The kind of `v`, any number its constructor was given.
inline int value_kind(const skedvalue_impl *v) {
    return v->kind16 != value_kind_elsewhere ? v->kind16 : value_kind_held_wide(v);
}

// Which heap block, if any, a value of a kind owns.
enum class value_owns { nothing, text, rule, attach_binary };
value_owns owned_block_of(skedvalue_kind kind);

// A new value of `kind` (as skedvalue_new_impl) whose v_string points at `text_size` bytes
// of room in the record's own block, for the caller to fill; text_size 0 gives no room and
// a null text. Null on allocation failure (errno ENOMEM, skederrno SKED_NEWFAILED_ERROR).
skedvalue new_value_with_room(skedvalue_kind kind, std::size_t text_size);

// A new value of `kind`, a kind whose datum owns no block (a number, a date-time, a
// duration), holding the `size` bytes at `datum`, as skedvalue_new_<kind> makes it. Null
// when the record cannot be allocated (errno ENOMEM, skederrno SKED_NEWFAILED_ERROR).
skedvalue new_plain_value(skedvalue_kind kind, const void *datum, std::size_t size);

// new_plain_value for a date or a date-time (`kind` SKED_DATE_VALUE or SKED_DATETIME_VALUE).
skedvalue new_time_value(skedvalue_kind kind, const skedtimetype &t);

// skedvalue_new_recur(r) for a rule record of which only the first `filled` bytes are set,
// the rest being what skedrecurrencetype_clear would leave there (the end mark): those are
// not read. The same value skedvalue_new_recur gives for the whole record.
skedvalue new_rule_value(const skedrecurrencetype &r, std::size_t filled);

// The leading int of the payload (a method's code, say), wherever the payload lives.
int payload_int(const skedvalue_impl *v);

}  // namespace sked::detail

namespace sked {

// Reads `text` as a value of `kind` into *out, as skedvalue_new_from_string does:
// Status::ok with the value; Status::refused for a text that does not fit the kind, or a kind
// that is not read from text; Status::out_of_memory when the value could not be made whole.
// *out is null unless the status is ok. Never prints anything.
Status value_from_text(skedvalue_kind kind, const char *text, skedvalue *out);
// The same for a text whose length the caller knows: `length` is strlen(text).
Status value_from_text(skedvalue_kind kind, const char *text, std::size_t length, skedvalue *out);

// As value_from_text, without its shortcuts for the common shapes: every text goes through
// the syntax check and the kind's reader or the value grammar. value_from_text gives the
// same result for every text; the tests hold the two side by side.
Status value_from_text_full(skedvalue_kind kind, const char *text, skedvalue *out);

// The text of `value` (a scratch copy, as skedvalue_as_sked_string gives) in *out:
// Status::ok; Status::refused, *out null, for a value without a text form; Status::out_of_memory,
// *out null, when the text could not be made.
Status value_text(skedvalue value, const char **out);

class line_writer;

// Writes the text of `value` (non-null), as value_text gives it, into `out`: TEXT escaped and
// addresses and URIs copied straight from the value, without a scratch copy; then, when
// `line_end`, the line end. Status::refused (no text written, the line end still is) for a
// value without a text form; Status::out_of_memory when the text could not be made (nothing
// more written).
Status value_write(skedvalue value, line_writer &out, bool line_end);

// Releases `value` and what it owns, without the argument check and whatever its parent
// link says: for an owner that releases its own value (the free of a whole tree).
void value_teardown(skedvalue value);

}  // namespace sked

#endif
