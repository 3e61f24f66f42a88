// A recurrence rule and a start into the rule engine: the first eight bytes make the start
// (any field values, so invalid starts are tried too), the rest is the rule's text. Up to 200
// instances are taken, which must come in increasing order; then the same rule runs again
// after a jump ahead, and in a recurrence set that also excludes its first instances.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sked.h"

namespace {

long long order_key(const skedtimetype &t) {
    const long long h = t.is_date ? 0 : t.hour, m = t.is_date ? 0 : t.minute, s = t.is_date ? 0 : t.second;
    return ((((t.year * 13LL + t.month) * 32 + t.day) * 24 + h) * 60 + m) * 61 + s;
}

void walk(skedrecur_iterator it) {
    skedtimetype t;
    long long last = -1;
    for (int n = 0; n < 200 && skedrecur_iterator_next(it, &t); ++n) {
        const long long k = order_key(t);
        if (k <= last) std::abort();  // instances must strictly increase
        last = k;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 8) return 0;
    skedtimetype start{};
    start.year = (data[0] | (data[1] << 8)) % 10001;
    start.month = data[2] % 14;
    start.day = data[3] % 33;
    start.hour = data[4] % 25;
    start.minute = data[5] % 61;
    start.second = data[6] % 62;
    start.is_utc = data[7] & 1;
    start.is_date = (data[7] >> 1) & 1;
    const std::string text(reinterpret_cast<const char *>(data + 8), size - 8);
    skedvalue v = skedvalue_new_from_string(SKED_RECUR_VALUE, text.c_str());
    if (!v) return 0;
    const skedrecurrencetype rule = skedvalue_get_recur(v);
    skedvalue_free(v);

    if (skedrecur_iterator it = skedrecur_iterator_new(rule, start)) {
        walk(it);
        skedrecur_iterator_free(it);
    }
    if (skedrecur_iterator it = skedrecur_iterator_new(rule, start)) {
        skedtimetype later = start;
        later.year = start.year + (data[7] >> 2) % 50;
        skedrecur_iterator_skip_to(it, later);
        walk(it);
        skedrecur_iterator_free(it);
    }
    if (skedrecur_set set = skedrecur_set_new(start)) {
        // The same rule as an EXRULE for its first few instances (an EXRULE removing every
        // instance runs into the set's cap on removed runs, which a unit test covers).
        skedrecurrencetype ex = rule;
        ex.count = 1 + (data[7] >> 2) % 20;
        skedrecur_set_add_rrule(set, rule);
        skedrecur_set_add_exrule(set, ex);
        skedrecur_set_add_rdate(set, start);
        skedtimetype t;
        for (int n = 0; n < 200 && skedrecur_set_next(set, &t); ++n) {
        }
        skedrecur_set_free(set);
    }
    return 0;
}
