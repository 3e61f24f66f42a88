// Library-private side of skedparameter: the parameter record, which the property layer
// links into its parameter list.
#ifndef SKEDPARAMETER_INTERNAL_H
#define SKEDPARAMETER_INTERNAL_H

#include "skedblocks_internal.h"
#include "skederror.h"
#include "skedinternal.h"
#include "skedparameter.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

// What few parameters need, kept out of the record until one does: the name of an extension
// parameter, the parent link, an enumerated value beside a text, or a kind the record's field
// cannot hold. While a parameter has this block, its record's slot points at it and every
// datum is read from here.
struct skedparameter_extra {
    char *string;           // the text value, or null; owned unless string_in_place
    char *x_name;           // the name of an extension parameter, or null; owned unless
                            // x_name_in_place
    skedproperty parent;    // set only by skedparameter_set_parent
    int v_int;              // the enumerated value
    int kind;               // the kind, which the record then does not hold
    unsigned char string_in_place;  // 1: the text lies in this block or the record's own
    unsigned char x_name_in_place;  // 1: the name lies in this block
    unsigned char cut;      // how the block was had (skedblocks_internal.h)
};

// The record behind a skedparameter handle. A parsed calendar has more parameters than any
// other record, nearly all of them an enumerated value (ROLE=CHAIR) or a text (CN=...) and
// nothing else, so the record holds one of the two in its slot, and the rest lives in the
// extra block, made on demand.
struct skedparameter_impl {
    // A skedparameter_kind, or parameter_kind_elsewhere when the kind is one the constructors
    // accept unchecked but 16 bits do not hold (it is then in the extra block). Read it with
    // sked::parameter_kind.
    std::int16_t kind16;
    unsigned char flags;  // the slot's use (parameter_slot_mask) and the two bits below
    char id[5];           // "para"; the first byte becomes 'X' when the record is released
    // What `flags & parameter_slot_mask` says: the enumerated value (every other datum
    // null or 0), the text (the enumerated value 0, no name, no parent), or the extra block.
    union {
        int v_int;
        char *string;
        skedparameter_extra *extra;
    } slot;
    // The parameters of a property form a ring through `next` (see skedproperty.cpp); null
    // while the parameter is in no list.
    skedparameter next;
};

namespace sked {

constexpr std::int16_t parameter_kind_elsewhere = INT16_MIN;
constexpr unsigned char parameter_slot_mask = 3;
constexpr unsigned char parameter_slot_int = 0;
constexpr unsigned char parameter_slot_text = 1;
constexpr unsigned char parameter_slot_extra = 2;
constexpr unsigned char parameter_text_in_place = 4;  // the slot's text lies in the record's block
constexpr unsigned char parameter_cut = 8;  // the record's block was cut (skedblocks_internal.h)

// The kind of `param`, any number its constructor was given.
inline int parameter_kind(const skedparameter_impl *param) {
    return param->kind16 != parameter_kind_elsewhere ? param->kind16 : param->slot.extra->kind;
}

}  // namespace sked

namespace sked {

// Releases `param` and its texts, without the argument check and whatever its parent link
// says: for an owner that releases its own parameters (the free of a whole tree).
void parameter_teardown(skedparameter param);

// The parameter of `kind` read from its value text, as skedparameter_new_from_string reads
// it, in *out: Status::refused for a kind that has no text form or a text a closed kind does
// not know, Status::out_of_memory when it cannot be made whole (*out null in both cases).
// `length` is the length of the terminated text `value`.
Status parameter_from_text(skedparameter_kind kind, const char *value, std::size_t length,
                           skedparameter *out);
// The same for a text of `length` bytes that need not be terminated and can be read 16 bytes
// from its start whatever its length (the parser's line buffer, with its slack): its
// enumerated texts are looked up a word at a time.
Status parameter_from_line_text(skedparameter_kind kind, const char *value, std::size_t length,
                                skedparameter *out);

// The parameter of `kind`, whose value is enumerated (a kind of the table that 16 bits hold),
// holding `member`: exactly what parameter_from_line_text makes of a text that names that
// member (its record, errno and skederrno alike), for a caller that knows the member already
// (the parser's memo of parameters). Inline: a parse makes one for most of its parameters.
inline Status parameter_from_member(skedparameter_kind kind, int member, skedparameter *out) {
    skederror_clear_errno();
    unsigned char cut = 0;
    auto *p = static_cast<skedparameter_impl *>(blocks::record_block(sizeof(skedparameter_impl), &cut));
    if (p == nullptr) {
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        *out = nullptr;
        return Status::out_of_memory;
    }
    p->kind16 = static_cast<std::int16_t>(kind);
    p->flags = cut ? parameter_cut : 0;
    std::memcpy(p->id, "para", sizeof p->id);
    p->slot.extra = nullptr;
    p->slot.v_int = member;
    p->next = nullptr;
    *out = p;
    return Status::ok;
}

// An extension parameter with its name of `name_len` bytes and its value text of `length`
// bytes (neither need be terminated), both copied; Status::ok or Status::out_of_memory (*out
// null).
Status parameter_new_x(const char *name, std::size_t name_len, const char *value, std::size_t length,
                       skedparameter *out);

class line_writer;

// What a parameter renders as: its name (null when it has none to write) and the name's
// length, its value text (null when a text kind holds no text), whether the value is a list
// whose items are written one by one (MEMBER, DELEGATED-TO, DELEGATED-FROM: items split at
// commas), whether the value is one that skedparameter_as_sked_string flags as
// SKED_BADARG_ERROR, and whether the text is an enumerated value's own (a token written as it
// is, `plain_size` bytes long).
struct parameter_parts {
    const char *name = nullptr;
    std::size_t name_size = 0;
    const char *text = nullptr;
    bool list = false;
    bool bad = false;
    bool plain = false;
    std::size_t plain_size = 0;
};
parameter_parts parameter_parts_of(skedparameter param);

// Writes NAME=value into `out`, the value quoted and escaped as parameter_value_write does;
// a missing text is written as an empty value.
void parameter_write(const parameter_parts &parts, line_writer &out);

// Writes `param` as one parameter of a content line: ";NAME=value" in the RFC 5545 layout,
// the line " ;NAME=value" in the classic one. False, with nothing written, for a parameter
// without a name to write (parameter_parts_of gives it none).
bool parameter_write_in_line(skedparameter param, bool rfc5545, line_writer &out);

// Writes every parameter of the ring that ends at `tail` (null for none), in ring order, as
// parameter_write_in_line writes each. The parameter that has no name to write, or null when
// every one was written.
skedparameter parameters_write_in_line(skedparameter tail, bool rfc5545, line_writer &out);

// A parameter value as a content line must hold it: quoted when it holds ':', ';' or ','
// (or is empty), with '"', line breaks and '^' written as RFC 6868 has them (^' ^n ^^).
// A list is written item by item, each quoted on its own when it needs it.
void parameter_value_write(const char *text, bool list, line_writer &out);

}  // namespace sked

#endif
