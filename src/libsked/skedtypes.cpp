// Operations on the value records: a date-time from a time count, a duration in seconds,
// resetting a recurrence rule, and the reference-counted attachment record.
#include "skedtypes.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "skedinternal.h"

skedtimetype skedtimetype_from_timet(time_t v, int date) {
    skedtimetype t{};
    // A count the runtime cannot break down (far outside its calendar) leaves the fields 0.
    if (const std::tm *broken = std::gmtime(&v)) {
        t.year = broken->tm_year + 1900;
        t.month = broken->tm_mon + 1;
        t.day = broken->tm_mday;
        t.hour = broken->tm_hour;
        t.minute = broken->tm_min;
        t.second = broken->tm_sec;
    }
    t.is_utc = 1;
    t.is_date = date;
    return t;
}

time_t skeddurationtype_as_timet(skeddurationtype dur) {
    // Unsigned 32-bit arithmetic wraps without undefined behaviour; the result is then read
    // back as a signed 32-bit count (two's complement), as a 32-bit signed sum would wrap.
    std::uint32_t sum = std::uint32_t{dur.seconds} + 60u * std::uint32_t{dur.minutes} +
                        3600u * std::uint32_t{dur.hours} + 86400u * std::uint32_t{dur.days} +
                        604800u * std::uint32_t{dur.weeks};
    if (dur.is_neg == 1) sum = 0u - sum;
    return static_cast<time_t>(static_cast<std::int32_t>(sum));
}

void skedrecurrencetype_clear(skedrecurrencetype *recur) {
    std::memset(recur, SKED_RECURRENCE_ARRAY_MAX_BYTE, sizeof *recur);
    recur->week_start = SKED_NO_WEEKDAY;
    recur->freq = SKED_NO_RECURRENCE;
    recur->interval = 0;
    recur->until.year = 0;
    recur->count = 0;
}

skedattachtype *skedattachtype_new(void) {
    // xcalloc sets errno to ENOMEM on failure; skederrno is left alone.
    auto *v = static_cast<skedattachtype *>(sked::xcalloc(1, sizeof(skedattachtype)));
    if (v == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    v->refcount = 1;
    return v;
}

void skedattachtype_add_reference(skedattachtype *v) {
    SKED_CHECK_ARG(v!=0);
    ++v->refcount;
}

void skedattachtype_free(skedattachtype *v) {
    SKED_CHECK_ARG(v!=0);
    if (--v->refcount > 0) return;
    if (v->base64 != nullptr && v->owns_base64 != 0) sked::xfree(v->base64);
    if (v->binary != nullptr && v->owns_binary != 0) sked::xfree(v->binary);
    if (v->url != nullptr) sked::xfree(v->url);
    sked::xfree(v);
}

void skedattachtype_set_url(skedattachtype *v, const char *url) {
    SKED_CHECK_ARG(v!=0);
    // A line break in a URL would end the content line it is written in: refused.
    if (url != nullptr && std::strpbrk(url, "\r\n") != nullptr) {
        skederror_set_errno(SKED_BADARG_ERROR);
        return;
    }
    // A null text clears the url instead of being copied; a failed copy leaves it null too.
    // The copy is made before the old url is released, so `url` may be the record's own.
    char *copy = url != nullptr ? sked::xstrdup(url) : nullptr;
    if (v->url != nullptr) sked::xfree(v->url);
    v->url = copy;
}

const char *skedattachtype_get_url(skedattachtype *v) {
    SKED_CHECK_ARG(v!=0);
    return v->url;
}

void skedattachtype_set_base64(skedattachtype *v, char *base64, int owns) {
    SKED_CHECK_ARG(v!=0);
    // Content the record owns and is about to lose would otherwise never be released.
    if (v->base64 != nullptr && v->base64 != base64 && v->owns_base64 != 0) sked::xfree(v->base64);
    v->base64 = base64;
    v->owns_base64 = owns == 0 ? 1 : 0;
}

const char *skedattachtype_get_base64(skedattachtype *v) {
    SKED_CHECK_ARG(v!=0);
    return v->base64;
}

void skedattachtype_set_binary(skedattachtype *v, void *binary, int owns) {
    SKED_CHECK_ARG(v!=0);
    if (v->binary != nullptr && v->binary != binary && v->owns_binary != 0) sked::xfree(v->binary);
    v->binary = binary;
    v->owns_binary = owns == 0 ? 1 : 0;
}

void *skedattachtype_get_binary(skedattachtype *v) {
    SKED_CHECK_ARG(v!=0);
    return v->binary;
}
