// Library-private side of skedvalue: the value record, for the tests and for modules that
// need to look inside a value.
#ifndef SKEDVALUE_INTERNAL_H
#define SKEDVALUE_INTERNAL_H

#include <cstdint>

#include "skedvalue.h"

// The record behind a skedvalue handle. The tag follows the kind; every member of the
// payload union starts at the start of the union.
//
// The payload every typed accessor sees is as wide as the widest record (a period), but
// most values hold a pointer, a number or a date-time, so the record keeps only the first
// sizeof(data) bytes in place. A value that needs more (a period, an attachment, or a
// wide datum written into a value of another kind) is "wide": `data.v_wide` then points to
// a heap block holding the whole payload, and the in-place bytes are not used otherwise.
// A value that was never wide has zeros beyond the in-place bytes.
struct skedvalue_impl {
    // A skedvalue_kind. Held as int: skedvalue_new accepts any number, and a number outside
    // the enumeration must read back without undefined behaviour.
    int kind;
    char id[5];  // "val"; the first byte becomes 'X' when the value is released
    unsigned char wide;  // 1: the payload lives in the block at data.v_wide
    skedproperty parent;
    union payload {
        char *v_string;
        float v_float;
        int v_int;
        skeddurationtype v_duration;
        skedgeotype v_geo;
        skedtimetype v_time;
        // A rule, packed: only the 16-bit words of the record that differ from the end
        // mark are kept (see skedvalue.cpp); null when the value holds no rule.
        std::uint16_t *v_recur;
        skedtriggertype v_trigger;
        int v_method;  // a skedproperty_method, held as int for the same reason as kind
        unsigned char *v_wide;
    } data;
};

namespace sked::detail {

// Which heap block, if any, a value of a kind owns.
enum class value_owns { nothing, text, rule, attach_binary };
value_owns owned_block_of(skedvalue_kind kind);

// The leading int of the payload (a method's code, say), wherever the payload lives.
int payload_int(const skedvalue_impl *v);

}  // namespace sked::detail

#endif
