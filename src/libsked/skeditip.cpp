// Value scanner and value grammar (stub while the engine is written).
#include "skeditip.h"

extern "C" {

skedvalue skedparser_parse_value(skedvalue_kind kind, const char *str, skedproperty *error) {
    (void)kind;
    (void)str;
    (void)error;
    return nullptr;
}

}  // extern "C"
