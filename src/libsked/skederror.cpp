#include "skederror.h"

extern "C" {
skederrorenum skederrno = SKED_BADARG_ERROR;
int foo = 0;
}

namespace {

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

extern "C" {

// The counter wraps instead of overflowing: every argument check passes through here, so a
// long-running process goes past INT_MAX calls.
void skederror_stop_here(void) { foo = static_cast<int>(static_cast<unsigned>(foo) + 1u); }

void skederror_clear_errno(void) { skederrno = SKED_NO_ERROR; }

void skederror_set_errno(skederrorenum e) {
    skederror_stop_here();
    skederrno = e;
}

const char *skederror_strerror(skederrorenum e) {
    for (const auto &row : string_map) {
        if (row.error == SKED_UNKNOWN_ERROR || row.error == e) return row.name;
    }
    return string_map[sizeof string_map / sizeof string_map[0] - 1].name;
}

}
