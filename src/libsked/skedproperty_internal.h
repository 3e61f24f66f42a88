// Library-private side of skedproperty: the property record and the helpers that the typed
// families, the parser and the tests use beside the public interface.
#ifndef SKEDPROPERTY_INTERNAL_H
#define SKEDPROPERTY_INTERNAL_H

#include <cstdarg>

#include "pvl.h"
#include "skedproperty.h"

struct skedproperty_impl {
    char id[5];                   // "prop"; the first character becomes 'X' when freed
    int kind;                     // a skedproperty_kind (SKED_X_PROPERTY for extension
                                  // properties), held as int: any number is accepted and
                                  // must read back without undefined behaviour
    char *x_name;                 // owned; the name of an extension property, or null
    pvl_list parameters;          // of skedparameter, owned, in order of addition; made on
                                  // the first addition (null while there is none)
    pvl_elem parameter_iterator;  // cursor of get_first/get_next_parameter, or null
    skedvalue value;              // owned, or null; its parent link names this property
    skedcomponent parent;         // the component that holds the property, not owned
    int iterator_before_head;     // 1 after the cursor's parameter was removed from the
                                  // head: get_next_parameter then returns the new head
};

namespace sked {

// A new empty property of `kind`, or null (errno ENOMEM, skederrno SKED_NEWFAILED_ERROR).
skedproperty skedproperty_new_impl(skedproperty_kind kind);

// The collector of the vanew constructors: walks `args` (object handles up to a null one),
// skips values, appends parameters in order and stops the process (abort, no message) on
// any other object. Returns false when a parameter could not be linked (out of memory);
// that parameter and the ones after it are then left alone, those linked before stay.
bool skedproperty_add_parameters(skedproperty prop, std::va_list args);

// As skedproperty_add_parameter, but returns false when the list cannot grow (errno
// ENOMEM); the parameter is then not linked and is still the caller's.
bool property_add_parameter_checked(skedproperty prop, skedparameter parameter);

}  // namespace sked

#endif
