// Library-private side of skedtimezone: second counts for date-times and the conversions on
// them, for the instance expansion that converts many times through one zone.
#ifndef SKEDTIMEZONE_INTERNAL_H
#define SKEDTIMEZONE_INTERNAL_H

#include <cstdint>

#include "skedtimezone.h"

namespace sked::tz {

// Days from 1970-01-01 to the date (proleptic Gregorian; any year).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d);

// Seconds from 1970-01-01T00:00:00 to the fields of `t`, read as they stand (no zone), a
// DATE as its 00:00:00. False when the fields are no valid date-time in years 1 to 9999
// (second 60 is accepted and counts as the next minute's 00).
bool time_to_seconds(const skedtimetype &t, std::int64_t *out);

// The date-time `s` seconds after 1970-01-01T00:00:00, with is_utc `utc` and is_date 0.
skedtimetype seconds_to_time(std::int64_t s, bool utc);

// The same date as a DATE (is_date 1, time fields 0, is_utc 0).
skedtimetype seconds_to_date(std::int64_t s);

// The UTC second count of the wall-clock second count `local` in `zone` (RFC 5545 reading:
// first occurrence of a repeated time, offset before the gap for a skipped one).
std::int64_t local_to_utc(const skedtimezone_impl *zone, std::int64_t local);

// The zone's offset (seconds east of UTC) at the UTC second count `utc`.
std::int32_t offset_at(const skedtimezone_impl *zone, std::int64_t utc);

// As offset_at, and *until receives an instant after `utc` up to which (exclusive) the
// offset stays the same: the next change, or a year on when there is none before then.
std::int32_t offset_until(const skedtimezone_impl *zone, std::int64_t utc, std::int64_t *until);

// Remembers one stretch of constant offset of a zone, so that converting a run of nearby
// times (the instances of a series) costs a comparison each instead of a search.
struct OffsetCache {
    std::int64_t from = 1, until = 0;  // the stretch [from, until) in UTC; empty at first
    std::int32_t off = 0;

    std::int64_t to_utc(const skedtimezone_impl *zone, std::int64_t local);
    std::int64_t to_local(const skedtimezone_impl *zone, std::int64_t utc);
};

}  // namespace sked::tz

#endif
