/* Error state (per thread), messages and the break-point function. */
#ifndef SKEDERROR_H
#define SKEDERROR_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

typedef enum skederrorenum SKED_ENUM_INT {
    SKED_BADARG_ERROR = 0,
    SKED_NEWFAILED_ERROR = 1,
    SKED_MALFORMEDDATA_ERROR = 2,
    SKED_PARSE_ERROR = 3,
    SKED_INTERNAL_ERROR = 4,
    SKED_FILE_ERROR = 5,
    SKED_ALLOCATION_ERROR = 6,
    SKED_USAGE_ERROR = 7,
    SKED_NO_ERROR = 8,
    SKED_MULTIPLEINCLUSION_ERROR = 9,
    SKED_UNKNOWN_ERROR = 10
} skederrorenum;

/* The last error the library set in the calling thread; it keeps its value until the next
 * set or clear in that thread. Like errno, skederrno is an lvalue per thread: the macro
 * reaches the calling thread's location, so it is read and assigned as a variable. */
SKED_API skederrorenum *skederror_errno_location(void);
#define skederrno (*skederror_errno_location())

/* Every argument check and every error setting passes through skederror_stop_here (a
 * place for a break point); it only counts, per thread, and nothing reads the count. */
SKED_API void skederror_stop_here(void);
SKED_API void skederror_clear_errno(void);
SKED_API void skederror_set_errno(skederrorenum e);
SKED_API const char *skederror_strerror(skederrorenum e);

SKED_END_DECLS

#endif
