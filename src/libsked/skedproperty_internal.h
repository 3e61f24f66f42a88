// Library-private side of skedproperty: the property record and the helpers that the typed
// families, the parser and the tests use beside the public interface.
#ifndef SKEDPROPERTY_INTERNAL_H
#define SKEDPROPERTY_INTERNAL_H

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "skedblocks_internal.h"
#include "skedinternal.h"
#include "skedlist_internal.h"
#include "skedparameter_internal.h"
#include "skedproperty.h"

// What few properties need, kept out of the record until one does: the name of an
// extension property and the parameter cursor. The block also takes over the record's
// parameter slot, so that the record holds one pointer for both.
struct skedproperty_extra {
    skedparameter parameters;     // the record's parameter slot while the block exists
    char *x_name;                 // the name of an extension property, or null; owned
                                  // unless it lies in this block (x_name_in_place)
    skedparameter parameter_iterator;  // cursor of get_first/get_next_parameter, or null
    unsigned char iterator_before_head;  // 1 after the cursor's parameter was removed from
                                  // the head: get_next_parameter then returns the new head
    unsigned char x_name_in_place;
    unsigned char cut;            // how the block was had (skedblocks_internal.h)
};

// The record behind a skedproperty handle. A parse makes one per content line, so it holds
// only what nearly every property uses; the rest is in skedproperty_extra, made on demand.
struct skedproperty_impl {
    char id[5];                   // "prop"; the first character becomes 'X' when freed
    unsigned char cut;            // how the record's block was had (skedblocks_internal.h)
    unsigned char shares_parameters;  // 1: the parameter slot points at a parameter pack
                                  // shared with other properties (see skedproperty.cpp)
    unsigned char flags;          // property_has_extra, property_listed
    int kind;                     // a skedproperty_kind (SKED_X_PROPERTY for extension
                                  // properties), held as int: any number is accepted and
                                  // must read back without undefined behaviour
    int lineno;                   // the input line its content line started on (1-based,
                                  // folds counted); 0 for a property the parser did not make
    // The parameter slot: the last of the owned parameters, which form a ring in order of
    // addition (see skedproperty.cpp), or null; while shares_parameters is 1, the shared
    // pack instead. While has_extra is 1 the slot lives in the extra block.
    union {
        skedparameter parameters;
        skedproperty_extra *extra;
    } slot;
    skedvalue value;              // owned, or null; its parent link names this property
    skedcomponent parent;         // the component that holds the property, not owned
    // The link in the property list of the component that holds the property (see
    // skedcomponent_internal.h); null after the last and while it is in none.
    skedproperty next;
};

namespace sked {

constexpr unsigned char property_has_extra = 1;  // `slot` holds the extra block, which holds
                                                  // the parameter slot
constexpr unsigned char property_listed = 2;     // in the property list of a component

// Releases `prop`, its value and its parameters, without the argument checks, the parent
// links or the list bookkeeping of skedproperty_free: for a component that releases its own
// properties (the free of a whole tree).
void property_teardown(skedproperty prop);
// property_teardown for every property of a list linked through `next`, from `first` on.
void properties_teardown(skedproperty first);

inline constexpr char property_tag[5] = {'p', 'r', 'o', 'p', '\0'};

// An empty record of `kind`, or null when memory runs out (nothing set but errno). Inline:
// the parse makes one per line.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline skedproperty_impl *property_record(int kind) {
    unsigned char cut = 0;
    auto *prop = static_cast<skedproperty_impl *>(blocks::record_block(sizeof(skedproperty_impl), &cut));
    if (prop == nullptr) return nullptr;
    std::memset(prop, 0, sizeof *prop);
    std::memcpy(prop->id, property_tag, sizeof property_tag);
    prop->cut = cut;
    prop->kind = kind;
    // No extra block; parameters, value, parent and links null, lineno 0, from the memset.
    return prop;
}

// A new empty property of `kind`, or null (errno ENOMEM, skederrno SKED_NEWFAILED_ERROR).
inline skedproperty skedproperty_new_impl(skedproperty_kind kind) {
    skedproperty_impl *prop = property_record(to_int(kind));
    if (prop == nullptr) {
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
    }
    return prop;
}

// The collector of the vanew constructors: walks `args` (object handles up to a null one),
// skips values, appends parameters in order and stops the process (abort, no message) on
// any other object. Linking allocates nothing, so every listed parameter is linked.
void skedproperty_add_parameters(skedproperty prop, std::va_list args);

// As skedproperty_new_clone (prop not null), but without the value when `with_value` is
// false: for a copy that gets a value of its own at once. A copy of a property that shares
// its parameters shares them too, so copying costs nothing per parameter.
skedproperty property_copy(skedproperty prop, bool with_value);

class line_writer;

// Writes the text skedproperty_as_sked_string_with gives for each property of the list that
// starts at `first` (linked through `next`), in order (same usage errors, same cursor
// movement), into `out`, in the RFC 5545 layout or the classic one, without a scratch copy;
// false when memory ran out (`out` may then hold part of the text).
bool properties_write(skedproperty first, line_writer &out, bool rfc5545);

// As skedproperty_add_parameter without its argument checks (prop and parameter not null);
// the usage error about a parameter that is in a list already stays. Allocates nothing.
void property_add_parameter(skedproperty prop, skedparameter parameter);
// Appends a parameter the caller has just made (in no list) to a property that shares no
// parameters, such as one the parser is reading: no usage check, nothing to allocate.
inline void property_link_new_parameter(skedproperty prop, skedparameter parameter) {
    ring::push((prop->flags & property_has_extra) ? prop->slot.extra->parameters : prop->slot.parameters,
               parameter);
}

// The property a content line names (a known kind, or an extension "X-" name it keeps), in
// *out; Status::refused for any other name, Status::out_of_memory when it cannot be made
// (*out null in both cases). Sets neither errno nor skederrno.
Status property_from_name(const char *name, skedproperty *out);

// Moves the parameters of `prop` into a pack that its copies (property_copy) share instead of
// copying them, for the properties of one content line with several values: memory then grows
// with the parameters plus the values, not with their product. Nothing changes for the user: a
// property that shares its parameters copies them for itself the first time a parameter is
// asked for, added or removed. False when the pack cannot be allocated (nothing changed); a
// property without parameters, or sharing already, is left as it is.
bool property_share_parameters(skedproperty prop);

}  // namespace sked

#endif
