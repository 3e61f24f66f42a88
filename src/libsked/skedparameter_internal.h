// Library-private side of skedparameter: the parameter record, which the property layer
// links into its parameter list.
#ifndef SKEDPARAMETER_INTERNAL_H
#define SKEDPARAMETER_INTERNAL_H

#include "skedinternal.h"
#include "skedparameter.h"

struct skedparameter_texts {
    char *string;
    char *x_name;
};

struct skedparameter_impl {
    // A skedparameter_kind. Held as an int because the constructors take any number
    // unchecked, and only numbers inside the enumeration are read back as the enum.
    int kind;
    char id[5];  // "para"; the first byte becomes 'X' when the record is released
    unsigned char paired;  // see `texts`
    unsigned char string_in_place;  // 1: the text is kept in this record's own block
    unsigned char cut;  // how the record's block was had (skedblocks_internal.h)
    // The enumerated value. Every access goes through v_int: the typed setters store any
    // number, which an enum-typed member cannot be trusted to hold.
    union {
        int v_int;
        int v_rsvp;  // 1 TRUE, 0 FALSE
        skedparameter_cutype v_cutype;
        skedparameter_encoding v_encoding;
        skedparameter_fbtype v_fbtype;
        skedparameter_partstat v_partstat;
        skedparameter_range v_range;
        skedparameter_related v_related;
        skedparameter_reltype v_reltype;
        skedparameter_role v_role;
        skedparameter_value v_value;
        skedparameter_xskderrortype v_xskderrortype;
        skedparameter_xskdcomparetype v_xskdcomparetype;
    } data;
    // The text value (the x value of an enumerated kind, or the X parameter's value), and
    // the name of an X parameter. Most parameters have no name, so the record holds the text
    // pointer itself; once a name is set, `paired` is 1 and `texts.pair` points at a block
    // holding both pointers. Either text may be null.
    union {
        char *string;
        struct skedparameter_texts *pair;
    } texts;
    skedproperty parent;
    // The parameters of a property form a ring through `next` (see skedproperty.cpp); null
    // while the parameter is in no list.
    skedparameter next;
};

namespace sked {

// Releases `param` and its texts, without the argument check and whatever its parent link
// says: for an owner that releases its own parameters (the free of a whole tree).
void parameter_teardown(skedparameter param);

// The parameter of `kind` read from its value text, as skedparameter_new_from_string reads
// it, in *out: Status::refused for a kind that has no text form or a text a closed kind does
// not know, Status::out_of_memory when it cannot be made whole (*out null in both cases).
Status parameter_from_text(skedparameter_kind kind, const char *value, skedparameter *out);

// An extension parameter with its name and its value text, both copied; Status::ok or
// Status::out_of_memory (*out null).
Status parameter_new_x(const char *name, const char *value, skedparameter *out);

class line_writer;

// What a parameter renders as: its name (null when it has none to write), its value text
// (null when a text kind holds no text), whether the value is a list whose items are
// written one by one (MEMBER, DELEGATED-TO, DELEGATED-FROM: items split at commas), and
// whether the value is one that skedparameter_as_sked_string flags as SKED_BADARG_ERROR.
struct parameter_parts {
    const char *name = nullptr;
    const char *text = nullptr;
    bool list = false;
    bool bad = false;
};
parameter_parts parameter_parts_of(skedparameter param);

// Writes NAME=value into `out`, the value quoted and escaped as parameter_value_write does;
// a missing text is written as an empty value.
void parameter_write(const parameter_parts &parts, line_writer &out);

// A parameter value as a content line must hold it: quoted when it holds ':', ';' or ','
// (or is empty), with '"', line breaks and '^' written as RFC 6868 has them (^' ^n ^^).
// A list is written item by item, each quoted on its own when it needs it.
void parameter_value_write(const char *text, bool list, line_writer &out);

}  // namespace sked

#endif
