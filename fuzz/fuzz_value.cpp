// One value from text: the first byte picks a value kind reachable from text, the rest is
// the text. The value is rendered and freed, and so is the error property. The same text is
// then read by value_from_text (with its shortcuts for common shapes) and by the full road
// alone: a difference in status, kind, form, payload or rendering stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sked.h"
#include "skedinternal.h"
#include "skedvalue_internal.h"

namespace {
// The kinds the content-line parser can ask for. The kinds that are never converted and
// only print a diagnostic are left out; the trigger kind is read in the comparison of the
// two roads below.
const skedvalue_kind kinds[] = {
    SKED_CALADDRESS_VALUE, SKED_DATE_VALUE,     SKED_DATETIME_VALUE, SKED_DATETIMEDATE_VALUE,
    SKED_DATETIMEPERIOD_VALUE, SKED_DURATION_VALUE, SKED_FLOAT_VALUE, SKED_GEO_VALUE,
    SKED_INTEGER_VALUE,    SKED_PERIOD_VALUE,   SKED_RECUR_VALUE,    SKED_TEXT_VALUE,
    SKED_TIME_VALUE,       SKED_URI_VALUE,      SKED_UTCOFFSET_VALUE, SKED_METHOD_VALUE,
};

// What the shortcuts read, the trigger kind among them.
const skedvalue_kind shortcut_kinds[] = {
    SKED_DATE_VALUE,   SKED_DATETIME_VALUE, SKED_DATETIMEDATE_VALUE, SKED_DATETIMEPERIOD_VALUE,
    SKED_PERIOD_VALUE, SKED_TRIGGER_VALUE,  SKED_DURATION_VALUE,     SKED_INTEGER_VALUE,
    SKED_TEXT_VALUE,   SKED_CALADDRESS_VALUE, SKED_URI_VALUE,        SKED_RECUR_VALUE,
};

bool same_value(skedvalue a, skedvalue b) {
    if (sked::detail::value_kind(a) != sked::detail::value_kind(b) || a->form != b->form) return false;
    switch (sked::detail::owned_block_of(static_cast<skedvalue_kind>(sked::detail::value_kind(a)))) {
        case sked::detail::value_owns::text:
            if ((a->data.v_string == nullptr) != (b->data.v_string == nullptr)) return false;
            if (a->data.v_string && std::strcmp(a->data.v_string, b->data.v_string) != 0) return false;
            break;
        case sked::detail::value_owns::rule:
            if ((a->data.v_recur == nullptr) != (b->data.v_recur == nullptr)) return false;
            if (a->data.v_recur && (a->data.v_recur[0] != b->data.v_recur[0] ||
                                    std::memcmp(a->data.v_recur, b->data.v_recur, a->data.v_recur[0] * 2) != 0))
                return false;
            break;
        default:
            if (a->form == 2 ? std::memcmp(a->data.v_wide, b->data.v_wide, sizeof(skedperiodtype)) != 0
                             : std::memcmp(&a->data, &b->data, sizeof a->data) != 0)
                return false;
            break;
    }
    const char *ta = skedvalue_as_sked_string(a);
    const std::string text_a = ta ? ta : "<null>";
    const char *tb = skedvalue_as_sked_string(b);
    return text_a == (tb ? tb : "<null>");
}

void check_roads_agree(skedvalue_kind kind, const char *text) {
    skedvalue quick = nullptr, full = nullptr;
    const sked::Status quick_status = sked::value_from_text(kind, text, &quick);
    const sked::Status full_status = sked::value_from_text_full(kind, text, &full);
    if (quick_status != full_status || (quick == nullptr) != (full == nullptr) ||
        (quick && !same_value(quick, full)))
        std::abort();
    if (quick) skedvalue_free(quick);
    if (full) skedvalue_free(full);
}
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
    check_roads_agree(shortcut_kinds[data[0] % (sizeof shortcut_kinds / sizeof shortcut_kinds[0])], text.c_str());
    return 0;
}
