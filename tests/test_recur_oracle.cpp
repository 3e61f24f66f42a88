// The rule engine against python-dateutil on generated rules: recur_oracle.py writes random
// rules, each with a start in step with the rule and dateutil's instances from there, and
// every case must come out the same here, instance for instance; and recurrence sets built
// from such rules with dates and exclusions, against dateutil's rruleset. Skips without
// python3 or dateutil.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "sked.h"

#ifndef SKED_RECUR_ORACLE_CASES_DEFAULT
// The rules test compares this many rules unless the environment says otherwise; the sets test
// always runs a tenth of it, 2000 with this default.
#define SKED_RECUR_ORACLE_CASES_DEFAULT 20000
#endif

namespace {

// Directory of this source file with its trailing slash, so the script is found next to it. With
// no slash in the path, npos + 1 wraps to 0 and the result is empty, which means the working
// directory.
std::string here() {
    std::string f = __FILE__;
    return f.substr(0, f.find_last_of('/') + 1);
}

// Takes the length as the form: 8 characters is a date (20240131), 15 a date and time
// (20240131T093000, where the character at index 8 is skipped). Other lengths return false with t
// zeroed; std::stoi throws if a field does not start with a number.
bool read_time(const std::string &s, skedtimetype &t) {
    t = skedtimetype{};
    if (s.size() != 8 && s.size() != 15) return false;
    t.year = std::stoi(s.substr(0, 4));
    t.month = std::stoi(s.substr(4, 2));
    t.day = std::stoi(s.substr(6, 2));
    if (s.size() == 8) {
        // A date has no time of day; after() and form() test is_date, so these -1 values are not
        // compared or printed for an instance.
        t.hour = t.minute = t.second = -1;
        t.is_date = 1;
    } else {
        t.hour = std::stoi(s.substr(9, 2));
        t.minute = std::stoi(s.substr(11, 2));
        t.second = std::stoi(s.substr(13, 2));
    }
    return true;
}

// Writes the two forms read_time() reads, zero-padded, so that instances can be compared as plain
// text.
std::string form(const skedtimetype &t) {
    char buf[32];
    if (t.is_date)
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
    else
        std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
    return buf;
}

// Strict order, field by field from the year down. A date in a counts as midnight, so 20240131 is
// not after 20240131T000000.
bool after(const skedtimetype &a, const skedtimetype &b) {
    const int ah = a.is_date ? 0 : a.hour, am = a.is_date ? 0 : a.minute, as = a.is_date ? 0 : a.second;
    const int x[6] = {a.year, a.month, a.day, ah, am, as};
    const int y[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; ++i)
        if (x[i] != y[i]) return x[i] > y[i];
    // Equal times are not after, which keeps an instance that falls exactly on the horizon.
    return false;
}

// Runs the generator; false (and a skip) when python3 or dateutil is missing.
bool generate(const std::string &args, const std::string &out, bool *skip) {
    // The single quotes keep paths with spaces in one piece for the shell.
    const std::string cmd = "python3 '" + here() + "recur_oracle.py' " + args + " --out '" + out + "' 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    *skip = rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) == 77 || WEXITSTATUS(rc) == 127;
    // Exit codes 77 and 127 (the shell's "command not found") skip the test; another nonzero code
    // returns false without a skip, so the caller's assertion fails.
    return !*skip && WEXITSTATUS(rc) == 0;
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep)) out.push_back(item);
    // getline gives no item for an empty field after the last separator, so it is added here: "a,"
    // gives "a" and "". An empty string gives no items.
    if (!s.empty() && s.back() == sep) out.push_back("");
    return out;
}

// Text that does not parse gives the cleared recurrence, not an error.
skedrecurrencetype rule_of(const std::string &text) {
    skedrecurrencetype r;
    skedrecurrencetype_clear(&r);
    if (skedvalue v = skedvalue_new_from_string(SKED_RECUR_VALUE, text.c_str())) {
        r = skedvalue_get_recur(v);
        skedvalue_free(v);
    }
    return r;
}

