// Library-private side of skedvalue: the value record, for the tests and for modules that
// need to look inside a value.
#ifndef SKEDVALUE_INTERNAL_H
#define SKEDVALUE_INTERNAL_H

#include "skedvalue.h"

// The record behind a skedvalue handle. The tag follows the kind; every member of the
// payload union starts at the start of the union.
struct skedvalue_impl {
    // A skedvalue_kind. Held as int: skedvalue_new accepts any number, and a number outside
    // the enumeration must read back without undefined behaviour.
    int kind;
    char id[5];  // "val"; the first byte becomes 'X' when the value is released
    skedproperty parent;
    union payload {
        skedattachtype v_attach;
        char *v_string;
        float v_float;
        int v_int;
        skeddurationtype v_duration;
        skedperiodtype v_period;
        skedgeotype v_geo;
        skedtimetype v_time;
        skedrecurrencetype *v_recur;
        skedtriggertype v_trigger;
        int v_method;  // a skedproperty_method, held as int for the same reason as kind
    } data;
};

namespace sked::detail {

// Which heap block, if any, a value of a kind owns.
enum class value_owns { nothing, text, rule, attach_binary };
value_owns owned_block_of(skedvalue_kind kind);

}  // namespace sked::detail

#endif
