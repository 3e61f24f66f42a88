// Recurrence: the rule engine (RFC 5545 section 3.3.10) and recurrence sets.
//
// The engine walks the periods of a rule's frequency (a year, a month, a week, a day, an hour,
// a minute or a second) on the grid that INTERVAL spaces out from the start's own period. The
// candidates of a period are the days in it that pass every day-level part (BYMONTH,
// BYWEEKNO, BYYEARDAY, BYMONTHDAY, BYDAY), crossed with the times of day (BYHOUR, BYMINUTE,
// BYSECOND, or the start's own fields where a part is missing); BYSETPOS then picks by
// position among them. Parts that expand and parts that limit come out the same way: a part
// with a wider unit than the frequency limits, a narrower one supplies the candidates.
//
// Whether a day passes the day-level parts depends only on the day's place in its year and
// on the year's shape: the weekday of 1 January and whether it and its neighbours are leap
// years (week numbers look one year back and one ahead). So each of the 56 shapes gets one
// bit mask of passing days, computed when first met; walking the days is then a bit search,
// and a year without a passing day is passed over at once.
//
// Days are counted from 1970-01-01 (proleptic Gregorian); an instant is day * 86400 + second
// of the day, in wall-clock terms. Nothing after 9999-12-31T23:59:59 is produced.
#include "skedrecur.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "skedcomponent.h"
#include "skederror.h"
#include "skedinternal.h"
#include "skedproperty.h"
#include "skedvalue.h"

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

// ---- Calendar arithmetic -----------------------------------------------------------------

constexpr bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int kCumDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

constexpr int days_in_month(int y, int m) {
    return kCumDays[is_leap(y)][m] - kCumDays[is_leap(y)][m - 1];
}

// Day number of a civil date, 0 for 1970-01-01 (Gregorian, eras of 400 years).
constexpr int days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The year a day number falls in.
constexpr int year_of_day(int z) {
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    return yoe + era * 400 + (mp >= 10);
}

// 0 = Monday ... 6 = Sunday; 1970-01-01 was a Thursday.
constexpr int weekday_of_day(int z) { return ((z % 7) + 7 + 3) % 7; }

// The sked weekday code (1 = SU ... 7 = SA) as 0 = MO ... 6 = SU.
constexpr int weekday_from_code(int code) { return (code + 5) % 7; }

constexpr i64 floor_div(i64 a, i64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
constexpr i64 floor_mod(i64 a, i64 b) { return a - floor_div(a, b) * b; }

constexpr int kFirstDay = days_from_civil(1, 1, 1);
constexpr int kLastDay = days_from_civil(9999, 12, 31);
constexpr i64 kLastKey = i64{kLastDay} * 86400 + 86399;

// Month (1..12) of each day of the year, for common and leap years.
struct MonthTable {
    unsigned char month[2][366];
    constexpr MonthTable() : month{} {
        for (int leap = 0; leap < 2; ++leap)
            for (int m = 1; m <= 12; ++m)
                for (int i = kCumDays[leap][m - 1]; i < kCumDays[leap][m]; ++i)
                    month[leap][i] = static_cast<unsigned char>(m);
    }
};
constexpr MonthTable kMonthOf{};

struct YearInfo {
    int year;
    int start;  // day number of 1 January
    int len;    // 365 or 366
    int wd0;    // weekday of 1 January
};

YearInfo year_info(int y) {
    const int start = days_from_civil(y, 1, 1);
    return YearInfo{y, start, is_leap(y) ? 366 : 365, weekday_of_day(start)};
}

bool valid_time(const skedtimetype &t, bool need_clock) {
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12) return false;
    if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return false;
    if (!need_clock) return true;
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 60;
}

// The wall-clock instant of a time; a DATE means its first second, or its last with `end`.
i64 key_of(const skedtimetype &t, bool end) {
    const i64 day = days_from_civil(t.year, t.month, t.day);
    if (t.is_date) return day * 86400 + (end ? 86399 : 0);
    const int second = t.second > 59 ? 59 : t.second;  // a leap second ends its minute
    return day * 86400 + t.hour * 3600 + t.minute * 60 + second;
}

// ---- Bit sets ------------------------------------------------------------------------------

constexpr int kMaskWords = 6;  // 384 bits: every day of a year

inline bool test_bit(const u64 *w, int i) { return (w[i >> 6] >> (i & 63)) & 1u; }
inline void set_bit(u64 *w, int i) { w[i >> 6] |= u64{1} << (i & 63); }

// The first set bit at or after `i`, below `n`; n when there is none.
inline int next_bit(const u64 *w, int i, int n) {
    if (i >= n) return n;
    int word = i >> 6;
    u64 bits = w[word] & (~u64{0} << (i & 63));
    for (;;) {
        if (bits) {
            const int found = (word << 6) + __builtin_ctzll(bits);
            return found < n ? found : n;
        }
        if (++word >= kMaskWords || (word << 6) >= n) return n;
        bits = w[word];
    }
}

// The lowest set bit of `set` above `i` (bits 0..63), or -1.
inline int next_in_set(u64 set, int i) {
    if (i >= 63) return -1;
    const u64 rest = set & (~u64{0} << (i + 1));
    return rest ? __builtin_ctzll(rest) : -1;
}

struct YearMask {
    u64 bits[kMaskWords];
    int count;  // passing days; -1: not computed yet
};

}  // namespace

// ---- The rule iterator ---------------------------------------------------------------------

struct skedrecur_iterator_impl {
    // The rule, normalised.
    int freq;      // skedrecurrencetype_frequency
    int interval;  // >= 1
    bool has_count;
    i64 remaining;  // instances still to give when has_count
    bool has_until;
    i64 until_key;
    int wkst;  // 0 = MO ... 6 = SU

    // Day-level parts. Each set is empty (0) when its part is absent.
    bool day_filter;  // some day-level part is present: days need the masks
    unsigned month_set;  // bit m for month m
    unsigned wday_set;   // bit w: plain weekday w
    int nth_count;
    signed char nth_wd[8], nth_n[8];
    bool nth_in_month;  // ordinals count within each month, else within the year
    u64 mday_pos, mday_neg;  // bit k: day k, or day k from the end, of the month
    bool has_mday;
    u64 yday_pos[kMaskWords], yday_neg[kMaskWords];
    bool has_yday;
    u64 wno_pos, wno_neg;
    bool has_wno;