// Recurrence sets: a generated rule, RDATEs, EXDATEs and sometimes an EXRULE, against
// dateutil's rruleset.
TEST(RecurOracle, SetsAgreeWithDateutil) {
    // The process id keeps runs at the same time from sharing a file.
    const std::string out = ::testing::TempDir() + "recur_oracle_sets_" + std::to_string(getpid()) + ".txt";
    bool skip = false;
    const int cases = SKED_RECUR_ORACLE_CASES_DEFAULT / 10;
    const bool made = generate("--sets --cases " + std::to_string(cases) + " --seed 29", out, &skip);
    // Checked before made, because generate() returns false for a skip too.
    if (skip) GTEST_SKIP() << "python3 with dateutil is not available";
    ASSERT_TRUE(made);
    std::ifstream in(out);
    std::string line;
    int compared = 0, failed = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        // Fields in order: start, horizon, rule, RDATEs, EXDATEs, EXRULE, expected instances. The
        // last may be empty and still counts.
        ASSERT_EQ(f.size(), 7u) << line;
        skedtimetype start, horizon, t;
        ASSERT_TRUE(read_time(f[0], start) && read_time(f[1], horizon)) << line;
        skedrecur_set set = skedrecur_set_new(start);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(skedrecur_set_add_rrule(set, rule_of(f[2])), 1) << f[2];
        for (const std::string &d : split(f[3], ',')) {
            if (!d.empty() && read_time(d, t)) {
                ASSERT_EQ(skedrecur_set_add_rdate(set, t), 1);
            }
        }
        for (const std::string &d : split(f[4], ',')) {
            if (!d.empty() && read_time(d, t)) {
                ASSERT_EQ(skedrecur_set_add_exdate(set, t), 1);
            }
        }
        if (!f[5].empty()) {
            ASSERT_EQ(skedrecur_set_add_exrule(set, rule_of(f[5])), 1) << f[5];
        }
        std::string got;
        // Ends at the set's end, at the first instance past the horizon, or after 1000, which
        // bounds a rule without an end. t is looked at only once next has filled it.
        for (int n = 0; n < 1000 && skedrecur_set_next(set, &t) && !after(t, horizon); ++n) {
            if (!got.empty()) got += ',';
            got += form(t);
        }
        skedrecur_set_free(set);
        ++compared;
        if (got != f[6] && ++failed <= 10)
            ADD_FAILURE() << line.substr(0, 400) << "\n  dateutil: " << f[6].substr(0, 600) << "\n  sked:     "
                          << got.substr(0, 600);
    }
    // A failed ASSERT returns earlier, so the cases file then stays on disk for inspection.
    std::remove(out.c_str());
    EXPECT_EQ(failed, 0) << failed << " of " << compared << " sets differ";
    // Catches a file with too few lines, which would otherwise pass with nothing differing.
    EXPECT_EQ(compared, cases);
}

TEST(RecurOracle, AgreesWithDateutilOnGeneratedRules) {
    // SKED_RECUR_ORACLE_CASES in the environment sets the number of rules for one run.
    const char *env = std::getenv("SKED_RECUR_ORACLE_CASES");
    const int cases = env ? std::atoi(env) : SKED_RECUR_ORACLE_CASES_DEFAULT;
    const std::string out = ::testing::TempDir() + "recur_oracle_cases_" + std::to_string(getpid()) + ".txt";
    bool skip = false;
    const bool made = generate("--cases " + std::to_string(cases), out, &skip);
    if (skip) GTEST_SKIP() << "python3 with dateutil is not available";
    ASSERT_TRUE(made);

    std::ifstream in(out);
    std::string line;
    int compared = 0, failed = 0;
    while (std::getline(in, line)) {
        // Read with getline, not split(): a missing last field just leaves expected empty, as for
        // a rule without instances.
        std::istringstream fields(line);
        std::string rule_text, start_text, horizon_text, expected;
        std::getline(fields, rule_text, '\t');
        std::getline(fields, start_text, '\t');
        std::getline(fields, horizon_text, '\t');
        std::getline(fields, expected, '\t');
        skedtimetype start, horizon;
        ASSERT_TRUE(read_time(start_text, start) && read_time(horizon_text, horizon)) << line;
        skedvalue v = skedvalue_new_from_string(SKED_RECUR_VALUE, rule_text.c_str());
        ASSERT_NE(v, nullptr) << rule_text;
        skedrecurrencetype rule = skedvalue_get_recur(v);
        skedvalue_free(v);
        skedrecur_iterator it = skedrecur_iterator_new(rule, start);
        ASSERT_NE(it, nullptr) << rule_text;
        std::string got;
        skedtimetype t;
        // Same three stops as in the sets test, with a limit of 200 instances.
        for (int n = 0; n < 200 && skedrecur_iterator_next(it, &t) && !after(t, horizon); ++n) {
            if (!got.empty()) got += ',';
            got += form(t);
        }
        skedrecur_iterator_free(it);
        ++compared;
        if (got != expected) {
            ++failed;
            // Every difference is counted, but only the first ten are printed.
            if (failed <= 10)
                ADD_FAILURE() << "rule " << rule_text << " from " << start_text << "\n  dateutil: "
                              << expected.substr(0, 600) << "\n  sked:     " << got.substr(0, 600);
        }
    }
    std::remove(out.c_str());
    EXPECT_EQ(failed, 0) << failed << " of " << compared << " rules differ";
    EXPECT_EQ(compared, cases);
    RecordProperty("rules_compared", compared);
    std::printf("[ oracle   ] %d generated rules compared with dateutil, %d differ\n", compared, failed);
}

}  // namespace
