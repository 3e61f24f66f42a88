#include "skederror.h"

#include "skedinternal.h"

namespace {

// The error number and the break-point count of each thread.
thread_local skederrorenum error_number = SKED_BADARG_ERROR;
thread_local unsigned skederror_stop_count = 0;

struct skederror_string_map {
    skederrorenum error;
    char name[160];
};

// The unknown-error row is last and ends the table; codes without a row of their own
// (SKED_MULTIPLEINCLUSION_ERROR, numbers outside the enumeration) fall through to it.
const skederror_string_map string_map[] = {
    {SKED_BADARG_ERROR, "Bad argumnet to function"},
    {SKED_NEWFAILED_ERROR, "Failed to create a new object via a *_new() routine"},
    {SKED_MALFORMEDDATA_ERROR, "An input string was not correctly formed"},
    {SKED_PARSE_ERROR, "Failed to parse a part of an Sked componet"},
    {SKED_INTERNAL_ERROR,
     "Random internal error. This indicates an error in the library code, not an error in use"},
    {SKED_FILE_ERROR, "An operation on a file failed. Check errno for more detail."},
    {SKED_ALLOCATION_ERROR, "Failed to allocate memory"},
    {SKED_USAGE_ERROR, "The caller failed to properly sequence called to an object's interface"},
    {SKED_NO_ERROR, "No error"},
    {SKED_UNKNOWN_ERROR, "Unknown error type -- skederror_strerror() was probably given bad input"},
};

}  // namespace

unsigned &sked::stop_count() { return skederror_stop_count; }

skederrorenum *skederror_errno_location(void) { return &error_number; }

// The count wraps (unsigned) instead of overflowing: every argument check passes through
// here, so a long-running thread goes past any bound.
void skederror_stop_here(void) { ++skederror_stop_count; }

void skederror_clear_errno(void) { error_number = SKED_NO_ERROR; }

void skederror_set_errno(skederrorenum e) {
    skederror_stop_here();
    error_number = e;
}

const char *skederror_strerror(skederrorenum e) {
    for (const auto &row : string_map) {
        if (row.error == SKED_UNKNOWN_ERROR || row.error == e) return row.name;
    }
    return string_map[sizeof string_map / sizeof string_map[0] - 1].name;
}
