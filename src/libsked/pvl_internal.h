// Library-private list helpers: insertions that report whether an element could be
// allocated, so that an owner can free an object it failed to link instead of leaking it.
#ifndef PVL_INTERNAL_H
#define PVL_INTERNAL_H

#include "pvl.h"

namespace sked {

// Each inserts exactly like its public counterpart and returns true; on allocation
// failure it returns false, errno is ENOMEM, and the list is unchanged.
bool unshift_checked(pvl_list l, void *d);
bool push_checked(pvl_list l, void *d);
bool insert_ordered_checked(pvl_list l, pvl_comparef f, void *d);
bool insert_after_checked(pvl_list l, pvl_elem p, void *d);
bool insert_before_checked(pvl_list l, pvl_elem p, void *d);

}  // namespace sked

#endif
