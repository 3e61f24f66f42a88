// One value from text: the first byte picks a value kind reachable from text, the rest is
// the text. The value is rendered and freed, and so is the error property.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sked.h"

namespace {
// The kinds the content-line parser can ask for. The trigger kind is left out (asking for
// it directly stops the process by design), and so are the kinds that are never converted
// and only print a diagnostic.
const skedvalue_kind kinds[] = {
    SKED_CALADDRESS_VALUE, SKED_DATE_VALUE,     SKED_DATETIME_VALUE, SKED_DATETIMEDATE_VALUE,
    SKED_DATETIMEPERIOD_VALUE, SKED_DURATION_VALUE, SKED_FLOAT_VALUE, SKED_GEO_VALUE,
    SKED_INTEGER_VALUE,    SKED_PERIOD_VALUE,   SKED_RECUR_VALUE,    SKED_TEXT_VALUE,
    SKED_TIME_VALUE,       SKED_URI_VALUE,      SKED_UTCOFFSET_VALUE, SKED_METHOD_VALUE,
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    skedvalue_kind kind = kinds[data[0] % (sizeof kinds / sizeof kinds[0])];
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    skedproperty error = nullptr;
    skedvalue value = skedvalue_new_from_string_with_error(kind, text.c_str(), &error);
    if (value) {
        skedvalue_as_sked_string(value);
        skedvalue_free(value);
    }
    if (error) {
        skedproperty_as_sked_string(error);
        skedproperty_free(error);
    }
    return 0;
}
