// Time zones: the zone record (a table of UTC transitions and, for zones from the system
// database, the POSIX TZ rule that continues it), the TZif reader, the Windows name table,
// VTIMEZONE onsets, and the conversions between wall-clock time and UTC.
//
// Every zone is the same shape whatever its source: `at` holds the UTC instants (seconds since
// 1970) at which the offset changes, increasing, and `off` the offset from each one on.
// `before` is the offset before the first. A TZif zone may carry `rule`, which gives the
// offset after its last transition, year by year, without materialising those years.
//
// The system database is read by a reader of our own rather than through a date library: a
// TZif file is a flat table of counts and arrays that takes a page to read safely, and the
// only other thing needed is the POSIX rule of its footer, so no dependency is worth its
// weight here. Errors are reported, never guessed around: a file that is cut short, has
// counts that do not fit its size, transitions out of order or type indexes out of range is
// refused as a whole.
#include "skedtimezone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "skedcomponent.h"
#include "skedcomponent_internal.h"
#include "skedenums.h"
#include "skederror.h"
#include "skedinternal.h"
#include "skedproperty.h"
#include "skedproperty_internal.h"
#include "skedrecur.h"
#include "skedtimezone_internal.h"
#include "skedvalue.h"

namespace {

// A date of a POSIX TZ rule: Jn (day 1..365, February 29 never counted), n (day 0..365,
// February 29 counted) or Mm.w.d (weekday d, 0 Sunday, of week w, 5 the last, of month m),
// at `time` seconds after local midnight (may be negative or beyond a day, as version 3 of
// the format allows).
struct PosixDate {
    char kind = 'M';  // 'J', 'N' or 'M'
    int month = 0, week = 0, wday = 0, day = 0;
    std::int32_t time = 7200;
};

struct PosixRule {
    std::int32_t std_off = 0;  // seconds east of UTC
    std::int32_t dst_off = 0;
    bool has_dst = false;      // with a daylight part that differs from standard time
    PosixDate start, end;      // daylight time begins at start, ends at end (local times)
};

// Offsets of a day or more are refused everywhere; TZif allows up to 26 hours.
[[maybe_unused]] constexpr std::int32_t max_vtimezone_offset = 86399;
constexpr std::int32_t max_tzif_offset = 26 * 3600;
// Every offset a zone holds lies within this, so a wall-clock time and its UTC instant are
// never further apart.
constexpr std::int64_t max_offset = 26 * 3600;

}  // namespace

struct skedtimezone_impl {
    char id[5] = {'z', 'o', 'n', 'e', 0};
    std::string tzid;
    std::vector<std::int64_t> at;
    std::vector<std::int32_t> off;
    std::int32_t before = 0;
    bool has_rule = false;
    PosixRule rule;
};

