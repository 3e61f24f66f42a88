/* Compiled as C11: the public headers must stay valid C with C linkage. */
#include <stdio.h>
#include <string.h>

#include "sked.h"

int main(void) {
    if (strcmp(skederror_strerror(SKED_NO_ERROR), "No error") != 0) return 1;
    skederror_set_errno(SKED_PARSE_ERROR);
    if (skederrno != SKED_PARSE_ERROR) return 1;
    puts("c api ok");
    return 0;
}
