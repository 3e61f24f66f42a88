// Strict check of value texts against the RFC 5545 grammar (section 3.3) of their kind: exact
// digit counts, fields within their ranges (month 1-12, day 1-31, hour 0-23, minute 0-59,
// second 0-60), numbers that fit the records they are stored in, and nothing else in the
// text. The value grammar of skeditip reads leniently and builds the value; what passes here
// reads there to a value that renders back to a text that reads the same.
#include "skedsyntax_internal.h"
#include "skedinternal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "skedenums.h"

namespace {

// A cursor over a NUL-terminated text.
struct Cursor {
    const char *p;

    bool at_end() const { return *p == '\0'; }
    bool take(char c) {
        if (*p != c) return false;
        ++p;
        return true;
    }
    // A letter in either case.
    bool take_letter(char upper) {
        if (*p != upper && *p != upper - 'A' + 'a') return false;
        ++p;
        return true;
    }
    // Exactly `n` digits as a number in [lo, hi].
    bool fixed(int n, long lo, long hi) {
        long v = 0;
        for (int i = 0; i < n; ++i) {
            if (p[i] < '0' || p[i] > '9') return false;
            v = v * 10 + (p[i] - '0');
        }
        if (v < lo || v > hi) return false;
        p += n;
        return true;
    }
    // One to `most` digits as a number in [lo, hi].
    bool digits(int most, std::uint64_t lo, std::uint64_t hi) {
        std::uint64_t v = 0;
        int i = 0;
        for (; p[i] >= '0' && p[i] <= '9'; ++i) {
            if (i == most) return false;
            v = v * 10 + static_cast<unsigned>(p[i] - '0');
        }
        if (i == 0 || v < lo || v > hi) return false;
        p += i;
        return true;
    }
    // An optional sign.
    void sign() {
        if (*p == '+' || *p == '-') ++p;
    }
};

// date = 4DIGIT month day (month 1-12, day 1-31).
bool date(Cursor &c) { return c.fixed(4, 0, 9999) && c.fixed(2, 1, 12) && c.fixed(2, 1, 31); }

// time = hour minute second ["Z"] (second 60 for a leap second).
bool time(Cursor &c) {
    if (!(c.fixed(2, 0, 23) && c.fixed(2, 0, 59) && c.fixed(2, 0, 60))) return false;
    (void)c.take_letter('Z');
    return true;
}

bool date_time(Cursor &c) { return date(c) && c.take_letter('T') && time(c); }

// A date, or a date-time.
bool date_or_date_time(Cursor &c) {
    if (!date(c)) return false;
    return c.at_end() || (c.take_letter('T') && time(c));
}

// Each count of a duration fits the 32 bits it is stored in.
constexpr std::uint64_t count_max = UINT32_MAX;

// dur-time = "T" (dur-hour / dur-minute / dur-second): counts with H, M and S in this order,
// starting with any of them and skipping none after the first (PT1H2S does not fit).
bool dur_time(Cursor &c) {
    if (!c.take('T')) return false;
    static const char letters[] = {'H', 'M', 'S'};
    int next = 0;  // the first letter still allowed
    bool any = false;
    while (*c.p >= '0' && *c.p <= '9') {
        if (!c.digits(10, 0, count_max)) return false;
        int j = next;
        while (j < 3 && *c.p != letters[j]) ++j;
        if (j == 3 || (any && j != next)) return false;
        ++c.p;
        any = true;
        next = j + 1;
    }
    return any;
}

// dur-value = ["+" / "-"] "P" (dur-date / dur-time / dur-week).
bool duration(Cursor &c) {
    c.sign();
    if (!c.take('P')) return false;
    if (*c.p == 'T') return dur_time(c);
    if (!c.digits(10, 0, count_max)) return false;
    if (c.take('W')) return true;
    if (!c.take('D')) return false;
    return *c.p != 'T' || dur_time(c);
}

// A date, a date-time or a period.
bool date_shapes(Cursor &c) {
    if (!date(c)) return false;
    if (c.at_end()) return true;
    if (!c.take_letter('T') || !time(c)) return false;
    if (c.at_end()) return true;
    if (!c.take('/')) return false;
    if (*c.p >= '0' && *c.p <= '9') return date_time(c);
    return duration(c);
}

// utc-offset = ("+" / "-") hour minute [second].
bool utc_offset(Cursor &c) {
    if (*c.p != '+' && *c.p != '-') return false;
    ++c.p;
    if (!(c.fixed(2, 0, 23) && c.fixed(2, 0, 59))) return false;
    if (!c.at_end()) return c.fixed(2, 0, 59);
    return true;
}

// integer = ["+" / "-"] 1*DIGIT, within the 32 bits it is stored in.
bool integer(Cursor &c) {
    const bool negative = *c.p == '-';
    c.sign();
    return c.digits(11, 0, negative ? 2147483648u : 2147483647u);
}

// float = ["+" / "-"] 1*DIGIT ["." 1*DIGIT], finite once narrowed to a float.
bool floating(Cursor &c) {
    const char *start = c.p;
    c.sign();
    const char *digits = c.p;
    while (*c.p >= '0' && *c.p <= '9') ++c.p;
    if (c.p == digits) return false;
    if (c.take('.')) {
        const char *fraction = c.p;
        while (*c.p >= '0' && *c.p <= '9') ++c.p;
        if (c.p == fraction) return false;
    }
    // Below half a unit past FLT_MAX the nearest float is FLT_MAX itself; from there on the
    // text would read as an infinity, which renders as no float at all.
    constexpr double overflow = 0x1.ffffffp127;
    const double d = sked::decimal_value(start);
    return d < overflow && d > -overflow;
}

// ---- recurrence rules (RFC 5545 section 3.3.10) -----------------------------------------

bool weekday(Cursor &c) {
    static const char *const days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    for (const char *d : days) {
        Cursor save = c;
        if (c.take_letter(d[0]) && c.take_letter(d[1])) return true;
        c = save;
    }
    return false;
}

// A comma list of signed numbers of at most `width` digits, each 1..hi (0..hi unsigned
// when `zero` allows it).
bool number_list(Cursor &c, int width, std::uint64_t hi, bool signed_ok, bool zero) {
    for (;;) {
        if (signed_ok) c.sign();
        if (!c.digits(width, zero ? 0 : 1, hi)) return false;
        if (!c.take(',')) return true;
    }
}

bool weekday_list(Cursor &c) {
    for (;;) {
        if (*c.p == '+' || *c.p == '-' || (*c.p >= '0' && *c.p <= '9')) {
            c.sign();
            if (!c.digits(2, 1, 53)) return false;
        }
        if (!weekday(c)) return false;
        if (!c.take(',')) return true;
    }
}

bool word(Cursor &c, const char *upper) {
    Cursor save = c;
    for (const char *w = upper; *w != '\0'; ++w)
        if (!c.take_letter(*w)) {
            c = save;
            return false;
        }
    if (*c.p != '=') {  // a longer name that starts with this one
        c = save;
        return false;
    }
    ++c.p;
    return true;
}

bool frequency(Cursor &c) {
    static const char *const names[] = {"SECONDLY", "MINUTELY", "HOURLY", "DAILY",
                                        "WEEKLY",   "MONTHLY",  "YEARLY"};
    for (const char *n : names) {
        Cursor save = c;
        bool ok = true;
        for (const char *w = n; *w != '\0' && ok; ++w) ok = c.take_letter(*w);
        if (ok && (*c.p == ';' || *c.p == '\0')) return true;
        c = save;
    }
    return false;
}

// One part NAME=VALUE of a rule; which parts a rule must have and that none comes twice is
// the grammar's to check.
bool rule_part(Cursor &c) {
    if (word(c, "FREQ")) return frequency(c);
    if (word(c, "UNTIL")) return date(c) && (*c.p == ';' || *c.p == '\0' || (c.take_letter('T') && time(c)));
    if (word(c, "COUNT")) return c.digits(10, 0, 2147483647u);
    if (word(c, "INTERVAL")) return c.digits(5, 1, 32767);  // stored in 16 bits
    if (word(c, "BYSECOND")) return number_list(c, 2, 60, false, true);
    if (word(c, "BYMINUTE")) return number_list(c, 2, 59, false, true);
    if (word(c, "BYHOUR")) return number_list(c, 2, 23, false, true);
    if (word(c, "BYDAY")) return weekday_list(c);
    if (word(c, "BYMONTHDAY")) return number_list(c, 2, 31, true, false);
    if (word(c, "BYYEARDAY")) return number_list(c, 3, 366, true, false);
    if (word(c, "BYWEEKNO")) return number_list(c, 2, 53, true, false);
    if (word(c, "BYMONTH")) return number_list(c, 2, 12, false, false);
    if (word(c, "BYSETPOS")) return number_list(c, 3, 366, true, false);
    if (word(c, "WKST")) return weekday(c);
    return false;
}

bool recurrence(Cursor &c) {
    for (;;) {
        if (!rule_part(c)) return false;
        if (c.at_end()) return true;
        if (!c.take(';')) return false;
        if (c.at_end()) return true;  // a trailing semicolon
    }
}

// binary = *(4b-char) [b-end] (RFC 4648 base64).
bool base64(Cursor &c) {
    std::size_t n = 0;
    auto b_char = [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
               ch == '+' || ch == '/';
    };
    while (b_char(*c.p)) ++c.p, ++n;
    std::size_t pad = 0;
    while (pad < 2 && c.take('=')) ++pad;
    return (n + pad) % 4 == 0 && (pad == 0 || n % 4 != 0);
}

}  // namespace

namespace sked {

bool value_text_fits(int kind, const char *text) {
    Cursor c{text};
    bool ok = true;
    switch (kind) {
    case SKED_DATE_VALUE:
    case SKED_DATETIME_VALUE:
    case SKED_DATETIMEDATE_VALUE: ok = date_or_date_time(c); break;
    case SKED_DATETIMEPERIOD_VALUE:
    case SKED_PERIOD_VALUE: ok = date_shapes(c); break;
    case SKED_TIME_VALUE: ok = time(c); break;
    case SKED_DURATION_VALUE: ok = duration(c); break;
    case SKED_TRIGGER_VALUE: {
        Cursor d = c;
        ok = duration(d) && d.at_end();
        if (ok) return true;
        ok = date_time(c);
        break;
    }
    case SKED_UTCOFFSET_VALUE: ok = utc_offset(c); break;
    case SKED_INTEGER_VALUE: ok = integer(c); break;
    case SKED_FLOAT_VALUE: ok = floating(c); break;
    case SKED_RECUR_VALUE: ok = recurrence(c); break;
    case SKED_BINARY_VALUE: ok = base64(c); break;
    default: return true;
    }
    return ok && c.at_end();
}

}  // namespace sked