namespace sked::tz {

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace sked::tz

namespace {

using sked::tz::days_from_civil;

struct Civil {
    std::int64_t y;
    unsigned m, d;
};

Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
    static const unsigned char dim[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29u : dim[m - 1];
}

// 0 Sunday .. 6 Saturday; 1970-01-01 was a Thursday.
unsigned weekday_of(std::int64_t days) { return static_cast<unsigned>(((days % 7) + 11) % 7); }

std::int64_t year_of(std::int64_t utc) { return civil_from_days(floor_div(utc, 86400)).y; }

// ---- POSIX TZ rule ----------------------------------------------------------------------

// Local second count at which `d` falls in year `y`.
std::int64_t rule_local(const PosixDate &d, std::int64_t y) {
    std::int64_t days = days_from_civil(y, 1, 1);
    if (d.kind == 'J') {
        days += d.day - 1 + (is_leap(y) && d.day >= 60 ? 1 : 0);
    } else if (d.kind == 'N') {
        days += d.day;
    } else {
        const std::int64_t first = days_from_civil(y, static_cast<unsigned>(d.month), 1);
        int day = (d.wday - static_cast<int>(weekday_of(first)) + 7) % 7 + (d.week - 1) * 7;
        const int dim = static_cast<int>(days_in_month(y, static_cast<unsigned>(d.month)));
        while (day >= dim) day -= 7;
        days = first + day;
    }
    return days * 86400 + d.time;
}

struct Change {
    std::int64_t t;
    std::int32_t off;
};

// The two changes of year `y`, in time order; at equal instants the end of daylight time of
// one year comes before the start of the next, so a rule for daylight time all year round
// ("0/0,J365/25") stays on daylight time.
void rule_year(const PosixRule &r, std::int64_t y, Change out[2]) {
    const Change s{rule_local(r.start, y) - r.std_off, r.dst_off};
    const Change e{rule_local(r.end, y) - r.dst_off, r.std_off};
    if (e.t < s.t || (e.t == s.t)) {
        out[0] = e;
        out[1] = s;
    } else {
        out[0] = s;
        out[1] = e;
    }
}

std::int32_t rule_offset(const PosixRule &r, std::int64_t utc) {
    if (!r.has_dst) return r.std_off;
    const std::int64_t y = year_of(utc);
    std::int32_t result = r.std_off;
    for (std::int64_t yy = y - 1; yy <= y + 1; ++yy) {
        Change c[2];
        rule_year(r, yy, c);
        for (const Change &ch : c)
            if (ch.t <= utc) result = ch.off;
    }
    return result;
}

// Reads [+-]hh[:mm[:ss]] with hh up to `max_hours`.
bool parse_hms(const char *&p, const char *e, int max_hours, bool allow_sign, std::int32_t *out) {
    int sign = 1;
    if (p < e && (*p == '+' || *p == '-')) {
        if (!allow_sign) return false;
        sign = *p == '-' ? -1 : 1;
        ++p;
    }
    auto num = [&](int maxdigits, int *v) {
        int n = 0, digits = 0;
        while (p < e && *p >= '0' && *p <= '9' && digits < maxdigits) {
            n = n * 10 + (*p - '0');
            ++p;
            ++digits;
        }
        *v = n;
        return digits > 0;
    };
    int h = 0, m = 0, s = 0;
    if (!num(3, &h) || h > max_hours) return false;
    if (p < e && *p == ':') {
        ++p;
        if (!num(2, &m) || m > 59) return false;
        if (p < e && *p == ':') {
            ++p;
            if (!num(2, &s) || s > 59) return false;
        }
    }
    *out = sign * (h * 3600 + m * 60 + s);
    return true;
}

bool parse_name(const char *&p, const char *e) {
    const char *start = p;
    if (p < e && *p == '<') {
        ++p;
        start = p;
        while (p < e && *p != '>') {
            if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-')) return false;
            ++p;
        }
        if (p == e || p - start < 3) return false;
        ++p;
        return true;
    }
    while (p < e && std::isalpha(static_cast<unsigned char>(*p))) ++p;
    return p - start >= 3;
}

bool parse_rule_date(const char *&p, const char *e, PosixDate *d) {
    auto num = [&](int *v) {
        int n = 0, digits = 0;
        while (p < e && *p >= '0' && *p <= '9' && digits < 3) {
            n = n * 10 + (*p - '0');
            ++p;
            ++digits;
        }
        *v = n;
        return digits > 0;
    };
    if (p < e && *p == 'J') {
        ++p;
        d->kind = 'J';
        if (!num(&d->day) || d->day < 1 || d->day > 365) return false;
    } else if (p < e && *p == 'M') {
        ++p;
        d->kind = 'M';
        if (!num(&d->month) || d->month < 1 || d->month > 12) return false;
        if (p == e || *p++ != '.') return false;
        if (!num(&d->week) || d->week < 1 || d->week > 5) return false;
        if (p == e || *p++ != '.') return false;
        if (!num(&d->wday) || d->wday > 6) return false;
    } else {
        d->kind = 'N';
        if (!num(&d->day) || d->day > 365) return false;
    }
    d->time = 7200;
    if (p < e && *p == '/') {
        ++p;
        if (!parse_hms(p, e, 167, true, &d->time)) return false;
    }
    return true;
}

// A POSIX TZ string as TZif footers carry it: "CET-1CEST,M3.5.0,M10.5.0/3", "<+0330>-3:30".
bool parse_posix(const char *p, const char *e, PosixRule *r) {
    std::int32_t v = 0;
    if (!parse_name(p, e) || !parse_hms(p, e, 24, true, &v)) return false;
    r->std_off = -v;
    r->dst_off = r->std_off;
    r->has_dst = false;
    if (p == e) return true;
    if (!parse_name(p, e)) return false;
    r->dst_off = r->std_off + 3600;
    if (p < e && *p != ',') {
        if (!parse_hms(p, e, 24, true, &v)) return false;
        r->dst_off = -v;
    }
    if (p == e) {
        // No dates: the POSIX default, the United States rule since 2007.
        r->start = PosixDate{'M', 3, 2, 0, 0, 7200};
        r->end = PosixDate{'M', 11, 1, 0, 0, 7200};
    } else {
        if (*p++ != ',' || !parse_rule_date(p, e, &r->start)) return false;
        if (p == e || *p++ != ',' || !parse_rule_date(p, e, &r->end)) return false;
        if (p != e) return false;
    }
    r->has_dst = r->dst_off != r->std_off;
    return true;
}

// ---- TZif reader ------------------------------------------------------------------------

struct TzifHeader {
    char version;
    std::uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

std::uint32_t be32(const unsigned char *p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::int64_t be64(const unsigned char *p) {
    const std::uint64_t v = (std::uint64_t{be32(p)} << 32) | be32(p + 4);
    return static_cast<std::int64_t>(v);
}

constexpr std::size_t header_size = 44;

bool read_header(const unsigned char *p, std::size_t avail, TzifHeader *h) {
    if (avail < header_size || std::memcmp(p, "TZif", 4) != 0) return false;
    h->version = static_cast<char>(p[4]);
    if (h->version != 0 && h->version != '2' && h->version != '3' && h->version != '4') return false;
    h->isutcnt = be32(p + 20);
    h->isstdcnt = be32(p + 24);
    h->leapcnt = be32(p + 28);
    h->timecnt = be32(p + 32);
    h->typecnt = be32(p + 36);
    h->charcnt = be32(p + 40);
    // Bounds that keep every size below in range; real files are far smaller.
    if (h->typecnt == 0 || h->typecnt > 256 || h->timecnt > (1u << 20) || h->leapcnt > (1u << 16) ||
        h->charcnt > (1u << 16))
        return false;
    if ((h->isutcnt != 0 && h->isutcnt != h->typecnt) || (h->isstdcnt != 0 && h->isstdcnt != h->typecnt))
        return false;
    return true;
}

std::size_t block_size(const TzifHeader &h, std::size_t time_size) {
    return std::size_t{h.timecnt} * (time_size + 1) + std::size_t{h.typecnt} * 6 + h.charcnt +
           std::size_t{h.leapcnt} * (time_size + 4) + h.isstdcnt + h.isutcnt;
}

// Fills the transitions and the offset before them from the data block at `p`.
bool read_block(const unsigned char *p, const TzifHeader &h, std::size_t time_size, skedtimezone_impl *z) {
    const unsigned char *times = p;
    const unsigned char *idx = times + std::size_t{h.timecnt} * time_size;
    const unsigned char *types = idx + h.timecnt;
    std::vector<std::int32_t> utoff(h.typecnt);
    std::vector<unsigned char> isdst(h.typecnt);
    for (std::uint32_t i = 0; i < h.typecnt; ++i) {
        const unsigned char *t = types + std::size_t{i} * 6;
        const auto o = static_cast<std::int32_t>(be32(t));
        if (o < -max_tzif_offset || o > max_tzif_offset || t[4] > 1 || t[5] >= h.charcnt) return false;
        utoff[i] = o;
        isdst[i] = t[4];
    }
    z->at.resize(h.timecnt);
    z->off.resize(h.timecnt);
    for (std::uint32_t i = 0; i < h.timecnt; ++i) {
        const std::int64_t t = time_size == 8 ? be64(times + std::size_t{i} * 8)
                                              : static_cast<std::int32_t>(be32(times + std::size_t{i} * 4));
        if (t < -(std::int64_t{1} << 60) || t > (std::int64_t{1} << 60)) return false;
        if (i > 0 && t <= z->at[i - 1]) return false;
        if (idx[i] >= h.typecnt) return false;
        z->at[i] = t;
        z->off[i] = utoff[idx[i]];
    }
    // Before the first transition: the first standard-time type, else type 0.
    z->before = utoff[0];
    for (std::uint32_t i = 0; i < h.typecnt; ++i)
        if (isdst[i] == 0) {
            z->before = utoff[i];
            break;
        }
    if (h.timecnt == 0) z->before = utoff[0];
    return true;
}

bool parse_tzif(const unsigned char *data, std::size_t size, skedtimezone_impl *z) {
    TzifHeader h1;
    if (!read_header(data, size, &h1)) return false;
    const std::size_t b1 = block_size(h1, 4);
    if (size - header_size < b1) return false;
    if (h1.version == 0) return read_block(data + header_size, h1, 4, z);
    const unsigned char *p = data + header_size + b1;
    std::size_t avail = size - header_size - b1;
    TzifHeader h2;
    if (!read_header(p, avail, &h2)) return false;
    const std::size_t b2 = block_size(h2, 8);
    if (avail - header_size < b2) return false;
    if (!read_block(p + header_size, h2, 8, z)) return false;
    // The footer: a newline, the POSIX TZ string (possibly empty), a newline.
    const char *f = reinterpret_cast<const char *>(p + header_size + b2);
    const char *end = reinterpret_cast<const char *>(data + size);
    if (f == end || *f != '\n') return false;
    ++f;
    const char *nl = static_cast<const char *>(std::memchr(f, '\n', static_cast<std::size_t>(end - f)));
    if (nl == nullptr) return false;
    if (nl != f) {
        if (!parse_posix(f, nl, &z->rule)) return false;
        z->has_rule = true;
        if (h2.timecnt == 0) z->before = z->rule.std_off;
    }
    return true;
}

// A name that may be joined to the zone directory: a relative path of letters, digits and
// "_+-./", with no empty, "." or ".." segment and no leading "/".
bool safe_zone_name(const char *name) {
    const std::size_t n = std::strlen(name);
    if (n == 0 || n > 255) return false;
    std::size_t seg = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        const char c = name[i];
        if (c == '/' || c == 0) {
            const char *s = name + i - seg;
            if (seg == 0 || (seg == 1 && s[0] == '.') || (seg == 2 && s[0] == '.' && s[1] == '.')) return false;
            seg = 0;
            continue;
        }
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+' || c == '-' || c == '.'))
            return false;
        ++seg;
    }
    return true;
}

const char *zone_dir() {
    const char *d = std::getenv("TZDIR");
    return d != nullptr && *d != 0 ? d : "/usr/share/zoneinfo";
}

enum class Load { ok, absent, bad };

// Reads the zone file `name` below the zone directory. The file's real path (after every
// symbolic link) must lie inside the directory's real path, so no link leads outside it.
Load load_zone_file(const char *name, skedtimezone_impl *z) {
    if (!safe_zone_name(name)) return Load::absent;
    const char *dir = zone_dir();
    const std::string path = std::string(dir) + "/" + name;
    char *real_dir = realpath(dir, nullptr);
    char *real_file = realpath(path.c_str(), nullptr);
    bool inside = false;
    std::string file;
    if (real_dir != nullptr && real_file != nullptr) {
        const std::size_t dn = std::strlen(real_dir);
        inside = std::strncmp(real_file, real_dir, dn) == 0 && (real_file[dn] == '/' || dn == 1);
        file = real_file;
    }
    std::free(real_dir);
    std::free(real_file);
    if (!inside) return Load::absent;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return Load::absent;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return Load::absent;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > (1 << 20)) {
        close(fd);
        return S_ISDIR(st.st_mode) ? Load::absent : Load::bad;
    }
    std::vector<unsigned char> data(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t r = read(fd, data.data() + got, data.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    close(fd);
    if (got != data.size()) return Load::bad;
    return parse_tzif(data.data(), data.size(), z) ? Load::ok : Load::bad;
}

// ---- Windows names ----------------------------------------------------------------------

struct WindowsZone {
    const char *windows;
    const char *iana;
};

const WindowsZone windows_zones[] = {
#define SKED_WINDOWS_ZONE(w, i) {w, i},
#include "skedtimezone_windows.def"
#undef SKED_WINDOWS_ZONE
};

int ascii_casecmp(const char *a, const char *b) {
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// ---- Walking the transitions ------------------------------------------------------------

// The offset changes of a zone after a given instant, in order, each one a real change (an
// entry that keeps the offset is passed over; of several at one instant the last counts).
class Changes {
  public:
    Changes(const skedtimezone_impl *z, std::int64_t from) : z_(z) {
        cur_ = sked::tz::offset_at(z, from);
        i_ = static_cast<std::size_t>(std::upper_bound(z->at.begin(), z->at.end(), from) - z->at.begin());
        const std::int64_t last = z->at.empty() ? from : std::max(from, z->at.back());
        rule_from_ = last;
        year_ = year_of(last) - 1;
    }

    // The next change at or before `limit`; false when there is none up to `limit`.
    bool next(std::int64_t limit, Change *out) {
        Change c;
        while (peek(limit, &c)) {
            advance();
            Change d;
            while (peek(limit, &d) && d.t == c.t) {  // several at one instant: the last counts
                c = d;
                advance();
            }
            if (c.off != cur_) {
                cur_ = c.off;
                *out = c;
                return true;
            }
        }
        return false;
    }

    std::int32_t current() const { return cur_; }

  private:
    bool peek(std::int64_t limit, Change *out) {
        if (i_ < z_->at.size()) {
            if (z_->at[i_] > limit) return false;
            *out = {z_->at[i_], z_->off[i_]};
            return true;
        }
        if (!z_->has_rule || !z_->rule.has_dst) return false;
        for (;;) {
            while (k_ < n_) {
                if (buf_[k_].t <= rule_from_) {
                    ++k_;
                    continue;
                }
                if (buf_[k_].t > limit) return false;
                *out = buf_[k_];
                return true;
            }
            // The rule's changes of one year all lie within a few days of it, so a year
            // whose start is past the limit holds none at or before it.
            if (days_from_civil(year_, 1, 1) * 86400 - 8 * 86400 > limit) return false;
            rule_year(z_->rule, year_, buf_);
            ++year_;
            n_ = 2;
            k_ = 0;
        }
    }

    void advance() {
        if (i_ < z_->at.size())
            ++i_;
        else
            ++k_;
    }

    const skedtimezone_impl *z_;
    std::int32_t cur_ = 0;
    std::size_t i_ = 0;
    std::int64_t rule_from_ = 0;
    std::int64_t year_ = 0;
    Change buf_[2] = {};
    int n_ = 0, k_ = 0;
};

skedtimetype null_time() {
    skedtimetype t;
    std::memset(&t, 0, sizeof t);
    return t;
}

skedtimezone new_zone() {
    try {
        return new skedtimezone_impl;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// ---- VTIMEZONE ---------------------------------------------------------------------------

// Rules are expanded through this instant (the end of 2200, wall-clock).
const std::int64_t vtimezone_horizon = days_from_civil(2201, 1, 1) * 86400 - 1;
constexpr std::size_t max_onsets = 10000;

struct Onset {
    std::int64_t t;      // UTC
    std::int32_t from;   // offset before
    std::int32_t to;     // offset after
};

skedproperty first_property(skedcomponent c, skedproperty_kind kind) {
    for (skedproperty p = c->properties.head; p != nullptr; p = p->next)
        if (p->kind == kind) return p;
    return nullptr;
}

// An offset property's value in seconds; false when it is absent or out of range.
bool offset_of(skedcomponent c, skedproperty_kind kind, std::int32_t *out) {
    skedproperty p = first_property(c, kind);
    if (p == nullptr || p->value == nullptr || skedvalue_isa(p->value) != SKED_UTCOFFSET_VALUE) return false;
    const int v = skedvalue_get_utcoffset(p->value);
    if (v < -max_vtimezone_offset || v > max_vtimezone_offset) return false;
    *out = v;
    return true;
}

// The date-time a DTSTART or RDATE value holds (a period gives its start); false for a DATE
// or any other kind of value.
bool datetime_of(skedproperty p, skedtimetype *out) {
    if (p->value == nullptr) return false;
    switch (skedvalue_isa(p->value)) {
    case SKED_DATETIME_VALUE:
    case SKED_DATETIMEDATE_VALUE:
        *out = skedvalue_get_datetime(p->value);
        break;
    case SKED_DATETIMEPERIOD_VALUE:
    case SKED_PERIOD_VALUE:
        *out = skedvalue_get_period(p->value).start;
        break;
    default:
        return false;
    }
    return out->is_date == 0;
}

enum class Built { ok, bad, nomem };

// The onsets of one STANDARD or DAYLIGHT observance, appended to `out`.
Built observance_onsets(skedcomponent obs, std::vector<Onset> *out) {
    std::int32_t from = 0, to = 0;
    skedproperty dtstart = first_property(obs, SKED_DTSTART_PROPERTY);
    skedtimetype start;
    std::int64_t start_local = 0;
    if (dtstart == nullptr || !datetime_of(dtstart, &start) || !offset_of(obs, SKED_TZOFFSETFROM_PROPERTY, &from) ||
        !offset_of(obs, SKED_TZOFFSETTO_PROPERTY, &to))
        return Built::bad;
    // DTSTART is wall-clock time before the onset, whatever flag it was written with.
    start.is_utc = 0;
    if (!sked::tz::time_to_seconds(start, &start_local)) return Built::bad;
    out->push_back({start_local - from, from, to});
    std::size_t count = 1;
    for (skedproperty p = obs->properties.head; p != nullptr; p = p->next) {
        if (p->kind == SKED_RDATE_PROPERTY) {
            skedtimetype d;
            std::int64_t s = 0;
            if (!datetime_of(p, &d) || !sked::tz::time_to_seconds(d, &s)) return Built::bad;
            out->push_back({d.is_utc ? s : s - from, from, to});
            if (++count > max_onsets) return Built::bad;
        } else if (p->kind == SKED_RRULE_PROPERTY && p->value != nullptr &&
                   skedvalue_isa(p->value) == SKED_RECUR_VALUE) {
            skedrecurrencetype rule = skedvalue_get_recur(p->value);
            // An UNTIL in UTC is an instant: the rule's last onset is the one at or before it,
            // so compare it in the wall-clock time the onsets are expanded in.
            if (rule.until.year != 0 && rule.until.is_utc && !rule.until.is_date) {
                std::int64_t u = 0;
                if (!sked::tz::time_to_seconds(rule.until, &u)) return Built::bad;
                rule.until = sked::tz::seconds_to_time(u + from, false);
            }
            skedrecur_iterator it = skedrecur_iterator_new(rule, start);
            if (it == nullptr) return skederrno == SKED_NEWFAILED_ERROR ? Built::nomem : Built::bad;
            skedtimetype next;
            Built r = Built::ok;
            while (skedrecur_iterator_next(it, &next)) {
                std::int64_t s = 0;
                if (!sked::tz::time_to_seconds(next, &s) || s > vtimezone_horizon) break;
                if (++count > max_onsets) {
                    r = Built::bad;
                    break;
                }
                out->push_back({s - from, from, to});
            }
            skedrecur_iterator_free(it);
            if (r != Built::ok) return r;
        }
    }
    return Built::ok;
}

Built build_vtimezone(skedcomponent vtz, skedtimezone_impl *z) {
    if (skedcomponent_isa(vtz) != SKED_VTIMEZONE_COMPONENT) return Built::bad;
    if (skedproperty p = first_property(vtz, SKED_TZID_PROPERTY))
        if (p->value != nullptr && skedvalue_isa(p->value) == SKED_TEXT_VALUE)
            if (const char *t = skedvalue_get_text(p->value)) z->tzid = t;
    std::vector<Onset> onsets;
    int observances = 0;
    for (skedcomponent c = vtz->components; c != nullptr; c = c->next) {
        const skedcomponent_kind k = skedcomponent_isa(c);
        if (k != SKED_XSTANDARD_COMPONENT && k != SKED_XDAYLIGHT_COMPONENT) continue;
        ++observances;
        const Built r = observance_onsets(c, &onsets);
        if (r != Built::ok) return r;
        if (onsets.size() > max_onsets) return Built::bad;
    }
    if (observances == 0) return Built::bad;
    std::stable_sort(onsets.begin(), onsets.end(), [](const Onset &a, const Onset &b) { return a.t < b.t; });
    z->before = onsets.front().from;
    z->at.reserve(onsets.size());
    z->off.reserve(onsets.size());
    for (const Onset &o : onsets) {
        if (!z->at.empty() && z->at.back() == o.t) {
            z->off.back() = o.to;  // two onsets at one instant: the later listed counts
            continue;
        }
        z->at.push_back(o.t);
        z->off.push_back(o.to);
    }
    return Built::ok;
}

}  // namespace

namespace sked::tz {

bool time_to_seconds(const skedtimetype &t, std::int64_t *out) {
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1) return false;
    if (static_cast<unsigned>(t.day) > days_in_month(t.year, static_cast<unsigned>(t.month))) return false;
    std::int64_t s = days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400;
    if (t.is_date == 0) {
        if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60)
            return false;
        s += t.hour * 3600 + t.minute * 60 + t.second;
    }
    *out = s;
    return true;
}

skedtimetype seconds_to_time(std::int64_t s, bool utc) {
    const std::int64_t days = floor_div(s, 86400);
    const std::int64_t rem = s - days * 86400;
    const Civil c = civil_from_days(days);
    skedtimetype t;
    t.year = static_cast<int>(c.y);
    t.month = static_cast<int>(c.m);
    t.day = static_cast<int>(c.d);
    t.hour = static_cast<int>(rem / 3600);
    t.minute = static_cast<int>(rem / 60 % 60);
    t.second = static_cast<int>(rem % 60);
    t.is_utc = utc ? 1 : 0;
    t.is_date = 0;
    return t;
}

skedtimetype seconds_to_date(std::int64_t s) {
    skedtimetype t = seconds_to_time(s, false);
    t.hour = t.minute = t.second = 0;
    t.is_date = 1;
    return t;
}

std::int32_t offset_at(const skedtimezone_impl *z, std::int64_t utc) {
    const std::size_t n = z->at.size();
    if (n == 0) return z->has_rule ? rule_offset(z->rule, utc) : z->before;
    if (utc < z->at[0]) return z->before;
    if (utc > z->at[n - 1] && z->has_rule) return rule_offset(z->rule, utc);
    const auto i = std::upper_bound(z->at.begin(), z->at.end(), utc) - z->at.begin() - 1;
    return z->off[static_cast<std::size_t>(i)];
}

std::int32_t offset_until(const skedtimezone_impl *z, std::int64_t utc, std::int64_t *until) {
    constexpr std::int64_t year = 366 * 86400;
    Changes ch(z, utc);
    const std::int32_t now = ch.current();
    Change c;
    *until = ch.next(utc + year, &c) ? c.t : utc + year;
    return now;
}

std::int64_t OffsetCache::to_utc(const skedtimezone_impl *zone, std::int64_t local) {
    // Inside the stretch by more than twice the largest offset, no other stretch's wall-clock
    // span can hold `local`, so it is neither repeated nor skipped.
    const std::int64_t u = local - off;
    if (u >= from + 2 * max_offset && u < until - 2 * max_offset) return u;
    const std::int64_t r = local_to_utc(zone, local);
    off = offset_until(zone, r, &until);
    from = r;
    return r;
}

std::int64_t OffsetCache::to_local(const skedtimezone_impl *zone, std::int64_t utc) {
    if (utc < from || utc >= until) {
        off = offset_until(zone, utc, &until);
        from = utc;
    }
    return utc + off;
}

std::int64_t local_to_utc(const skedtimezone_impl *z, std::int64_t local) {
    // Walk the periods of constant offset that could hold `local`: every one that overlaps
    // [local - max_offset, local + max_offset] in UTC. The earliest whose wall-clock span
    // holds `local` gives the first occurrence; when none does, `local` falls in a gap and
    // the latest period that ended (in wall-clock time) before it gives the offset.
    const std::int64_t lo = local - max_offset;
    const std::int64_t hi = local + max_offset;
    Changes ch(z, lo);
    std::int64_t start = lo;
    std::int32_t o = ch.current();
    bool have_before = false;
    std::int32_t before = o;
    for (;;) {
        Change c;
        const bool more = ch.next(hi, &c);
        const std::int64_t u = local - o;
        if (u >= start && (!more || u < c.t)) return u;
        if (!more) break;
        if (c.t + o <= local) {
            have_before = true;
            before = o;
        }
        start = c.t;
        o = c.off;
    }
    return local - (have_before ? before : o);
}

}  // namespace sked::tz

skedtimezone skedtimezone_new_builtin(const char *tzid) {
    SKED_CHECK_ARG(tzid!=0);
    skedtimezone z = new_zone();
    if (z == nullptr) {
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return nullptr;
    }
    try {
        z->tzid = tzid;
        Load r = load_zone_file(tzid, z);
        if (r == Load::absent) {
            if (const char *iana = skedtimezone_windows_to_iana(tzid)) {
                *z = skedtimezone_impl{};
                z->tzid = tzid;
                r = load_zone_file(iana, z);
            }
        }
        if (r == Load::ok) return z;
    } catch (const std::bad_alloc &) {
        delete z;
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return nullptr;
    }
    delete z;
    skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
    return nullptr;
}

skedtimezone skedtimezone_new_from_component(skedcomponent vtimezone) {
    SKED_CHECK_ARG(vtimezone!=0);
    skedtimezone z = new_zone();
    Built r = Built::nomem;
    if (z != nullptr) {
        try {
            r = build_vtimezone(vtimezone, z);
        } catch (const std::bad_alloc &) {
            r = Built::nomem;
        }
    }
    if (r == Built::ok) return z;
    delete z;
    if (r == Built::nomem) errno = ENOMEM;
    skederror_set_errno(r == Built::nomem ? SKED_NEWFAILED_ERROR : SKED_MALFORMEDDATA_ERROR);
    return nullptr;
}

const char *skedtimezone_windows_to_iana(const char *name) {
    SKED_CHECK_ARG(name!=0);
    const WindowsZone *b = std::begin(windows_zones);
    const WindowsZone *e = std::end(windows_zones);
    const WindowsZone *it =
        std::lower_bound(b, e, name, [](const WindowsZone &w, const char *n) { return ascii_casecmp(w.windows, n) < 0; });
    if (it != e && ascii_casecmp(it->windows, name) == 0) return it->iana;
    return nullptr;
}

const char *skedtimezone_get_tzid(skedtimezone zone) {
    SKED_CHECK_ARG(zone!=0);
    return zone->tzid.c_str();
}

void skedtimezone_free(skedtimezone zone) { delete zone; }

skedtimetype skedtimezone_to_utc(skedtimezone zone, skedtimetype local) {
    SKED_CHECK_ARG(zone!=0);
    if (local.is_utc != 0 && local.is_date == 0) return local;
    std::int64_t s = 0;
    if (!sked::tz::time_to_seconds(local, &s)) {
        skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
        return null_time();
    }
    if (local.is_utc != 0) return sked::tz::seconds_to_time(s, true);
    return sked::tz::seconds_to_time(sked::tz::local_to_utc(zone, s), true);
}

skedtimetype skedtimezone_from_utc(skedtimezone zone, skedtimetype utc) {
    SKED_CHECK_ARG(zone!=0);
    std::int64_t s = 0;
    if (!sked::tz::time_to_seconds(utc, &s)) {
        skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
        return null_time();
    }
    return sked::tz::seconds_to_time(s + sked::tz::offset_at(zone, s), false);
}

int skedtimezone_get_utc_offset(skedtimezone zone, skedtimetype utc) {
    SKED_CHECK_ARG(zone!=0);
    std::int64_t s = 0;
    if (!sked::tz::time_to_seconds(utc, &s)) {
        skederror_set_errno(SKED_MALFORMEDDATA_ERROR);
        return 0;
    }
    return sked::tz::offset_at(zone, s);
}
