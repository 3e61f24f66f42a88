// Instances per second of the rule engine, beside python-dateutil's rrule on the same rules in
// the same run. Run: ./build/bench/sked_bench_recur [--no-dateutil]
//
// Each rule is walked from 0001-01-01 (so DAILY gives 3.65 million instances before the end of
// year 9999) and the best of three walks counts. dateutil is timed over its first 200,000
// instances (or all of them when fewer) by the pip Python on PATH; it is left out when
// python3 or dateutil is missing.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "sked.h"

namespace {

struct Rule {
    const char *text;
    const char *start;  // YYYYMMDDTHHMMSS
};

const Rule kRules[] = {
    {"FREQ=DAILY", "00010101T090000"},
    {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "00010131T090000"},
    {"FREQ=WEEKLY;BYDAY=MO,WE,FR", "00010101T090000"},
    {"FREQ=YEARLY;BYMONTH=1,7;BYDAY=1MO,-1FR", "00010101T090000"},
    {"FREQ=HOURLY;BYHOUR=9,12,17", "00010101T090000"},
    {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO", "00040229T090000"},
};

skedtimetype time_of(const char *s) {
    skedtimetype t{};
    std::sscanf(s, "%4d%2d%2dT%2d%2d%2d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    return t;
}

// Instances per second of the best of three walks, and the count of one walk.
double sked_rate(const Rule &r, long *count) {
    skedvalue v = skedvalue_new_from_string(SKED_RECUR_VALUE, r.text);
    if (!v) return 0;
    const skedrecurrencetype rule = skedvalue_get_recur(v);
    skedvalue_free(v);
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        skedrecur_iterator it = skedrecur_iterator_new(rule, time_of(r.start));
        if (!it) return 0;
        skedtimetype t;
        long n = 0;
        int sink = 0;
        while (skedrecur_iterator_next(it, &t)) {
            sink += t.day;
            ++n;
        }
        skedrecur_iterator_free(it);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (sink == -1) std::puts("");  // keeps the loop's reads
        *count = n;
        if (s > 0 && n / s > best) best = n / s;
    }
    return best;
}

// dateutil's instances per second on the same rule, or a negative number when unavailable.
double dateutil_rate(const Rule &r) {
    const std::string script =
        "import sys, time\n"
        "try:\n"
        "    from dateutil.rrule import rrulestr\n"
        "except ImportError:\n"
        "    print(-1); sys.exit(0)\n"
        "import datetime, itertools\n"
        "start = datetime.datetime.strptime(sys.argv[2], '%Y%m%dT%H%M%S')\n"
        "best = 0\n"
        "for _ in range(3):\n"
        "    t = time.perf_counter()\n"
        "    n = sum(1 for _ in itertools.islice(rrulestr(sys.argv[1], dtstart=start), 200000))\n"
        "    best = max(best, n / (time.perf_counter() - t))\n"
        "print(best)\n";
    const std::string cmd = "python3 -c \"" + script + "\" '" + r.text + "' " + r.start + " 2>/dev/null";
    double rate = -1;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &rate) != 1) rate = -1;
        pclose(p);
    }
    return rate;
}

}  // namespace

int main(int argc, char **argv) {
    const bool with_dateutil = !(argc > 1 && std::strcmp(argv[1], "--no-dateutil") == 0);
    std::printf("%-48s %12s %14s %14s %8s\n", "rule (from year 1 to 9999)", "instances", "sked /s",
                "dateutil /s", "ratio");
    for (const Rule &r : kRules) {
        long n = 0;
        const double ours = sked_rate(r, &n);
        const double theirs = with_dateutil ? dateutil_rate(r) : -1;
        if (theirs > 0)
            std::printf("%-48s %12ld %14.0f %14.0f %8.0f\n", r.text, n, ours, theirs, ours / theirs);
        else
            std::printf("%-48s %12ld %14.0f %14s %8s\n", r.text, n, ours, "-", "-");
    }
    return 0;
}
