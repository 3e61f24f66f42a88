// Helpers shared by the test files: rendering a handle to a std::string, owning a parsed
// tree for the length of a test, and making date-time records.
#ifndef SKED_TEST_H
#define SKED_TEST_H

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sked.h"

namespace sked_test {

// The iCalendar text of a handle, or "<null>" when the renderer gives none.
inline std::string text_or_null(const char *text) { return text != nullptr ? std::string(text) : "<null>"; }
inline std::string render(skedcomponent c) { return text_or_null(skedcomponent_as_sked_string(c)); }
inline std::string render(skedproperty p) { return text_or_null(skedproperty_as_sked_string(p)); }
inline std::string render(skedparameter p) { return text_or_null(skedparameter_as_sked_string(p)); }
inline std::string render(skedvalue v) { return text_or_null(skedvalue_as_sked_string(v)); }

inline void release(skedcomponent c) { skedcomponent_free(c); }
inline void release(skedproperty p) { skedproperty_free(p); }
inline void release(skedparameter p) { skedparameter_free(p); }
inline void release(skedvalue v) { skedvalue_free(v); }

// As render, then frees the handle: for objects made only to be rendered.
template <class Handle>
std::string render_and_free(Handle h) {
    std::string out = render(h);
    release(h);
    return out;
}

// The tree parsed from `text`, freed at the end of the test; `root` may be null.
struct Parsed {
    explicit Parsed(const std::string &text) : root(skedparser_parse_string(text.c_str())) {}
    ~Parsed() {
        if (root) skedcomponent_free(root);
    }
    Parsed(const Parsed &) = delete;
    Parsed &operator=(const Parsed &) = delete;
    // The first child of `kind` of the root, or null.
    skedcomponent first(skedcomponent_kind kind) const {
        return root ? skedcomponent_get_first_component(root, kind) : nullptr;
    }
    skedcomponent root;
};

// A date-time (is_date 0), UTC when `utc` is 1.
inline skedtimetype date_time(int y, int mo, int d, int h, int mi, int s, int utc) {
    skedtimetype t{};
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.is_utc = utc;
    t.is_date = 0;
    return t;
}

// Seconds since 1970-01-01 of the fields of `t` (a DATE at its midnight), and back, for
// comparing with an oracle's numbers; proleptic Gregorian, any year.
inline long long epoch_seconds(const skedtimetype &t) {
    long long y = t.year, m = t.month;
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + t.day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long hms = t.is_date ? 0 : t.hour * 3600 + t.minute * 60 + t.second;
    return (era * 146097 + doe - 719468) * 86400 + hms;
}

inline skedtimetype from_epoch_seconds(long long s, int utc) {
    long long days = s / 86400, rem = s % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    return date_time(static_cast<int>(yoe + era * 400 + (mp >= 10)), static_cast<int>(mp < 10 ? mp + 3 : mp - 9),
                     static_cast<int>(doy - (153 * mp + 2) / 5 + 1), static_cast<int>(rem / 3600),
                     static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60), utc);
}

// A time as iCalendar writes it: 20240101 for a DATE, 20240101T090000 or ...Z otherwise.
inline std::string time_text(const skedtimetype &t) {
    char buf[48];
    if (t.is_date)
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
    else
        std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d%s", t.year, t.month, t.day, t.hour, t.minute,
                      t.second, t.is_utc ? "Z" : "");
    return buf;
}

// CPU time of the calling thread in milliseconds. Checks that something "answers at once"
// hold this against their bound rather than the wall clock: a sanitized build on a loaded
// machine waits for a core far longer than it works.
inline double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The whole content of a file, or "" when it cannot be read.
inline std::string file_text(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

#ifdef SKED_GEN_CALENDAR
// A calendar of `events` events from the shared generator (with its default seed when `seed` is
// negative), or "" where python3 or the generator is missing.
inline std::string generated_calendar(int events, int seed = -1) {
    std::string cmd = std::string("python3 ") + SKED_GEN_CALENDAR + " --events " + std::to_string(events);
    if (seed >= 0) cmd += " --seed " + std::to_string(seed);
    cmd += " 2>/dev/null";
    std::string out;
    if (std::FILE *p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}
#endif

}  // namespace sked_test

#endif