    // Times of day: sorted lists; the sets are their bits (every value when a limit part is
    // absent at a frequency finer than a day).
    int hours[24], n_hours;
    int minutes[60], n_minutes;
    int seconds[60], n_seconds;
    u64 hour_set, minute_set, second_set;

    short setpos[367];
    int n_setpos;

    // The start.
    skedtimetype dtstart;
    i64 start_key;
    bool date_mode;
    bool force_start;  // the start is an instance whether or not it matches
    int phase;         // 0: start not given yet; 1: running; 2: ended
    i64 floor_key;     // instances before this are passed over
    i64 last_day;      // date mode: day of the last instance given

    // The grid: period index of the start, and of the current period.
    i64 base;
    i64 cur;
    bool loaded;

    // Candidates of the current period.
    int days[372];
    int n_days;
    int one_hour, one_minute, one_second;  // the fixed fields of a period finer than a day
    const int *ph, *pm, *ps;
    int nph, npm, nps;
    i64 sel[367];
    int n_sel, i_sel;
    int di, hi, mi, si;  // position when there is no BYSETPOS

    // Year shapes met so far, and the year last looked at with its mask.
    YearInfo yi;
    const YearMask *ym;
    YearMask masks[56];
};

namespace {

using Iter = skedrecur_iterator_impl;

// ---- Day masks -----------------------------------------------------------------------------

// Start of week 1, as an offset from 1 January, for a year whose 1 January falls on `wd0`:
// week 1 is the first week with at least four days in the year.
int week1_offset(int wd0, int wkst) {
    const int r = (wd0 - wkst + 7) % 7;
    return r <= 3 ? -r : 7 - r;
}

void compute_mask(const Iter &it, const YearInfo &y, YearMask &m) {
    std::memset(m.bits, 0, sizeof m.bits);
    const int leap = y.len == 366;
    // Week numbers: this year's, the last week of the one before, and week 1 of the next.
    int s_this = 0, s_next = 0, weeks_prev = 0, weeks_this = 0, weeks_next = 0;
    if (it.has_wno) {
        const int len_prev = is_leap(y.year - 1) ? 366 : 365;
        const int len_next = is_leap(y.year + 1) ? 366 : 365;
        const int wd_prev = (y.wd0 - len_prev % 7 + 7) % 7;
        const int wd_next = (y.wd0 + y.len) % 7;
        const int wd_after = (wd_next + len_next) % 7;
        const int s_prev = week1_offset(wd_prev, it.wkst);
        s_this = week1_offset(y.wd0, it.wkst);
        s_next = week1_offset(wd_next, it.wkst);
        weeks_prev = (len_prev + s_this - s_prev) / 7;
        weeks_this = (y.len + s_next - s_this) / 7;
        weeks_next = (len_next + week1_offset(wd_after, it.wkst) - s_next) / 7;
    }
    // Ordinal weekdays, within each month or within the year.
    u64 nth[kMaskWords] = {};
    if (it.nth_count > 0) {
        const int ranges = it.nth_in_month ? 12 : 1;
        for (int r = 0; r < ranges; ++r) {
            const int first = it.nth_in_month ? kCumDays[leap][r] : 0;
            const int last = it.nth_in_month ? kCumDays[leap][r + 1] - 1 : y.len - 1;
            for (int k = 0; k < it.nth_count; ++k) {
                const int wd = it.nth_wd[k], n = it.nth_n[k];
                int i;
                if (n > 0) {
                    i = first + (n - 1) * 7 + (wd - (y.wd0 + first) % 7 + 7) % 7;
                } else {
                    i = last + (n + 1) * 7 - ((y.wd0 + last) % 7 - wd + 7) % 7;
                }
                if (i >= first && i <= last) set_bit(nth, i);
            }
        }
    }
    int count = 0;
    for (int i = 0; i < y.len; ++i) {
        const int month = kMonthOf.month[leap][i];
        if (it.month_set && !((it.month_set >> month) & 1u)) continue;
        if (it.has_mday) {
            const int mday = i - kCumDays[leap][month - 1] + 1;
            const int from_end = kCumDays[leap][month] - i;  // 1 for the last day
            if (!((it.mday_pos >> mday) & 1u) && !((it.mday_neg >> from_end) & 1u)) continue;
        }
        if (it.has_yday && !test_bit(it.yday_pos, i + 1) && !test_bit(it.yday_neg, y.len - i))
            continue;
        if (it.wday_set || it.nth_count) {
            const int wd = (y.wd0 + i) % 7;
            if (!((it.wday_set >> wd) & 1u) && !test_bit(nth, i)) continue;
        }
        if (it.has_wno) {
            int wn, total;
            if (i < s_this) {
                wn = total = weeks_prev;
            } else if (i >= y.len + s_next) {
                wn = 1;
                total = weeks_next;
            } else {
                wn = (i - s_this) / 7 + 1;
                total = weeks_this;
            }
            if (!((it.wno_pos >> wn) & 1u) && !((it.wno_neg >> (total + 1 - wn)) & 1u)) continue;
        }
        set_bit(m.bits, i);
        ++count;
    }
    m.count = count;
}

YearMask &mask_of(Iter &it, const YearInfo &y) {
    const int shape = y.wd0 * 8 + (y.len == 366) * 4 + is_leap(y.year - 1) * 2 + is_leap(y.year + 1);
    YearMask &m = it.masks[shape];
    if (m.count < 0) compute_mask(it, y, m);
    return m;
}

// Makes it.yi the year of day `d`, and it.ym its mask when days are filtered.
inline void enter_year_of(Iter &it, int d) {
    if (d >= it.yi.start && d < it.yi.start + it.yi.len) return;
    if (d >= it.yi.start + it.yi.len && d < it.yi.start + it.yi.len + 365) {
        const int next = it.yi.year + 1;
        it.yi = YearInfo{next, it.yi.start + it.yi.len, is_leap(next) ? 366 : 365,
                         (it.yi.wd0 + it.yi.len) % 7};
    }
    if (d < it.yi.start || d >= it.yi.start + it.yi.len) it.yi = year_info(year_of_day(d));
    if (it.day_filter) it.ym = &mask_of(it, it.yi);
}

// The first day at or after `d` that passes the day-level parts, or a day after `limit`
// (limit at most kLastDay) when none does up to it.
int next_good_day(Iter &it, int d, int limit) {
    if (!it.day_filter) return d;
    while (d <= limit) {
        enter_year_of(it, d);
        if (it.ym->count > 0) {
            const int i = next_bit(it.ym->bits, d - it.yi.start, it.yi.len);
            if (i < it.yi.len) return it.yi.start + i;
        }
        d = it.yi.start + it.yi.len;
    }
    return limit + 1;
}

inline bool good_day(Iter &it, int d) {
    if (!it.day_filter) return true;
    enter_year_of(it, d);
    return test_bit(it.ym->bits, d - it.yi.start);
}

// ---- Periods -------------------------------------------------------------------------------

constexpr bool finer_than_day(int freq) { return freq <= SKED_HOURLY_RECURRENCE; }

// Units per day and seconds per unit of the frequencies finer than a day.
constexpr int units_per_day(int freq) {
    return freq == SKED_HOURLY_RECURRENCE ? 24 : freq == SKED_MINUTELY_RECURRENCE ? 1440 : 86400;
}
constexpr int unit_seconds(int freq) {
    return freq == SKED_HOURLY_RECURRENCE ? 3600 : freq == SKED_MINUTELY_RECURRENCE ? 60 : 1;
}

// Day-level periods: a year (index = year), a month (year * 12 + month - 1), a week (weeks
// from the Monday 1969-12-29, shifted to the week start) or a day (day number).
int period_first_day(const Iter &it, i64 p) {
    switch (it.freq) {
    case SKED_YEARLY_RECURRENCE: return days_from_civil(static_cast<int>(p), 1, 1);
    case SKED_MONTHLY_RECURRENCE:
        return days_from_civil(static_cast<int>(floor_div(p, 12)), static_cast<int>(floor_mod(p, 12)) + 1, 1);
    case SKED_WEEKLY_RECURRENCE: return static_cast<int>(p * 7 - 3 + it.wkst);
    default: return static_cast<int>(p);
    }
}

int period_last_day(const Iter &it, i64 p) {
    switch (it.freq) {
    case SKED_YEARLY_RECURRENCE: return days_from_civil(static_cast<int>(p), 12, 31);
    case SKED_MONTHLY_RECURRENCE: {
        const int y = static_cast<int>(floor_div(p, 12)), m = static_cast<int>(floor_mod(p, 12)) + 1;
        return days_from_civil(y, m, days_in_month(y, m));
    }
    case SKED_WEEKLY_RECURRENCE: return static_cast<int>(p * 7 - 3 + it.wkst + 6);
    default: return static_cast<int>(p);
    }
}

i64 period_of_day(const Iter &it, int d) {
    switch (it.freq) {
    case SKED_YEARLY_RECURRENCE: return year_of_day(d);
    case SKED_MONTHLY_RECURRENCE: {
        const int y = year_of_day(d);
        const int i = d - days_from_civil(y, 1, 1);
        return i64{y} * 12 + kMonthOf.month[is_leap(y)][i] - 1;
    }
    case SKED_WEEKLY_RECURRENCE: return floor_div(i64{d} + 3 - it.wkst, 7);
    default: return d;
    }
}

// The first period of the grid at or after p, and the last at or before p.
inline i64 grid_ceil(const Iter &it, i64 p) { return p + floor_mod(it.base - p, it.interval); }
inline i64 grid_floor(const Iter &it, i64 p) { return p - floor_mod(p - it.base, it.interval); }

// Picks the BYSETPOS positions among `total` candidates; false when none is in range.
bool select_positions(Iter &it, i64 total) {
    it.n_sel = 0;
    it.i_sel = 0;
    for (int k = 0; k < it.n_setpos; ++k) {
        const int p = it.setpos[k];
        const i64 idx = p > 0 ? p - 1 : total + p;
        if (idx >= 0 && idx < total) it.sel[it.n_sel++] = idx;
    }
    if (it.n_sel > 1) {
        std::sort(it.sel, it.sel + it.n_sel);
        it.n_sel = static_cast<int>(std::unique(it.sel, it.sel + it.n_sel) - it.sel);
    }
    return it.n_sel > 0;
}

// Fills the candidates of period it.cur; false when it has none. A period of days may come
// with its first and last day (last at most kLastDay) when the caller has them.
bool load_period(Iter &it, int first = INT32_MIN, int last = INT32_MIN) {
    it.di = it.hi = it.mi = it.si = 0;
    if (finer_than_day(it.freq)) {
        const int upd = units_per_day(it.freq), us = unit_seconds(it.freq);
        const i64 day = floor_div(it.cur, upd);
        if (day < kFirstDay || day > kLastDay || !good_day(it, static_cast<int>(day))) return false;
        const int tod = static_cast<int>(it.cur - day * upd) * us;
        it.days[0] = static_cast<int>(day);
        it.n_days = 1;
        it.one_hour = tod / 3600;
        it.one_minute = tod / 60 % 60;
        it.one_second = tod % 60;
        if (!((it.hour_set >> it.one_hour) & 1u)) return false;
        it.ph = &it.one_hour;
        it.nph = 1;
        it.pm = it.minutes;
        it.npm = it.n_minutes;
        it.ps = it.seconds;
        it.nps = it.n_seconds;
        if (it.freq != SKED_HOURLY_RECURRENCE) {
            if (!((it.minute_set >> it.one_minute) & 1u)) return false;
            it.pm = &it.one_minute;
            it.npm = 1;
        }
        if (it.freq == SKED_SECONDLY_RECURRENCE) {
            if (!((it.second_set >> it.one_second) & 1u)) return false;
            it.ps = &it.one_second;
            it.nps = 1;
        }
    } else {
        if (first == INT32_MIN) {
            first = period_first_day(it, it.cur);
            last = std::min(period_last_day(it, it.cur), kLastDay);
        }
        it.n_days = 0;
        enter_year_of(it, std::max(first, kFirstDay));
        if (!it.day_filter) {
            for (int d = std::max(first, kFirstDay); d <= last; ++d) it.days[it.n_days++] = d;
        } else if (last < it.yi.start + it.yi.len) {
            // Within one year: the set bits of the mask between the two days.
            const int lo = std::max(first, kFirstDay) - it.yi.start, hi = last - it.yi.start;
            for (int w = lo >> 6; w <= hi >> 6; ++w) {
                u64 bits = it.ym->bits[w];
                if (w == lo >> 6) bits &= ~u64{0} << (lo & 63);
                if (w == hi >> 6 && (hi & 63) != 63) bits &= (u64{1} << ((hi & 63) + 1)) - 1;
                while (bits) {
                    it.days[it.n_days++] = it.yi.start + (w << 6) + __builtin_ctzll(bits);
                    bits &= bits - 1;
                }
            }
        } else {
            for (int d = next_good_day(it, std::max(first, kFirstDay), last); d <= last;
                 d = next_good_day(it, d + 1, last))
                it.days[it.n_days++] = d;
        }
        if (it.n_days == 0) return false;
    }
    if (it.nph * it.npm * it.nps == 0) return false;
    if (it.n_setpos > 0) return select_positions(it, i64{it.n_days} * it.nph * it.npm * it.nps);
    return true;
}

// A unit of a frequency finer than a day: whether it passes the day, hour, minute and second
// parts; if not, the next unit worth looking at (at least unit + 1), in *skip.
bool fine_unit_passes(Iter &it, i64 u, i64 *skip) {
    const int upd = units_per_day(it.freq), us = unit_seconds(it.freq);
    const i64 day = floor_div(u, upd);
    if (day > kLastDay) {
        *skip = u + 1;
        return false;
    }
    if (!good_day(it, static_cast<int>(day))) {
        const int next = next_good_day(it, static_cast<int>(day) + 1, kLastDay);
        *skip = i64{next} * upd;
        return false;
    }
    const i64 day_start = day * upd;
    const int tod = static_cast<int>(u - day_start) * us;
    const int h = tod / 3600, m = tod / 60 % 60, s = tod % 60;
    if (!((it.hour_set >> h) & 1u)) {
        const int nh = next_in_set(it.hour_set, h);
        *skip = nh < 0 ? day_start + upd : day_start + i64{nh} * 3600 / us;
        return false;
    }
    if (it.freq == SKED_HOURLY_RECURRENCE) return true;
    if (!((it.minute_set >> m) & 1u)) {
        const int nm = next_in_set(it.minute_set, m);
        *skip = nm < 0 ? day_start + i64{h + 1} * 3600 / us : day_start + (i64{h} * 3600 + nm * 60) / us;
        return false;
    }
    if (it.freq == SKED_MINUTELY_RECURRENCE) return true;
    if (!((it.second_set >> s) & 1u)) {
        const int ns = next_in_set(it.second_set, s);
        *skip = ns < 0 ? day_start + i64{h} * 3600 + (m + 1) * 60 : day_start + i64{h} * 3600 + m * 60 + ns;
        return false;
    }
    return true;
}

// Moves to the next period of the grid that has candidates; false at the horizon.
bool advance_period(Iter &it) {
    i64 p = it.cur + it.interval;
    if (finer_than_day(it.freq)) {
        const i64 upd = units_per_day(it.freq);
        for (;;) {
            if (floor_div(p, upd) > kLastDay) return false;
            i64 skip;
            if (!fine_unit_passes(it, p, &skip)) {
                p = grid_ceil(it, skip);
                continue;
            }
            it.cur = p;
            if (load_period(it)) return true;
            p += it.interval;
        }
    }
    if (it.freq == SKED_DAILY_RECURRENCE) {
        // One day a period: a bit test, no day list to build.
        for (;;) {
            if (p > kLastDay) return false;
            const int d = static_cast<int>(p);
            if (!good_day(it, d)) {
                if (it.interval == 1)
                    p = next_good_day(it, d + 1, kLastDay);
                else if (it.ym->count == 0)
                    p = grid_ceil(it, it.yi.start + it.yi.len);  // nothing this year
                else
                    p += it.interval;
                continue;
            }
            it.cur = p;
            it.days[0] = d;
            it.n_days = 1;
            it.di = it.hi = it.mi = it.si = 0;
            if (it.n_setpos == 0 || select_positions(it, i64{it.nph} * it.npm * it.nps)) return true;
            p += it.interval;
        }
    }
    for (;;) {
        const int first = period_first_day(it, p);
        if (first > kLastDay) return false;
        const int last = std::min(period_last_day(it, p), kLastDay);
        const int good = next_good_day(it, std::max(first, kFirstDay), kLastDay);
        if (good > kLastDay) return false;
        if (good > last) {
            p = grid_ceil(it, period_of_day(it, good));
            continue;
        }
        it.cur = p;
        if (load_period(it, first, last)) return true;
        p += it.interval;
    }
}

// The next candidate of the current period, as a day and a second of the day; false when the
// period has no more.
inline bool take_candidate(Iter &it, int *day, int *tod) {
    if (it.n_setpos > 0) {
        if (it.i_sel >= it.n_sel) return false;
        const i64 idx = it.sel[it.i_sel++];
        const i64 per_day = i64{it.nph} * it.npm * it.nps;
        const int t = static_cast<int>(idx % per_day);
        *day = it.days[idx / per_day];
        *tod = it.ph[t / (it.npm * it.nps)] * 3600 + it.pm[t / it.nps % it.npm] * 60 + it.ps[t % it.nps];
        return true;
    }
    if (it.di >= it.n_days) return false;
    *day = it.days[it.di];
    *tod = it.ph[it.hi] * 3600 + it.pm[it.mi] * 60 + it.ps[it.si];
    if (++it.si == it.nps) {
        it.si = 0;
        if (++it.mi == it.npm) {
            it.mi = 0;
            if (++it.hi == it.nph) {
                it.hi = 0;
                ++it.di;
            }
        }
    }
    return true;
}

void fill_time(Iter &it, int day, int tod, skedtimetype *out) {
    enter_year_of(it, day);
    const YearInfo &y = it.yi;
    const int leap = y.len == 366;
    const int i = day - y.start;
    const int month = kMonthOf.month[leap][i];
    out->year = y.year;
    out->month = month;
    out->day = i - kCumDays[leap][month - 1] + 1;
    if (it.date_mode) {
        out->hour = it.dtstart.hour;
        out->minute = it.dtstart.minute;
        out->second = it.dtstart.second;
    } else {
        out->hour = tod / 3600;
        out->minute = tod / 60 % 60;
        out->second = tod % 60;
    }
    out->is_utc = it.dtstart.is_utc;
    out->is_date = it.dtstart.is_date;
}

// Jumps the grid forward to the period that holds instant `key`, when that is ahead.
void jump_to(Iter &it, i64 key) {
    i64 p;
    if (finer_than_day(it.freq)) {
        p = floor_div(key, unit_seconds(it.freq));
    } else {
        const i64 day = floor_div(key, 86400);
        if (day > kLastDay) {
            it.phase = 2;
            return;
        }
        p = period_of_day(it, static_cast<int>(day));
    }
    p = grid_floor(it, p);
    if (p > it.cur) {
        it.cur = p;
        it.loaded = false;
    }
}

// ---- Building an iterator --------------------------------------------------------------------

// Reads a by_ list up to its end mark (or the end of its array) and checks every entry
// against [lo, hi], zero excluded when `nonzero`. Calls f(entry) for each; false when one is
// out of range.
template <std::size_t N, class F>
bool read_list(const short (&list)[N], int lo, int hi, bool nonzero, F f) {
    for (std::size_t i = 0; i < N && list[i] != SKED_RECURRENCE_ARRAY_MAX; ++i) {
        const int v = list[i];
        if (v < lo || v > hi || (nonzero && v == 0)) return false;
        f(v);
    }
    return true;
}

template <std::size_t N>
bool present(const short (&list)[N]) {
    return list[0] != SKED_RECURRENCE_ARRAY_MAX;
}

// The sorted values of a bit set of values 0..63, written to `out`; returns their count.
int list_of_set(u64 set, int *out) {
    int n = 0;
    for (int v = 0; v < 64; ++v)
        if ((set >> v) & 1u) out[n++] = v;
    return n;
}

constexpr u64 all_below(int n) { return n >= 64 ? ~u64{0} : (u64{1} << n) - 1; }

int gcd(int a, int b) {
    while (b) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// False when no unit of a frequency finer than a day can ever pass the hour, minute and
// second parts: units on the grid fall on times of day in one class modulo
// gcd(INTERVAL, units per day), the same on every day.
bool fine_grid_can_match(const Iter &it) {
    const int upd = units_per_day(it.freq), us = unit_seconds(it.freq);
    const int g = gcd(it.interval, upd);
    const int start = static_cast<int>(floor_mod(it.base, g));
    for (int r = start; r < upd; r += g) {
        const int tod = r * us;
        if (!((it.hour_set >> (tod / 3600)) & 1u)) continue;
        if (it.freq != SKED_HOURLY_RECURRENCE && !((it.minute_set >> (tod / 60 % 60)) & 1u)) continue;
        if (it.freq == SKED_SECONDLY_RECURRENCE && !((it.second_set >> (tod % 60)) & 1u)) continue;
        return true;
    }
    return false;
}

// False when BYSETPOS can pick nothing in any period: every position lies beyond the most
// candidates a period of this frequency can hold.
bool setpos_can_match(const Iter &it) {
    if (it.n_setpos == 0) return true;
    i64 most = i64{it.n_hours} * it.n_minutes * it.n_seconds;
    switch (it.freq) {
    case SKED_YEARLY_RECURRENCE: most *= 366; break;
    case SKED_MONTHLY_RECURRENCE: most *= 31; break;
    case SKED_WEEKLY_RECURRENCE: most *= 7; break;
    case SKED_DAILY_RECURRENCE: break;
    case SKED_HOURLY_RECURRENCE: most = i64{it.n_minutes} * it.n_seconds; break;
    case SKED_MINUTELY_RECURRENCE: most = it.n_seconds; break;
    default: most = 1; break;
    }
    for (int k = 0; k < it.n_setpos; ++k)
        if (it.setpos[k] <= most && -it.setpos[k] <= most) return true;
    return false;
}

// The day number and the seconds into the day of a start (a DATE start is at midnight).
int start_day_of(const skedtimetype &t) { return days_from_civil(t.year, t.month, t.day); }
int time_of_day(const skedtimetype &t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// The scalar parts and the start: frequency, INTERVAL, WKST, COUNT, UNTIL. False when one is
// malformed.
bool setup_scalars(Iter &it, const skedrecurrencetype &rule, const skedtimetype &dtstart) {
    if (rule.freq < SKED_SECONDLY_RECURRENCE || rule.freq > SKED_YEARLY_RECURRENCE) return false;
    it.freq = rule.freq;
    if (rule.interval < 0 || rule.count < 0) return false;
    it.interval = rule.interval == 0 ? 1 : rule.interval;
    if (rule.week_start < SKED_NO_WEEKDAY || rule.week_start > SKED_SATURDAY_WEEKDAY) return false;
    it.wkst = rule.week_start == SKED_NO_WEEKDAY ? 0 : weekday_from_code(rule.week_start);
    it.has_count = rule.count > 0;
    it.remaining = rule.count;

    it.date_mode = dtstart.is_date != 0;
    if (!valid_time(dtstart, !it.date_mode)) return false;
    it.dtstart = dtstart;
    it.start_key = i64{start_day_of(dtstart)} * 86400 + (it.date_mode ? 0 : time_of_day(dtstart));

    it.has_until = rule.until.year != 0;
    if (it.has_until) {
        if (!valid_time(rule.until, !rule.until.is_date)) return false;
        it.until_key = key_of(rule.until, true);
        if (!rule.until.is_date) it.until_key = key_of(rule.until, false);
    }

    return true;
}

// The day-level parts (BYMONTH, BYMONTHDAY, BYYEARDAY, BYWEEKNO, BYDAY), with what the start
// supplies where the rule leaves them out. False when a list is malformed.
bool setup_days(Iter &it, const skedrecurrencetype &rule, const skedtimetype &dtstart) {
    const int start_day = start_day_of(dtstart);
    bool ok = true;
    ok = ok && read_list(rule.by_month, 1, 12, false, [&](int v) { it.month_set |= 1u << v; });
    it.has_mday = present(rule.by_month_day);
    ok = ok && read_list(rule.by_month_day, -31, 31, true, [&](int v) {
        if (v > 0) it.mday_pos |= u64{1} << v;
        else it.mday_neg |= u64{1} << -v;
    });
    it.has_yday = present(rule.by_year_day);
    ok = ok && read_list(rule.by_year_day, -366, 366, true, [&](int v) {
        set_bit(v > 0 ? it.yday_pos : it.yday_neg, v > 0 ? v : -v);
    });
    it.has_wno = present(rule.by_week_no);
    ok = ok && read_list(rule.by_week_no, -53, 53, true, [&](int v) {
        if (v > 0) it.wno_pos |= u64{1} << v;
        else it.wno_neg |= u64{1} << -v;
    });
    const bool ordinals_count = it.freq == SKED_MONTHLY_RECURRENCE || it.freq == SKED_YEARLY_RECURRENCE;
    const bool has_day = present(rule.by_day);
    ok = ok && read_list(rule.by_day, -(53 * 8 + 7), 53 * 8 + 7, true, [&](int v) {
        const int code = SKED_RECURRENCE_BYDAY_WEEKDAY(v), n = SKED_RECURRENCE_BYDAY_ORDINAL(v);
        if (code < 1 || code > 7) {
            it.nth_count = -1;  // marks the list as bad
            return;
        }
        const int wd = weekday_from_code(code);
        if (n == 0 || !ordinals_count) {
            it.wday_set |= 1u << wd;
        } else if (it.nth_count >= 0 && it.nth_count < 8) {
            it.nth_wd[it.nth_count] = static_cast<signed char>(wd);
            it.nth_n[it.nth_count] = static_cast<signed char>(n);
            ++it.nth_count;
        }
    });
    if (!ok || it.nth_count < 0) return false;
    it.nth_in_month = it.freq == SKED_MONTHLY_RECURRENCE || it.month_set != 0;

    // Missing day-level parts come from the start (RFC 5545: the start supplies what the rule
    // leaves out): its day of the month (and month) for MONTHLY and YEARLY, its weekday for
    // WEEKLY.
    if (!has_day && !it.has_mday && !it.has_yday && !it.has_wno) {
        if (it.freq == SKED_YEARLY_RECURRENCE) {
            if (!it.month_set) it.month_set = 1u << dtstart.month;
            it.has_mday = true;
            it.mday_pos = u64{1} << dtstart.day;
        } else if (it.freq == SKED_MONTHLY_RECURRENCE) {
            it.has_mday = true;
            it.mday_pos = u64{1} << dtstart.day;
        } else if (it.freq == SKED_WEEKLY_RECURRENCE) {
            it.wday_set = 1u << weekday_of_day(start_day);
        }
    }
    it.day_filter = it.month_set || it.has_mday || it.has_yday || it.has_wno || it.wday_set || it.nth_count;

    return true;
}

// The times of day (BYHOUR, BYMINUTE, BYSECOND) and BYSETPOS. False when a list is malformed.
bool setup_times(Iter &it, const skedrecurrencetype &rule, const skedtimetype &dtstart) {
    const int sh = it.date_mode ? 0 : dtstart.hour, sm = it.date_mode ? 0 : dtstart.minute,
              ss = it.date_mode ? 0 : dtstart.second;
    bool ok = true;
    // Times of day. BYSECOND=60 names a leap second, which no wall-clock minute has.
    u64 hs = 0, ms = 0, secs = 0;
    ok = ok && read_list(rule.by_hour, 0, 23, false, [&](int v) { hs |= u64{1} << v; });
    ok = ok && read_list(rule.by_minute, 0, 59, false, [&](int v) { ms |= u64{1} << v; });
    ok = ok && read_list(rule.by_second, 0, 60, false, [&](int v) {
        if (v < 60) secs |= u64{1} << v;
    });
    ok = ok && read_list(rule.by_set_pos, -366, 366, true, [&](int v) {
        if (it.n_setpos < 366) it.setpos[it.n_setpos++] = static_cast<short>(v);
    });
    if (!ok) return false;
    const bool has_hours = present(rule.by_hour), has_minutes = present(rule.by_minute),
               has_seconds = present(rule.by_second);
    if (!has_hours) hs = it.freq > SKED_HOURLY_RECURRENCE ? u64{1} << sh : all_below(24);
    if (!has_minutes) ms = it.freq > SKED_MINUTELY_RECURRENCE ? u64{1} << sm : all_below(60);
    if (!has_seconds) secs = it.freq > SKED_SECONDLY_RECURRENCE ? (ss < 60 ? u64{1} << ss : 0) : all_below(60);
    it.hour_set = hs;
    it.minute_set = ms;
    it.second_set = secs;
    it.n_hours = list_of_set(hs, it.hours);
    it.n_minutes = list_of_set(ms, it.minutes);
    it.n_seconds = list_of_set(secs, it.seconds);
    // DATE instances: a day is in when its earliest time is, so without BYSETPOS (which
    // counts every time) one time a day is enough.
    if (it.date_mode && !finer_than_day(it.freq) && it.n_setpos == 0 && it.n_hours * it.n_minutes * it.n_seconds > 0)
        it.n_hours = it.n_minutes = it.n_seconds = 1;
    it.ph = it.hours;
    it.nph = it.n_hours;
    it.pm = it.minutes;
    it.npm = it.n_minutes;
    it.ps = it.seconds;
    it.nps = it.n_seconds;

    return true;
}

// The grid of periods from the start's own, and the early end of rules that can never give
// an instance after the start.
void setup_grid(Iter &it, const skedtimetype &dtstart) {
    const int start_day = start_day_of(dtstart);
    for (YearMask &m : it.masks) m.count = -1;
    it.yi = year_info(dtstart.year);
    if (it.day_filter) it.ym = &mask_of(it, it.yi);

    // The grid starts at the start's own period.
    if (finer_than_day(it.freq))
        it.base = floor_div(it.start_key, unit_seconds(it.freq));
    else
        it.base = period_of_day(it, start_day);
    it.cur = it.base;
    it.loaded = false;
    it.floor_key = INT64_MIN;
    it.last_day = INT64_MIN;
    it.phase = 0;

    // Rules that can never give an instance after the start end at once.
    if (it.n_hours * it.n_minutes * it.n_seconds == 0 || !setpos_can_match(it) ||
        (finer_than_day(it.freq) && !fine_grid_can_match(it)))
        it.cur = INT64_MAX;  // marks "no period"
    if (it.has_until && it.until_key < it.start_key) it.cur = INT64_MAX;
}

// Fills `it` from the rule and the start; false when the rule is malformed.
bool setup(Iter &it, const skedrecurrencetype &rule, const skedtimetype &dtstart) {
    if (!setup_scalars(it, rule, dtstart) || !setup_days(it, rule, dtstart) || !setup_times(it, rule, dtstart))
        return false;
    setup_grid(it, dtstart);
    return true;
}

Iter *new_iterator(const skedrecurrencetype &rule, const skedtimetype &dtstart, bool force_start) {
    void *mem = sked::xcalloc(1, sizeof(Iter));
    if (!mem) {
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return nullptr;
    }
    Iter *it = static_cast<Iter *>(mem);
    if (!setup(*it, rule, dtstart)) {
        sked::xfree(mem);
        skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
        return nullptr;
    }
    it->force_start = force_start;
    return it;
}

// The next instance as an instant, with its day and second of the day; false at the end.
bool next_instance(Iter &it, i64 *key_out, int *day_out, int *tod_out) {
    if (it.phase == 2) return false;
    if (it.phase == 0) {
        it.phase = 1;
        if (it.force_start) {
            const bool keep = it.start_key >= it.floor_key;
            if (it.has_count && it.remaining-- <= 0) {
                it.phase = 2;
                return false;
            }
            it.last_day = floor_div(it.start_key, 86400);
            if (keep) {
                *key_out = it.start_key;
                *day_out = static_cast<int>(it.last_day);
                *tod_out = static_cast<int>(it.start_key - it.last_day * 86400);
                return true;
            }
        }
    }
    if (it.cur == INT64_MAX) {
        it.phase = 2;
        return false;
    }
    const bool leading = !it.force_start;  // an instance equal to the start is still to come
    for (;;) {
        if (!it.loaded) {
            it.loaded = true;
            if (!load_period(it) && !advance_period(it)) break;
        }
        int day, tod;
        if (!take_candidate(it, &day, &tod)) {
            if (!advance_period(it)) break;
            continue;
        }
        const i64 key = i64{day} * 86400 + tod;
        if (key < it.start_key || (key == it.start_key && !leading)) continue;
        if ((it.has_until && key > it.until_key) || key > kLastKey) break;
        if (it.date_mode && day <= it.last_day) continue;
        if (it.has_count && it.remaining-- <= 0) break;
        it.last_day = day;
        // DATE instances from a rule finer than a day: the rest of the day gives nothing new.
        if (it.date_mode && finer_than_day(it.freq)) jump_to(it, (i64{day} + 1) * 86400);
        if (key < it.floor_key) continue;
        *key_out = key;
        *day_out = day;
        *tod_out = tod;
        return true;
    }
    it.phase = 2;
    return false;
}

}  // namespace

// ---- Recurrence sets -------------------------------------------------------------------------

namespace {

// A growable array in the library's allocator, for plain records.
template <class T>
struct Vec {
    T *data = nullptr;
    int size = 0, cap = 0;
    bool push(const T &v) {
        if (size == cap) {
            const int ncap = cap ? cap * 2 : 8;
            void *p = sked::xrealloc(data, sizeof(T) * static_cast<std::size_t>(ncap));
            if (!p) return false;
            data = static_cast<T *>(p);
            cap = ncap;
        }
        data[size++] = v;
        return true;
    }
    void release() { sked::xfree(data); }
};

struct Source {
    Iter *it;
    bool has;
    i64 key;
    int day, tod;
};

struct Dated {
    i64 lo, hi;  // the instants it covers (a DATE in EXDATE covers its day)
    skedtimetype t;
};

}  // namespace

struct skedrecur_set_impl {
    skedtimetype dtstart;
    Vec<Source> rules, exrules;
    Vec<Dated> rdates, exdates;
    bool started, ended;
    int i_rdate, i_exdate;
    i64 floor_key;
    i64 last_key;
};

namespace {

using Set = skedrecur_set_impl;

bool advance_source(Source &s) {
    s.has = next_instance(*s.it, &s.key, &s.day, &s.tod);
    return s.has;
}

void start_set(Set &set) {
    set.started = true;
    auto by_lo = [](const Dated &a, const Dated &b) { return a.lo < b.lo; };
    std::sort(set.rdates.data, set.rdates.data + set.rdates.size, by_lo);
    std::sort(set.exdates.data, set.exdates.data + set.exdates.size, by_lo);
    for (int i = 0; i < set.rules.size; ++i) advance_source(set.rules.data[i]);
    for (int i = 0; i < set.exrules.size; ++i) advance_source(set.exrules.data[i]);
}

bool excluded(Set &set, i64 key) {
    while (set.i_exdate < set.exdates.size && set.exdates.data[set.i_exdate].hi < key) ++set.i_exdate;
    if (set.i_exdate < set.exdates.size && set.exdates.data[set.i_exdate].lo <= key) return true;
    bool out = false;
    for (int i = 0; i < set.exrules.size; ++i) {
        Source &s = set.exrules.data[i];
        while (s.has && s.key < key) advance_source(s);
        if (s.has && s.key == key) out = true;
    }
    return out;
}

bool set_time_ok(const skedtimetype &t) { return valid_time(t, !t.is_date); }

int add_rule(skedrecur_set set, const skedrecurrencetype &rule, bool ex) {
    SKED_CHECK_ARG(set!=0);
    Iter *it = new_iterator(rule, set->dtstart, !ex);
    if (!it) return 0;
    Vec<Source> &v = ex ? set->exrules : set->rules;
    if (!v.push(Source{it, false, 0, 0, 0})) {
        sked::xfree(it);
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return 0;
    }
    return 1;
}

int add_date(skedrecur_set set, const skedtimetype &t, bool ex) {
    SKED_CHECK_ARG(set!=0);
    if (!set_time_ok(t)) {
        skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
        return 0;
    }
    const Dated d{key_of(t, false), ex ? key_of(t, true) : key_of(t, false), t};
    if (!(ex ? set->exdates : set->rdates).push(d)) {
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return 0;
    }
    return 1;
}

// The time a DATE, DATE-TIME or PERIOD value starts at; false for any other kind.
bool value_start(skedvalue v, skedtimetype *out) {
    switch (skedvalue_isa(v)) {
    case SKED_DATE_VALUE: *out = skedvalue_get_date(v); return true;
    case SKED_DATETIME_VALUE: *out = skedvalue_get_datetime(v); return true;
    case SKED_DATETIMEDATE_VALUE: *out = skedvalue_get_datetimedate(v); return true;
    case SKED_PERIOD_VALUE: *out = skedvalue_get_period(v).start; return true;
    case SKED_DATETIMEPERIOD_VALUE: *out = skedvalue_get_datetimeperiod(v).start; return true;
    default: return false;
    }
}

}  // namespace

skedrecur_iterator skedrecur_iterator_new(skedrecurrencetype rule, skedtimetype dtstart) {
    return new_iterator(rule, dtstart, true);
}

int skedrecur_iterator_next(skedrecur_iterator it, skedtimetype *next) {
    SKED_CHECK_ARG(it!=0);
    SKED_CHECK_ARG(next!=0);
    i64 key;
    int day, tod;
    if (!next_instance(*it, &key, &day, &tod)) return 0;
    fill_time(*it, day, tod, next);
    return 1;
}

void skedrecur_iterator_skip_to(skedrecur_iterator it, skedtimetype from) {
    SKED_CHECK_ARG(it!=0);
    if (!valid_time(from, !from.is_date)) return;
    const i64 key = key_of(from, false);
    if (key <= it->floor_key) return;
    it->floor_key = key;
    // With COUNT every instance passed over must still be counted, so the walk goes through
    // them; without it, whole periods before `from` are jumped.
    if (!it->has_count && it->cur != INT64_MAX && it->phase != 2) jump_to(*it, key);
}

void skedrecur_iterator_free(skedrecur_iterator it) { sked::xfree(it); }

skedrecur_set skedrecur_set_new(skedtimetype dtstart) {
    if (!set_time_ok(dtstart)) {
        skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
        return nullptr;
    }
    void *mem = sked::xcalloc(1, sizeof(Set));
    if (!mem) {
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return nullptr;
    }
    Set *set = new (mem) Set();
    set->dtstart = dtstart;
    set->floor_key = INT64_MIN;
    set->last_key = INT64_MIN;
    if (!skedrecur_set_add_rdate(set, dtstart)) {
        skedrecur_set_free(set);
        return nullptr;
    }
    return set;
}

int skedrecur_set_add_rrule(skedrecur_set set, skedrecurrencetype rule) { return add_rule(set, rule, false); }
int skedrecur_set_add_exrule(skedrecur_set set, skedrecurrencetype rule) { return add_rule(set, rule, true); }
int skedrecur_set_add_rdate(skedrecur_set set, skedtimetype date) { return add_date(set, date, false); }
int skedrecur_set_add_exdate(skedrecur_set set, skedtimetype date) { return add_date(set, date, true); }

skedrecur_set skedrecur_set_new_from_component(skedcomponent component) {
    SKED_CHECK_ARG(component!=0);
    skedproperty start = skedcomponent_get_first_property(component, SKED_DTSTART_PROPERTY);
    skedtimetype dtstart;
    if (!start || !value_start(skedproperty_get_value(start), &dtstart)) {
        skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
        return nullptr;
    }
    skedrecur_set set = skedrecur_set_new(dtstart);
    if (!set) return nullptr;
    const skedproperty_kind rule_kinds[] = {SKED_RRULE_PROPERTY, SKED_EXRULE_PROPERTY};
    for (skedproperty_kind kind : rule_kinds) {
        for (skedproperty p = skedcomponent_get_first_property(component, kind); p;
             p = skedcomponent_get_next_property(component, kind)) {
            skedvalue v = skedproperty_get_value(p);
            if (skedvalue_isa(v) != SKED_RECUR_VALUE ||
                !add_rule(set, skedvalue_get_recur(v), kind == SKED_EXRULE_PROPERTY)) {
                if (skedvalue_isa(v) != SKED_RECUR_VALUE) skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
                skedrecur_set_free(set);
                return nullptr;
            }
        }
    }
    const skedproperty_kind date_kinds[] = {SKED_RDATE_PROPERTY, SKED_EXDATE_PROPERTY};
    for (skedproperty_kind kind : date_kinds) {
        for (skedproperty p = skedcomponent_get_first_property(component, kind); p;
             p = skedcomponent_get_next_property(component, kind)) {
            skedtimetype t;
            const bool read = value_start(skedproperty_get_value(p), &t);
            if (!read || !add_date(set, t, kind == SKED_EXDATE_PROPERTY)) {
                if (!read) skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
                skedrecur_set_free(set);
                return nullptr;
            }
        }
    }
    return set;
}

int skedrecur_set_next(skedrecur_set set, skedtimetype *next) {
    SKED_CHECK_ARG(set!=0);
    SKED_CHECK_ARG(next!=0);
    if (!set->started) start_set(*set);
    if (set->ended) return 0;
    // An EXRULE can remove every instance of a rule for ever; a run of this many removed
    // candidates in a row ends the set, so that no call can walk to the horizon one
    // candidate at a time.
    constexpr int kLongestRemovedRun = 1000000;
    int removed = 0;
    for (;;) {
        // The earliest head among the rules and the dates.
        i64 best = INT64_MAX;
        int from_rule = -1;
        for (int i = 0; i < set->rules.size; ++i) {
            const Source &s = set->rules.data[i];
            if (s.has && s.key < best) {
                best = s.key;
                from_rule = i;
            }
        }
        const bool date_first = set->i_rdate < set->rdates.size && set->rdates.data[set->i_rdate].lo <= best;
        if (!date_first && from_rule < 0) return 0;
        skedtimetype t;
        if (date_first) {
            t = set->rdates.data[set->i_rdate].t;
            best = set->rdates.data[set->i_rdate].lo;
        } else {
            const Source &s = set->rules.data[from_rule];
            fill_time(*s.it, s.day, s.tod, &t);
        }
        // Every head at this instant is used up: each instant is given once.
        while (set->i_rdate < set->rdates.size && set->rdates.data[set->i_rdate].lo == best) ++set->i_rdate;
        for (int i = 0; i < set->rules.size; ++i) {
            Source &s = set->rules.data[i];
            while (s.has && s.key <= best) advance_source(s);
        }
        if (best <= set->last_key || best < set->floor_key) continue;
        if (excluded(*set, best)) {
            if (++removed >= kLongestRemovedRun) {
                set->ended = true;
                return 0;
            }
            continue;
        }
        set->last_key = best;
        *next = t;
        return 1;
    }
}

void skedrecur_set_skip_to(skedrecur_set set, skedtimetype from) {
    SKED_CHECK_ARG(set!=0);
    if (!valid_time(from, !from.is_date)) return;
    const i64 key = key_of(from, false);
    if (key <= set->floor_key) return;
    set->floor_key = key;
    for (int i = 0; i < set->rules.size; ++i) skedrecur_iterator_skip_to(set->rules.data[i].it, from);
    for (int i = 0; i < set->exrules.size; ++i) skedrecur_iterator_skip_to(set->exrules.data[i].it, from);
    if (set->started) {
        for (int i = 0; i < set->rules.size; ++i) {
            Source &s = set->rules.data[i];
            while (s.has && s.key < key) advance_source(s);
        }
    }
}

void skedrecur_set_free(skedrecur_set set) {
    if (!set) return;
    for (int i = 0; i < set->rules.size; ++i) sked::xfree(set->rules.data[i].it);
    for (int i = 0; i < set->exrules.size; ++i) sked::xfree(set->exrules.data[i].it);
    set->rules.release();
    set->exrules.release();
    set->rdates.release();
    set->exdates.release();
    set->~Set();
    sked::xfree(set);
}
