// Library-private side of skedcomponent: the component record, and linking operations that
// report allocation failure instead of dropping the object silently.
#ifndef SKEDCOMPONENT_INTERNAL_H
#define SKEDCOMPONENT_INTERNAL_H

#include "skedcomponent.h"
#include "skedinternal.h"
#include "skedproperty_internal.h"

// The property list of a component, held in its record: the properties, owned, in the order
// of addition, linked through their `next` (null after the last). A property record has no
// link back (a parse makes one per line), so the list keeps its tail for appending, and the
// cursor keeps the property before it for removing the one it stands on; any other removal
// finds the property before by a walk from the head (see skedcomponent.cpp).
struct skedcomponent_property_list {
    skedproperty head;
    skedproperty tail;
    skedproperty iterator;         // cursor into the list, or null
    skedproperty iterator_before;  // the property before the cursor's, or null when the cursor
                                   // is on the head (meaningless while the cursor is null)
};

struct skedcomponent_impl {
    char id[5];                     // "comp"; the first character becomes 'X' when freed
    unsigned char cut;              // how the record's block was had (skedblocks_internal.h)
    bool property_iterator_advanced;  // the property cursor's property was removed and the
                                    // cursor moved on to its follower, which
                                    // get_next_property returns next
    bool component_iterator_advanced;  // the same for the child cursor
    skedcomponent_kind kind;
    char *x_name;                   // owned; the name of an extension component, or null
    skedcomponent_property_list properties;  // adding a property allocates nothing
    skedcomponent components;       // head of the list of owned children, in the order of
                                    // addition, or null
    skedcomponent component_iterator;  // cursor into `components`, or null
    skedcomponent parent;           // the component whose `components` holds this one
    // Links in the child list of the parent; both null while the component is in none.
    skedcomponent next;
    skedcomponent prior;
};

namespace sked {

// As skedcomponent_add_property (same checks, same usage errors). Linking allocates nothing,
// so it returns true; callers written for a list made on first use still check.
bool component_add_property_checked(skedcomponent component, skedproperty property);
// As skedcomponent_add_component: adding a child allocates nothing and always succeeds.
void component_add_component(skedcomponent parent, skedcomponent child);
// Appends a property the caller has just made, in no list and without a parent, to the end
// of `component`'s list, without the argument and usage checks (the parser's road: it knows
// both hold for the records it makes).
inline void component_link_new_property(skedcomponent component, skedproperty property) {
    skedcomponent_property_list &l = component->properties;
    property->next = nullptr;
    if (l.tail != nullptr)
        l.tail->next = property;
    else
        l.head = property;
    l.tail = property;
    property->flags |= property_listed;
    property->parent = component;
}

// The component a BEGIN line names (a known kind, or an extension "X-" name it keeps), in
// *out. Status::refused for any other name, Status::out_of_memory when it cannot be made;
// *out is null then. Sets neither errno nor skederrno.
Status component_from_name(const char *name, skedcomponent *out);

}  // namespace sked

#endif
