// Instances: resolving a property's time through the zones of its calendar, and the streaming
// expansion of a calendar's events, to-dos and journal entries into UTC instances.
//
// Vocabulary used below. A *wall* time is a second count of wall-clock fields (no zone). A
// *frame* says how wall times of one value become instants: UTC, a zone, or floating (the
// wall count is used as it stands). A *key* is the instant of a time in its frame; keys are
// what EXDATEs, RDATEs and RECURRENCE-IDs are matched on, so values written in different
// zones still meet.
//
// A recurring component becomes a *series*: its recurrence set (the rule engine, in the wall
// time of DTSTART's zone), its EXDATEs as keys and days, and its overrides. A series is read
// through one or more *streams*: the instances before its first THISANDFUTURE override, then
// one stream per such override, shifted and resized by it. Each stream gives its instances
// in start order, so the iterator merges streams with a heap and never holds more than one
// pending instance per stream. The overrides' own instances are few and are sorted up front.
#include "skedinstances.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "skedcomponent.h"
#include "skedcomponent_internal.h"
#include "skedenums.h"
#include "skederror.h"
#include "skedinternal.h"
#include "skedparameter.h"
#include "skedproperty.h"
#include "skedproperty_internal.h"
#include "skedrecur.h"
#include "skedtimezone_internal.h"
#include "skedvalue.h"

