// Library-private side of skedcomponent: the component record, and linking operations that
// report allocation failure instead of dropping the object silently.
#ifndef SKEDCOMPONENT_INTERNAL_H
#define SKEDCOMPONENT_INTERNAL_H

#include "pvl.h"
#include "skedcomponent.h"

struct skedcomponent_impl {
    char id[5];                    // "comp"; the first character becomes 'X' when freed
    skedcomponent_kind kind;
    char *x_name;                  // owned; the name of an extension component, or null
    pvl_list properties;           // of skedproperty, owned, in the order of addition
    pvl_elem property_iterator;    // cursor into `properties`, or null
    pvl_list components;           // of skedcomponent, owned, in the order of addition
    pvl_elem component_iterator;   // cursor into `components`, or null
    skedcomponent parent;          // the component whose `components` holds this one
};

namespace sked {

// As skedcomponent_add_property / skedcomponent_add_component (same checks, same usage
// errors), but return false when the list element cannot be allocated; the object is then
// left detached and still the caller's (errno is ENOMEM, skederrno SKED_ALLOCATION_ERROR).
bool component_add_property_checked(skedcomponent component, skedproperty property);
bool component_add_component_checked(skedcomponent parent, skedcomponent child);

}  // namespace sked

#endif