namespace {

using std::int64_t;

constexpr int64_t day_seconds = 86400;
// Wider than any offset a zone holds: the slack when a wall time is turned into a bound.
constexpr int64_t slack = 2 * day_seconds;

int ascii_casecmp(const char *a, const char *b) {
    for (;; ++a, ++b) {
        const int ca = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a;
        const int cb = *b >= 'A' && *b <= 'Z' ? *b + 32 : *b;
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// ---- Reading the object model without moving its cursors --------------------------------

skedproperty first_property(skedcomponent c, skedproperty_kind kind) {
    for (skedproperty p = c->properties.head; p != nullptr; p = p->next)
        if (p->kind == kind) return p;
    return nullptr;
}

template <class F>
void for_each_property(skedcomponent c, skedproperty_kind kind, F f) {
    for (skedproperty p = c->properties.head; p != nullptr; p = p->next)
        if (p->kind == kind) f(p);
}

// The public lookup: it knows how parameters are stored (a property may share a pack of
// them with its copies) and moves no cursor.
skedparameter find_parameter(skedproperty p, skedparameter_kind kind) { return skedproperty_get_parameter(p, kind); }

const char *text_of(skedproperty p) {
    if (p == nullptr || p->value == nullptr) return nullptr;
    const skedvalue_kind k = skedvalue_isa(p->value);
    if (k != SKED_TEXT_VALUE && k != SKED_XNAME_VALUE && k != SKED_URI_VALUE) return nullptr;
    return skedvalue_get_text(p->value);
}

const char *tzid_of(skedproperty p) {
    skedparameter q = find_parameter(p, SKED_TZID_PARAMETER);
    if (q == nullptr) return nullptr;
    const skederrorenum saved = skederrno;  // the typed getters reset it
    const char *t = skedparameter_get_tzid(q);
    skederror_set_errno(saved);
    return t;
}

bool is_thisandfuture(skedproperty p) {
    skedparameter q = find_parameter(p, SKED_RANGE_PARAMETER);
    if (q == nullptr) return false;
    const skederrorenum saved = skederrno;
    const bool r = skedparameter_get_range(q) == SKED_RANGE_THISANDFUTURE;
    skederror_set_errno(saved);
    return r;
}

// The date or date-time a value holds (a period gives its start).
bool time_of_value(skedvalue v, skedtimetype *out) {
    if (v == nullptr) return false;
    switch (skedvalue_isa(v)) {
    case SKED_DATE_VALUE:
    case SKED_DATETIME_VALUE:
    case SKED_DATETIMEDATE_VALUE:
        *out = skedvalue_get_datetime(v);
        return true;
    case SKED_DATETIMEPERIOD_VALUE:
    case SKED_PERIOD_VALUE:
        *out = skedvalue_get_period(v).start;
        return true;
    default:
        return false;
    }
}

bool time_of(skedproperty p, skedtimetype *out) { return p != nullptr && time_of_value(p->value, out); }

// The VCALENDAR that encloses `c` (or `c` itself), else its topmost ancestor.
skedcomponent calendar_of(skedcomponent c) {
    skedcomponent top = c;
    for (skedcomponent p = c; p != nullptr; p = p->parent) {
        if (p->kind == SKED_VCALENDAR_COMPONENT) return p;
        top = p;
    }
    return top;
}

// ---- Zones of a calendar ----------------------------------------------------------------

enum class FrameKind { utc, zoned, floating };

struct Frame {
    FrameKind kind = FrameKind::floating;
    skedtimezone zone = nullptr;

    int64_t to_key(int64_t wall) const {
        return kind == FrameKind::zoned ? sked::tz::local_to_utc(zone, wall) : wall;
    }
    int64_t to_key(int64_t wall, sked::tz::OffsetCache &c) const {
        return kind == FrameKind::zoned ? c.to_utc(zone, wall) : wall;
    }
    int64_t to_wall(int64_t key, sked::tz::OffsetCache &c) const {
        return kind == FrameKind::zoned ? c.to_local(zone, key) : key;
    }
    int64_t to_wall(int64_t key) const {
        return kind == FrameKind::zoned ? key + sked::tz::offset_at(zone, key) : key;
    }
    bool resolved() const { return kind != FrameKind::floating; }
};

// Finds and keeps the zones a calendar's TZIDs name; each TZID is resolved once.
class Zones {
  public:
    Zones(skedcomponent calendar, skedtimezone fallback) : calendar_(calendar), fallback_(fallback) {}
    Zones(const Zones &) = delete;
    Zones &operator=(const Zones &) = delete;
    ~Zones() {
        for (auto &e : cache_) skedtimezone_free(e.second);
        skedtimezone_free(xwr_);
    }

    // The zone of `tzid`, or null when it names none. Throws std::bad_alloc.
    skedtimezone find(const char *tzid) {
        auto it = cache_.find(tzid);
        if (it != cache_.end()) return it->second;
        skedtimezone z = lookup(tzid);
        try {
            cache_.emplace(tzid, z);
        } catch (...) {
            skedtimezone_free(z);
            throw;
        }
        return z;
    }

    // The frame of a value written as `t` with TZID `tzid` (may be null); false when the
    // TZID names no zone.
    bool frame_for(const skedtimetype &t, const char *tzid, Frame *out) {
        if (t.is_utc != 0) {
            out->kind = FrameKind::utc;
            return true;
        }
        if (tzid != nullptr && t.is_date == 0) {
            skedtimezone z = find(tzid);
            if (z == nullptr) return false;
            *out = {FrameKind::zoned, z};
            return true;
        }
        skedtimezone z = t.is_date == 0 && x_wr_timezone() != nullptr ? xwr_ : fallback_;
        *out = z != nullptr ? Frame{FrameKind::zoned, z} : Frame{};
        return true;
    }

  private:
    skedtimezone lookup(const char *tzid) {
        if (calendar_ != nullptr)
            for (skedcomponent c = calendar_->components; c != nullptr; c = c->next) {
                if (c->kind != SKED_VTIMEZONE_COMPONENT) continue;
                const char *id = text_of(first_property(c, SKED_TZID_PROPERTY));
                if (id != nullptr && std::strcmp(id, tzid) == 0) {
                    skedtimezone z = skedtimezone_new_from_component(c);
                    if (z == nullptr && skederrno == SKED_NEWFAILED_ERROR) throw std::bad_alloc();
                    return z;  // the first VTIMEZONE of that TZID decides, usable or not
                }
            }
        skedtimezone z = skedtimezone_new_builtin(tzid);
        if (z == nullptr && skederrno == SKED_NEWFAILED_ERROR) throw std::bad_alloc();
        return z;
    }

    skedtimezone x_wr_timezone() {
        if (xwr_done_) return xwr_;
        xwr_done_ = true;
        if (calendar_ == nullptr) return nullptr;
        for_each_property(calendar_, SKED_X_PROPERTY, [&](skedproperty p) {
            const char *x_name = skedproperty_get_x_name(p);
            if (xwr_ != nullptr || x_name == nullptr || ascii_casecmp(x_name, "X-WR-TIMEZONE") != 0) return;
            const char *name = text_of(p);
            if (name == nullptr) return;
            xwr_ = skedtimezone_new_builtin(name);
            if (xwr_ == nullptr && skederrno == SKED_NEWFAILED_ERROR) throw std::bad_alloc();
        });
        return xwr_;
    }

    skedcomponent calendar_;
    skedtimezone fallback_;
    std::unordered_map<std::string, skedtimezone> cache_;
    bool xwr_done_ = false;
    skedtimezone xwr_ = nullptr;
};

// A time resolved in its frame.
struct Resolved {
    skedtimetype t;  // as written
    int64_t wall = 0;
    Frame frame;
    int64_t key() const { return frame.to_key(wall); }
};

enum class Status { ok, bad, nomem };

// Resolves `t`, written with TZID `tzid`; a floating `t` takes `floating` when it is given
// (a value of a component is read in the zone of its DTSTART).
Status resolve(Zones &zones, const skedtimetype &t, const char *tzid, const Frame *floating, Resolved *out) {
    out->t = t;
    if (!sked::tz::time_to_seconds(t, &out->wall)) return Status::bad;
    if (floating != nullptr && t.is_utc == 0 && tzid == nullptr) {
        out->frame = *floating;
        return Status::ok;
    }
    return zones.frame_for(t, tzid, &out->frame) ? Status::ok : Status::bad;
}

Status resolve_property(Zones &zones, skedproperty p, const Frame *floating, Resolved *out) {
    skedtimetype t;
    if (!time_of(p, &t)) return Status::bad;
    return resolve(zones, t, tzid_of(p), floating, out);
}

// ---- How long an instance lasts -----------------------------------------------------------

struct EndRule {
    enum Kind { none, by_wall, by_exact, by_duration } kind = none;
    int64_t wall_span = 0;  // wall: wall-clock seconds from start to end
    int64_t exact = 0;      // exact: seconds; duration: the exact hours/minutes/seconds
    int64_t days = 0;       // duration: nominal days
    bool date = false;      // none: a DATE start lasts one day

    // The end key of an instance starting at wall time `wall` (key `key`) in `frame`.
    int64_t end_of(const Frame &frame, int64_t wall, int64_t key, sked::tz::OffsetCache &c) const {
        int64_t e = key;
        switch (kind) {
        case none: e = date ? frame.to_key(wall + day_seconds, c) : key; break;
        case by_wall: e = frame.to_key(wall + wall_span, c); break;
        case by_exact: e = key + exact; break;
        case by_duration: e = (days != 0 ? frame.to_key(wall + days * day_seconds, c) : key) + exact; break;
        }
        return std::max(e, key);
    }
    int64_t end_of(const Frame &frame, int64_t wall, int64_t key) const {
        sked::tz::OffsetCache c;
        return end_of(frame, wall, key, c);
    }
    // An upper bound of the length of any instance.
    int64_t longest() const {
        const int64_t w = kind == by_wall ? wall_span : 0;
        const int64_t d = kind == by_duration ? days * day_seconds + exact : kind == by_exact ? exact : 0;
        return std::max<int64_t>({w, d, date ? day_seconds : 0, 0}) + slack;
    }
};

Status end_rule_of(Zones &zones, skedcomponent c, const Resolved &start, EndRule *out) {
    out->date = start.t.is_date != 0;
    skedproperty endp = first_property(c, c->kind == SKED_VTODO_COMPONENT ? SKED_DUE_PROPERTY : SKED_DTEND_PROPERTY);
    if (endp != nullptr) {
        Resolved e;
        const Status s = resolve_property(zones, endp, &start.frame, &e);
        if (s != Status::ok) return s;
        const bool same_frame = e.frame.kind == start.frame.kind && e.frame.zone == start.frame.zone;
        if (same_frame) {
            out->kind = EndRule::by_wall;
            out->wall_span = std::max<int64_t>(0, e.wall - start.wall);
        } else {
            out->kind = EndRule::by_exact;
            out->exact = std::max<int64_t>(0, e.key() - start.key());
        }
        return Status::ok;
    }
    skedproperty durp = first_property(c, SKED_DURATION_PROPERTY);
    if (durp != nullptr && durp->value != nullptr && skedvalue_isa(durp->value) == SKED_DURATION_VALUE) {
        const skeddurationtype d = skedvalue_get_duration(durp->value);
        const int sign = d.is_neg ? -1 : 1;
        out->kind = EndRule::by_duration;
        out->days = sign * (int64_t{d.weeks} * 7 + d.days);
        out->exact = sign * (int64_t{d.hours} * 3600 + int64_t{d.minutes} * 60 + d.seconds);
        if (out->days < 0 || out->exact < 0) {  // a backwards span: the instance has no length
            out->days = 0;
            out->exact = 0;
        }
    }
    return Status::ok;
}

// ---- Series and streams -------------------------------------------------------------------

struct Override {
    skedcomponent comp;
    int64_t rid;  // key of the instance it replaces
    bool range;
    bool cancelled;
    // Its own instance.
    bool has_own = false;
    Resolved start;
    EndRule end;
    int64_t start_key = 0, end_key = 0;
};

// The output form of instance times: UTC, floating date-time, or floating DATE.
enum class Form { utc, floating, date };

Form form_of(const Resolved &r) {
    if (r.frame.resolved()) return Form::utc;
    return r.t.is_date ? Form::date : Form::floating;
}

struct Series {
    skedcomponent master = nullptr;
    Resolved start;
    EndRule end;
    std::vector<int64_t> exdates;  // keys, sorted
    std::vector<int64_t> exdays;   // wall days, sorted
    std::vector<int64_t> replaced; // rids of overrides, sorted
    std::vector<Override *> ranges;
    std::vector<std::pair<skedproperty_kind, skedproperty>> rules;  // RRULE and EXRULE
    std::vector<skedtimetype> rdates;  // in the series' wall time
    // A series with no rule, or one RRULE of fixed step (FREQ=SECONDLY to WEEKLY without
    // BY parts, and no EXRULE), is walked here without the rule engine: its instances are
    // DTSTART + k * step in wall time, which is exactly what the engine gives for such a
    // rule, merged with its RDATEs.
    bool plain = false;
    int64_t step = 0;          // seconds; 0: DTSTART is the rule's only instance
    int64_t count = 0;         // COUNT, or 0 when unbounded
    int64_t until = INT64_MAX; // the last wall time the rule may give
    std::vector<int64_t> rdate_walls;  // sorted, for a plain series
};

// The last wall time any instance may have: the rule engine's horizon.
const int64_t horizon_wall = sked::tz::days_from_civil(10000, 1, 1) * day_seconds - 1;

bool list_empty(const short *list) { return list[0] == SKED_RECURRENCE_ARRAY_MAX; }

// Fills the plain-walk fields when the series qualifies.
void plan_plain(Series *s) {
    for (const skedtimetype &r : s->rdates) {
        int64_t w = 0;
        if (!sked::tz::time_to_seconds(r, &w)) return;
        s->rdate_walls.push_back(w);
    }
    if (s->rules.empty()) {
        s->plain = true;
    } else if (s->rules.size() == 1 && s->rules[0].first == SKED_RRULE_PROPERTY) {
        const skedrecurrencetype r = skedvalue_get_recur(s->rules[0].second->value);
        static const int64_t unit[] = {0, 1, 60, 3600, day_seconds, 7 * day_seconds};
        if (r.freq < SKED_SECONDLY_RECURRENCE || r.freq > SKED_WEEKLY_RECURRENCE || r.interval < 0 || r.count < 0)
            return;
        if (s->start.t.is_date && r.freq < SKED_DAILY_RECURRENCE) return;
        if (!list_empty(r.by_second) || !list_empty(r.by_minute) || !list_empty(r.by_hour) ||
            !list_empty(r.by_day) || !list_empty(r.by_month_day) || !list_empty(r.by_year_day) ||
            !list_empty(r.by_week_no) || !list_empty(r.by_month) || !list_empty(r.by_set_pos))
            return;
        s->step = unit[r.freq] * (r.interval > 0 ? r.interval : 1);
        s->count = r.count;
        if (r.until.year != 0) {
            skedtimetype u = r.until;
            int64_t uw = 0;
            if (u.is_utc && !u.is_date && s->start.t.is_utc == 0) {
                if (!sked::tz::time_to_seconds(u, &uw)) return;
                uw = s->start.frame.to_wall(uw);
            } else {
                if (!sked::tz::time_to_seconds(u, &uw)) return;
                if (u.is_date && !s->start.t.is_date) uw += day_seconds - 1;  // the whole day
            }
            s->until = uw;
        }
        s->plain = true;
    }
    if (s->plain) {
        std::sort(s->rdate_walls.begin(), s->rdate_walls.end());
        s->rdate_walls.erase(std::unique(s->rdate_walls.begin(), s->rdate_walls.end()), s->rdate_walls.end());
    }
}

struct Pending {
    int64_t start = 0, end = 0;
    Form form = Form::utc;
    skedcomponent source = nullptr;
};

bool is_cancelled(skedcomponent c) {
    const char *s = text_of(first_property(c, SKED_STATUS_PROPERTY));
    return s != nullptr && ascii_casecmp(s, "CANCELLED") == 0;
}

skedtimetype out_time(int64_t s, Form f) {
    if (f == Form::date) return sked::tz::seconds_to_date(s);
    return sked::tz::seconds_to_time(s, f == Form::utc);
}

// The recurrence set of a series, built for one stream.
skedrecur_set build_set(const Series &s, Status *st) {
    skedtimetype ds = s.start.t;
    skedrecur_set set = skedrecur_set_new(ds);
    if (set == nullptr) {
        *st = skederrno == SKED_NEWFAILED_ERROR ? Status::nomem : Status::bad;
        return nullptr;
    }
    auto fail = [&]() {
        *st = skederrno == SKED_NEWFAILED_ERROR ? Status::nomem : Status::bad;
        skedrecur_set_free(set);
        return nullptr;
    };
    for (const auto &[kind, p] : s.rules) {
        skedrecurrencetype rule = skedvalue_get_recur(p->value);
        if (rule.until.year != 0 && rule.until.is_utc && !rule.until.is_date && s.start.t.is_utc == 0) {
            // UNTIL is an instant: compare it in the wall time the set is expanded in.
            int64_t u = 0;
            if (sked::tz::time_to_seconds(rule.until, &u)) {
                rule.until = sked::tz::seconds_to_time(s.start.frame.to_wall(u), false);
                if (s.start.t.is_date) rule.until.is_date = 0;
            }
        }
        const int ok = kind == SKED_RRULE_PROPERTY ? skedrecur_set_add_rrule(set, rule)
                                                   : skedrecur_set_add_exrule(set, rule);
        // A rule the engine refuses (no FREQ, an entry out of range) defines no recurrence:
        // the component keeps DTSTART and its RDATEs, as an event without that rule would.
        if (!ok && skederrno == SKED_NEWFAILED_ERROR) return fail();
    }
    for (const skedtimetype &r : s.rdates)
        if (!skedrecur_set_add_rdate(set, r)) return fail();
    return set;
}

struct Stream {
    Series *series = nullptr;
    skedrecur_set set = nullptr;
    int64_t lo = INT64_MIN, hi = INT64_MAX;  // keys of the original instances it covers
    const Override *shift = nullptr;          // the THISANDFUTURE override it follows, or null
    Pending cur;                              // the instance the stream offers
    bool given = false;                       // cur has been set once
    Pending next;                             // the next instance of an existing wall time
    bool have_next = false;
    bool exhausted = false;                   // the set holds nothing more for this stream
    std::vector<Pending> displaced;           // instances of skipped wall times, by start
    std::size_t order = 0;
    sked::tz::OffsetCache start_cache, end_cache;  // for the zone of the series
    // The walk of a plain series.
    int64_t k = 0;            // index of the rule's next instance
    std::size_t rdate = 0;    // next RDATE
};

// The next wall time of a plain series' stream, or false at its end.
bool plain_next(const Series &s, Stream &st, int64_t *wall) {
    int64_t rule = INT64_MAX;
    if ((s.step != 0 || st.k == 0) && (s.count == 0 || st.k < s.count)) {
        const int64_t start = s.start.wall;
        if (st.k == 0 || st.k <= (horizon_wall - start) / s.step) {
            const int64_t w = start + st.k * s.step;
            if (st.k == 0 || w <= s.until) rule = w;
        }
    }
    const int64_t rd = st.rdate < s.rdate_walls.size() ? s.rdate_walls[st.rdate] : INT64_MAX;
    if (rule == INT64_MAX && rd == INT64_MAX) return false;
    if (rule <= rd) {
        ++st.k;
        if (rd == rule) ++st.rdate;
        *wall = rule;
    } else {
        ++st.rdate;
        *wall = rd;
    }
    return true;
}

// Moves a plain stream so that its next wall time is the first at or after `bound`.
void plain_skip(const Series &s, Stream &st, int64_t bound) {
    const int64_t start = s.start.wall;
    if (bound > start && s.step != 0) {
        const int64_t k = (bound - start + s.step - 1) / s.step;
        st.k = std::max(st.k, k);
    } else if (bound > start) {
        st.k = std::max<int64_t>(st.k, 1);
    }
    st.rdate = static_cast<std::size_t>(std::lower_bound(s.rdate_walls.begin(), s.rdate_walls.end(), bound) -
                                        s.rdate_walls.begin());
}

}  // namespace

struct HeapEntry {
    int64_t start;
    std::size_t stream;
};

struct skedinstances_impl {
    char id[5] = {'i', 'n', 's', 't', 0};
    skedinstances_impl(skedcomponent cal, skedtimezone fallback) : zones(cal, fallback) {}
    ~skedinstances_impl() {
        for (Stream &s : streams) skedrecur_set_free(s.set);
    }
    Zones zones;
    int64_t from = 0, until = 0;
    int skipped = 0;
    std::vector<std::unique_ptr<Series>> series;
    std::vector<std::unique_ptr<Override>> overrides;
    std::vector<Stream> streams;
    std::vector<Pending> own;  // the overrides' own instances in the window, sorted
    std::size_t own_pos = 0;
    // Min-heap of the streams by the start of the instance each offers.
    std::vector<HeapEntry> heap;
};

namespace {

bool overlaps(const skedinstances_impl *it, const Pending &p) {
    if (p.start >= it->until) return false;
    return p.end > it->from || (p.end == p.start && p.start >= it->from);
}

// The stream's next instance from the recurrence set, past the EXDATEs and the overridden
// instances, or false at the end of what the stream covers. `displaced` is true for a
// wall time that does not occur (in a gap when clocks go forward): RFC 5545 reads it with
// the offset before the gap, which puts it later than the instances that follow it.
bool pull(Stream &st, Pending *out, bool *displaced) {
    const Series &s = *st.series;
    skedtimetype w;
    for (;;) {
        int64_t wall = 0;
        if (s.plain) {
            if (!plain_next(s, st, &wall)) return false;
        } else {
            if (!skedrecur_set_next(st.set, &w)) return false;
            if (!sked::tz::time_to_seconds(w, &wall)) return false;
        }
        const int64_t key = s.start.frame.to_key(wall, st.start_cache);
        *displaced = s.start.frame.kind == FrameKind::zoned && s.start.frame.to_wall(key, st.start_cache) != wall;
        if (key < st.lo) continue;
        if (key >= st.hi) {
            if (*displaced) continue;
            return false;
        }
        if (std::binary_search(s.exdates.begin(), s.exdates.end(), key)) continue;
        if (!s.exdays.empty() && std::binary_search(s.exdays.begin(), s.exdays.end(), floor_div(wall, day_seconds)))
            continue;
        if (std::binary_search(s.replaced.begin(), s.replaced.end(), key)) continue;
        Pending &p = *out;
        p.form = form_of(s.start);
        if (st.shift == nullptr) {
            p.start = key;
            p.end = s.end.end_of(s.start.frame, wall, key, st.end_cache);
            p.source = s.master;
        } else {
            const Override &o = *st.shift;
            p.start = key + (o.start_key - o.rid);
            p.end = p.start + (o.end_key - o.start_key);
            p.source = o.comp;
        }
        return true;
    }
}

// Moves the stream to its next instance that overlaps the window, in start order; false
// when it has none. Instances of wall times that do not occur wait in `displaced` (at most
// one gap's worth) until the stream reaches their start; an instance at the start the
// stream gave last is given once.
bool advance(skedinstances_impl *it, Stream &st) {
    for (;;) {
        while (!st.have_next && !st.exhausted) {
            Pending p;
            bool displaced = false;
            if (!pull(st, &p, &displaced)) {
                st.exhausted = true;
            } else if (displaced) {
                auto at = std::upper_bound(st.displaced.begin(), st.displaced.end(), p,
                                           [](const Pending &a, const Pending &b) { return a.start < b.start; });
                st.displaced.insert(at, p);
            } else {
                st.next = p;
                st.have_next = true;
                if (p.start >= it->until) st.exhausted = true;  // later ones start later still
            }
        }
        Pending p;
        if (!st.displaced.empty() && (!st.have_next || st.displaced.front().start <= st.next.start)) {
            p = st.displaced.front();
            st.displaced.erase(st.displaced.begin());
        } else if (st.have_next) {
            p = st.next;
            st.have_next = false;
        } else {
            return false;
        }
        if (p.start >= it->until) return false;
        if (st.given && p.start == st.cur.start) continue;
        if (!overlaps(it, p)) continue;
        st.cur = p;
        st.given = true;
        return true;
    }
}

// Heap order: the earliest start on top, then the stream made first.
inline bool heap_less(const HeapEntry &a, const HeapEntry &b) {
    return a.start != b.start ? a.start > b.start : a.stream > b.stream;
}

// Restores the heap after its top entry changed (moved later): one walk down.
void sift_down_top(std::vector<HeapEntry> &h) {
    const std::size_t n = h.size();
    std::size_t i = 0;
    const HeapEntry e = h[0];
    for (;;) {
        std::size_t c = 2 * i + 1;
        if (c >= n) break;
        if (c + 1 < n && heap_less(h[c], h[c + 1])) ++c;
        if (!heap_less(e, h[c])) break;
        h[i] = h[c];
        i = c;
    }
    h[i] = e;
}

void add_stream(skedinstances_impl *it, Series *s, int64_t lo, int64_t hi, const Override *shift, Status *st) {
    Stream stream;
    stream.series = s;
    stream.lo = lo;
    stream.hi = hi;
    stream.shift = shift;
    stream.order = it->streams.size();
    if (!s->plain) {
        stream.set = build_set(*s, st);
        if (stream.set == nullptr) return;
    }
    // Skip what cannot reach the window: instances starting before from - longest - shift.
    const int64_t delta = shift != nullptr ? shift->start_key - shift->rid : 0;
    const int64_t len = shift != nullptr ? shift->end_key - shift->start_key + slack : s->end.longest();
    int64_t bound = it->from - delta - len;
    if (lo != INT64_MIN) bound = std::max(bound, lo - slack);
    if (bound > s->start.key()) {
        skedtimetype b = sked::tz::seconds_to_time(s->start.frame.to_wall(bound), s->start.t.is_utc != 0);
        if (s->start.t.is_date) b = sked::tz::seconds_to_date(s->start.frame.to_wall(bound));
        if (s->plain) {
            int64_t bw = 0;
            if (sked::tz::time_to_seconds(b, &bw)) plain_skip(*s, stream, bw);
        } else {
            skedrecur_set_skip_to(stream.set, b);
        }
    }
    it->streams.push_back(std::move(stream));
    Stream &placed = it->streams.back();
    if (advance(it, placed)) {
        it->heap.push_back({placed.cur.start, it->streams.size() - 1});
        std::push_heap(it->heap.begin(), it->heap.end(), heap_less);
    }
}

bool is_event_like(skedcomponent c) {
    return c->kind == SKED_VEVENT_COMPONENT || c->kind == SKED_VTODO_COMPONENT || c->kind == SKED_VJOURNAL_COMPONENT;
}

// The start of a component: DTSTART, or for a to-do without one its DUE.
skedproperty start_property(skedcomponent c) {
    skedproperty p = first_property(c, SKED_DTSTART_PROPERTY);
    if (p == nullptr && c->kind == SKED_VTODO_COMPONENT) p = first_property(c, SKED_DUE_PROPERTY);
    return p;
}

Status make_series(skedinstances_impl *it, skedcomponent c, Series *s) {
    s->master = c;
    Status st = resolve_property(it->zones, start_property(c), nullptr, &s->start);
    if (st != Status::ok) return st;
    st = end_rule_of(it->zones, c, s->start, &s->end);
    if (st != Status::ok) return st;
    for (skedproperty p = c->properties.head; p != nullptr; p = p->next) {
        if ((p->kind == SKED_RRULE_PROPERTY || p->kind == SKED_EXRULE_PROPERTY)) {
            if (p->value == nullptr || skedvalue_isa(p->value) != SKED_RECUR_VALUE) continue;  // no rule
            s->rules.emplace_back(static_cast<skedproperty_kind>(p->kind), p);
        } else if (p->kind == SKED_RDATE_PROPERTY || p->kind == SKED_EXDATE_PROPERTY) {
            Resolved r;
            st = resolve_property(it->zones, p, &s->start.frame, &r);
            if (st != Status::ok) return st;
            if (p->kind == SKED_EXDATE_PROPERTY) {
                if (r.t.is_date && !s->start.t.is_date)
                    s->exdays.push_back(floor_div(r.wall, day_seconds));
                else
                    s->exdates.push_back(r.key());
            } else {
                const int64_t wall = s->start.frame.to_wall(r.key());
                s->rdates.push_back(s->start.t.is_date ? sked::tz::seconds_to_date(r.t.is_date ? r.wall : wall)
                                                    : sked::tz::seconds_to_time(wall, s->start.t.is_utc != 0));
            }
        }
    }
    std::sort(s->exdates.begin(), s->exdates.end());
    std::sort(s->exdays.begin(), s->exdays.end());
    plan_plain(s);
    return Status::ok;
}

Status make_override(skedinstances_impl *it, skedcomponent c, const Series *master, Override *o) {
    o->comp = c;
    o->cancelled = is_cancelled(c);
    skedproperty ridp = first_property(c, SKED_RECURRENCEID_PROPERTY);
    o->range = is_thisandfuture(ridp);
    Resolved rid;
    Status st = resolve_property(it->zones, ridp, master != nullptr ? &master->start.frame : nullptr, &rid);
    if (st != Status::ok) return st;
    o->rid = rid.key();
    skedproperty sp = start_property(c);
    if (sp != nullptr) {
        st = resolve_property(it->zones, sp, master != nullptr ? &master->start.frame : nullptr, &o->start);
        if (st != Status::ok) return st;
    } else {
        o->start = rid;
    }
    st = end_rule_of(it->zones, c, o->start, &o->end);
    if (st != Status::ok) return st;
    o->start_key = o->start.key();
    o->end_key = o->end.end_of(o->start.frame, o->start.wall, o->start_key);
    o->has_own = !o->cancelled;
    return Status::ok;
}

void collect(skedcomponent root, std::vector<skedcomponent> *out) {
    if (is_event_like(root)) {
        out->push_back(root);
        return;
    }
    // Walk the containers below `root` without recursion: an explicit stack of children.
    std::vector<skedcomponent> stack;
    for (skedcomponent c = root->components; c != nullptr; c = c->next) stack.push_back(c);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        skedcomponent c = stack.back();
        stack.pop_back();
        if (is_event_like(c)) {
            out->push_back(c);
        } else if (c->kind != SKED_VTIMEZONE_COMPONENT && c->kind != SKED_VALARM_COMPONENT) {
            const std::size_t mark = stack.size();
            for (skedcomponent k = c->components; k != nullptr; k = k->next) stack.push_back(k);
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        }
    }
}

Status build(skedinstances_impl *it, skedcomponent component) {
    std::vector<skedcomponent> comps;
    collect(component, &comps);
    // A single component also takes the overrides among its siblings.
    if (is_event_like(component) && component->parent != nullptr)
        for (skedcomponent c = component->parent->components; c != nullptr; c = c->next)
            if (c != component && c->kind == component->kind && first_property(c, SKED_RECURRENCEID_PROPERTY))
                comps.push_back(c);
    // Masters by (kind, UID); the first master of a UID takes its overrides.
    std::unordered_map<std::string, Series *> by_uid;
    auto uid_key = [](skedcomponent c) -> std::string {
        const char *u = text_of(first_property(c, SKED_UID_PROPERTY));
        if (u == nullptr) return {};
        return std::string(1, static_cast<char>('0' + c->kind)) + u;
    };
    std::vector<skedcomponent> pending_overrides;
    for (skedcomponent c : comps) {
        if (first_property(c, SKED_RECURRENCEID_PROPERTY) != nullptr) {
            pending_overrides.push_back(c);
            continue;
        }
        auto s = std::make_unique<Series>();
        const Status st = make_series(it, c, s.get());
        if (st == Status::nomem) return st;
        if (st != Status::ok) {
            ++it->skipped;
            continue;
        }
        const std::string key = uid_key(c);
        if (!key.empty()) by_uid.emplace(key, s.get());
        it->series.push_back(std::move(s));
    }
    for (skedcomponent c : pending_overrides) {
        const std::string key = uid_key(c);
        auto m = key.empty() ? by_uid.end() : by_uid.find(key);
        Series *master = m != by_uid.end() ? m->second : nullptr;
        auto o = std::make_unique<Override>();
        const Status st = make_override(it, c, master, o.get());
        if (st == Status::nomem) return st;
        if (st != Status::ok) {
            ++it->skipped;
            continue;
        }
        if (master != nullptr) {
            master->replaced.push_back(o->rid);
            if (o->range) master->ranges.push_back(o.get());
        }
        if (o->has_own) {
            Pending p{o->start_key, o->end_key, form_of(o->start), c};
            if (overlaps(it, p)) it->own.push_back(p);
        }
        it->overrides.push_back(std::move(o));
    }
    std::stable_sort(it->own.begin(), it->own.end(), [](const Pending &a, const Pending &b) { return a.start < b.start; });
    std::size_t total = 0;
    for (const auto &sp : it->series) total += 1 + sp->ranges.size();
    it->streams.reserve(total);  // streams are referred to by index; no growth below
    it->heap.reserve(total);
    for (auto &sp : it->series) {
        Series *s = sp.get();
        std::sort(s->replaced.begin(), s->replaced.end());
        std::stable_sort(s->ranges.begin(), s->ranges.end(),
                         [](const Override *a, const Override *b) { return a->rid < b->rid; });
        Status st = Status::ok;
        const int64_t first_hi = s->ranges.empty() ? INT64_MAX : s->ranges.front()->rid;
        add_stream(it, s, INT64_MIN, first_hi, nullptr, &st);
        for (std::size_t i = 0; st == Status::ok && i < s->ranges.size(); ++i) {
            const Override *r = s->ranges[i];
            if (r->cancelled) continue;  // removes the instances it covers
            const int64_t hi = i + 1 < s->ranges.size() ? s->ranges[i + 1]->rid : INT64_MAX;
            if (hi == r->rid) continue;
            add_stream(it, s, r->rid, hi, r, &st);
        }
        if (st == Status::nomem) return st;
        if (st != Status::ok) ++it->skipped;
    }
    return Status::ok;
}

skedtimetype null_time() {
    skedtimetype t;
    std::memset(&t, 0, sizeof t);
    return t;
}

skedtimetype get_utc(skedproperty prop, skedtimezone fallback) {
    SKED_CHECK_ARG(prop!=0);
    try {
        Zones zones(prop->parent != nullptr ? calendar_of(prop->parent) : nullptr, fallback);
        Resolved r;
        if (resolve_property(zones, prop, nullptr, &r) != Status::ok) {
            skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
            return null_time();
        }
        if (!r.frame.resolved()) return r.t;
        if (r.frame.kind == FrameKind::utc && r.t.is_date == 0) return r.t;
        return sked::tz::seconds_to_time(r.key(), true);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return null_time();
    }
}

}  // namespace

extern "C" {

skedtimetype skedproperty_get_utc(skedproperty prop) { return get_utc(prop, nullptr); }

skedtimetype skedproperty_get_utc_with_default(skedproperty prop, skedtimezone default_zone) {
    return get_utc(prop, default_zone);
}

skedinstances skedcomponent_instances_new_with_default(skedcomponent component, skedtimetype from_utc,
                                                       skedtimetype until_utc, skedtimezone floating_zone) {
    SKED_CHECK_ARG(component!=0);
    int64_t from = 0, until = 0;
    if (!sked::tz::time_to_seconds(from_utc, &from) || !sked::tz::time_to_seconds(until_utc, &until)) {
        skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
        return nullptr;
    }
    skedinstances it = nullptr;
    try {
        it = new skedinstances_impl(calendar_of(component), floating_zone);
        it->from = from;
        it->until = until;
        if (build(it, component) == Status::ok) return it;
    } catch (const std::bad_alloc &) {
    }
    delete it;
    errno = ENOMEM;
    skederror_set_errno(SKED_NEWFAILED_ERROR);
    return nullptr;
}

skedinstances skedcomponent_instances_new(skedcomponent component, skedtimetype from_utc, skedtimetype until_utc) {
    return skedcomponent_instances_new_with_default(component, from_utc, until_utc, nullptr);
}

int skedinstances_next(skedinstances it, skedtimetype *start_utc, skedtimetype *end_utc, skedcomponent *source) {
    SKED_CHECK_ARG(it!=0);
    const bool have_stream = !it->heap.empty();
    const bool have_own = it->own_pos < it->own.size();
    if (!have_stream && !have_own) return 0;
    Pending p;
    if (have_stream && (!have_own || it->heap.front().start <= it->own[it->own_pos].start)) {
        Stream &st = it->streams[it->heap.front().stream];
        p = st.cur;
        if (advance(it, st)) {
            it->heap.front().start = st.cur.start;
        } else {
            it->heap.front() = it->heap.back();
            it->heap.pop_back();
        }
        if (!it->heap.empty()) sift_down_top(it->heap);
    } else {
        p = it->own[it->own_pos++];
    }
    if (start_utc != nullptr) *start_utc = out_time(p.start, p.form);
    if (end_utc != nullptr) {
        // Most instances end on the day they start: the date fields need no second reckoning.
        const int64_t d = floor_div(p.start, day_seconds);
        if (start_utc != nullptr && p.form != Form::date && floor_div(p.end, day_seconds) == d) {
            const int64_t rem = p.end - d * day_seconds;
            *end_utc = *start_utc;
            end_utc->hour = static_cast<int>(rem / 3600);
            end_utc->minute = static_cast<int>(rem / 60 % 60);
            end_utc->second = static_cast<int>(rem % 60);
        } else {
            *end_utc = out_time(p.end, p.form);
        }
    }
    if (source != nullptr) *source = p.source;
    return 1;
}

int skedinstances_get_skipped(skedinstances it) {
    SKED_CHECK_ARG(it!=0);
    return it->skipped;
}

void skedinstances_free(skedinstances it) { delete it; }

}  // extern "C"
