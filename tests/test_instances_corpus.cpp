// The event instances of the corpus files against a second reader: python icalendar with
// recurring_ical_events (Debian's python3-recurring-ical-events in /usr/bin/python3),
// which tests/instances_corpus.py drives. For every file both read, the instances of its
// VEVENTs from 2000 to 2030 must be the same set of (UID, start): zoned and UTC starts as
// instants, floating starts by wall clock, DATE starts by day. The test skips where the
// reader or the corpus is absent.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "sked.h"
#include "sked_test.h"

namespace {

namespace fs = std::filesystem;

const char *const kPython = "/usr/bin/python3";

std::string script() { return (fs::path(__FILE__).parent_path() / "instances_corpus.py").string(); }

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

skedtimetype utc_day(int y, int mo, int d) { return sked_test::date_time(y, mo, d, 0, 0, 0, 1); }

long long seconds_of(const skedtimetype &t) { return sked_test::epoch_seconds(t); }

// An instant as a floating date-time text (the comparison keys need no "Z").
std::string text_of(long long s) {
    skedtimetype t = sked_test::from_epoch_seconds(s, 0);
    return sked_test::time_text(t);
}

// One instance: its kind (u: an instant in UTC, f: a floating wall-clock time, d: a day),
// its start in seconds, its UID.
using Instance = std::tuple<char, long long, std::string>;

std::string describe(const Instance &i) {
    return std::string(1, std::get<0>(i)) + " " + text_of(std::get<1>(i)) + " " + std::get<2>(i);
}

// The window both sides expand. The reader takes its bounds as wall-clock times in each
// event's own zone, we take them in UTC, so only the starts a day inside both bounds are
// compared; an instance that straddles a bound is seen the same way by both.
const int kFromYear = 2000, kUntilYear = 2030;
const long long kCompareFrom = seconds_of(utc_day(kFromYear, 1, 2));
const long long kCompareUntil = seconds_of(utc_day(kUntilYear - 1, 12, 31));

bool compared(long long start) { return start >= kCompareFrom && start < kCompareUntil; }

// Our instances of the VEVENTs of `root`, or false when the tree gives no iterator.
bool ours(skedcomponent root, std::set<Instance> &out) {
    skedinstances it = skedcomponent_instances_new(root, utc_day(kFromYear, 1, 1), utc_day(kUntilYear, 1, 1));
    if (it == nullptr) return false;
    skedtimetype s, e;
    skedcomponent src = nullptr;
    while (skedinstances_next(it, &s, &e, &src)) {
        if (skedcomponent_isa(src) != SKED_VEVENT_COMPONENT) continue;
        const skedproperty uid = skedcomponent_get_first_property(src, SKED_UID_PROPERTY);
        const char *u = uid != nullptr ? skedproperty_get_uid(uid) : nullptr;
        const long long start = seconds_of(s);
        if (compared(start)) out.emplace(s.is_date ? 'd' : s.is_utc ? 'u' : 'f', start, u != nullptr ? u : "");
    }
    skedinstances_free(it);
    return true;
}

// Where the two sides are known to differ, by file (relative to the corpus) and the reason.
// The instances of a listed file are still expanded by both and counted, not compared.
struct Known {
    const char *file;
    const char *reason;
};
const std::vector<Known> kKnown = {
    {"biweekly/google_slash_tzid.ics",
     "TZID=/America/New_York: a TZID that names no VTIMEZONE and no known zone: we report it and leave the event out, the reader takes the time as floating"},
    {"ical4j/exchange_blank_tzid.ics",
     "an empty TZID: a TZID that names no VTIMEZONE and no known zone: we report it and leave the event out, the reader takes the time as floating"},
    {"khal/recuid_unknown_tzid.ics",
     "TZID=foo: a TZID that names no VTIMEZONE and no known zone: we report it and leave the event out, the reader takes the time as floating"},
    {"python-ical/office365_undefined_tzid.ics",
     "TZID=Customized Time Zone with no VTIMEZONE: we leave the event out, the reader guesses a zone"},
    {"ruby-icalendar/bad_dtstart_date.ics",
     "DTSTART:20050120 (a day without VALUE=DATE) does not fit its grammar and the other events have TZID=US-Mountain, which names no known zone: we leave them out, the reader takes a time and floating times"},
    {"ruby-icalendar/bad_line_no_colon.ics",
     "TZID=US-Mountain: a TZID that names no VTIMEZONE and no known zone: we report it and leave the event out, the reader takes the time as floating"},
    {"ruby-icalendar/bad_location_param.ics",
     "TZID=US-Mountain: a TZID that names no VTIMEZONE and no known zone: we report it and leave the event out, the reader takes the time as floating"},
    {"ruby-icalendar/bad_organizer_param.ics",
     "TZID=US-Mountain: a TZID that names no VTIMEZONE and no known zone: we report it and leave the event out, the reader takes the time as floating"},
    {"ruby-icalendar/nonstandard_props_folds.ics",
     "TZID=US-Mountain: a TZID that names no VTIMEZONE and no known zone: we report it and leave the event out, the reader takes the time as floating"},
    {"ical4j/bitfire_tzinfo_seconds.ics",
     "Europe/Berlin with only its 1893 observance (+01:00): the calendar's own VTIMEZONE is used before the system zone of the same name; the reader takes the system zone"},
    {"ical4j/mailclient_vobject_html.ics",
     "America/New_York with 2007 onsets and no rule (-05:00 after November 2007): the calendar's own VTIMEZONE is used before the system zone of the same name; the reader takes the system zone"},
    {"radicale/apple_moscow_seconds_offset.ics",
     "Europe/Moscow at +02:30:17: the calendar's own VTIMEZONE is used before the system zone of the same name; the reader takes the system zone"},
    {"khal/windows_tz_name.ics",
     "a VTIMEZONE named New Zealand Standard Time with other offsets: the calendar's own VTIMEZONE is used before the system zone of the same name; the reader takes the system zone the Windows name maps to"},
    {"khal/owncloud_mixed_awareness.ics",
     "a UTC value with a TZID (TZID=Europe/Berlin:...Z) is read as UTC here, the reader applies the zone; and a floating start stays floating here, the reader gives it a zone"},
    {"vobject/dimex_escaped_rrule.ics",
     "RRULE:FREQ=DAILY\\;COUNT=10 does not fit the rule grammar: we keep it as an error and give the DTSTART alone, the reader unescapes it"},
    {"radicale/recurrence_id_type_mismatch.ics",
     "a DATE RECURRENCE-ID on a timed series matches no instance here (the override is an instance of its own); the reader matches overrides by day"},
    {"recurring-ical-events/exchange_rrule_utc_until.ics",
     "timed RECURRENCE-IDs on a DATE series match no instance here (the master's days stay); the reader matches overrides by day"},
    {"vobject/thunderbird_exdates_cancelled.ics",
     "STATUS:CANCELLED overrides remove their instance here; the reader keeps them"},
    {"radicale/thunderbird_teams_invite.ics",
     "the last instance falls exactly on the UTC UNTIL of a zoned DTSTART and is kept here, the reader loses it; and a floating EXDATE is read in the DTSTART's zone here, the reader matches it to nothing"},
    {"recurring-ical-events/range_thisandfuture.ics",
     "RECURRENCE-ID;RANGE=THISANDFUTURE moves the later instances here; the reader has no RANGE handling"},
};

TEST(InstancesCorpus, EventInstancesAgreeWithRecurringIcalEvents) {
    std::error_code ec;
    if (!fs::is_directory(SKED_CORPUS_DIR, ec)) GTEST_SKIP() << "no corpus at " << SKED_CORPUS_DIR;
    if (!fs::exists(kPython) || !fs::exists(script())) GTEST_SKIP() << "no " << kPython;
    const std::string probe =
        std::string(kPython) + " -c 'import icalendar, recurring_ical_events' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0)
        GTEST_SKIP() << "python3 modules icalendar and recurring_ical_events are not installed in " << kPython;

    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(SKED_CORPUS_DIR, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".ics") files.push_back(entry.path());
    if (files.empty()) GTEST_SKIP() << "no corpus files at " << SKED_CORPUS_DIR;
    std::sort(files.begin(), files.end());

    // Runs of other checkouts and builds share the temporary directory.
    const fs::path dir = fs::path(testing::TempDir()) / ("sked_instances_corpus_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string cmd = std::string(kPython) + " '" + script() + "' " + std::to_string(kFromYear) + "0101 " +
                      std::to_string(kUntilYear) + "0101";
    for (const fs::path &f : files) cmd += " '" + f.string() + "'";
    cmd += " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    const int rc = std::system(cmd.c_str());
    const std::string report = read_file(dir / "out"), err = read_file(dir / "err");
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "status " << rc << "\n" << err;

    // The reader's instances by file; a file it cannot read is absent.
    std::map<std::string, std::set<Instance>> theirs;
    {
        std::istringstream in(report);
        std::string line, file;
        bool unread = false;
        while (std::getline(in, line)) {
            if (line.rfind("FILE ", 0) == 0) {
                file = line.substr(5);
                unread = false;
                theirs[file];
            } else if (line.rfind("UNREAD", 0) == 0) {
                unread = true;
                theirs.erase(file);
            } else if (line.rfind("I ", 0) == 0 && !unread) {
                char kind = 0;
                long long start = 0;
                int used = 0;
                ASSERT_EQ(std::sscanf(line.c_str() + 2, "%c %lld %n", &kind, &start, &used), 2) << line;
                if (compared(start)) theirs[file].emplace(kind, start, line.substr(2 + used));
            }
        }
    }

    int both = 0, agreed = 0, known = 0, differing = 0;
    for (const fs::path &f : files) {
        const auto t = theirs.find(f.string());
        if (t == theirs.end()) continue;
        const std::string text = read_file(f);
        skedcomponent root = skedparser_parse_string(text.c_str());
        if (root == nullptr) continue;
        std::set<Instance> mine;
        const bool expanded = ours(root, mine);
        skedcomponent_free(root);
        if (!expanded) continue;
        ++both;
        const std::string rel = fs::relative(f, SKED_CORPUS_DIR).string();
        const auto k = std::find_if(kKnown.begin(), kKnown.end(),
                                      [&](const Known &x) { return rel == x.file; });
        if (mine == t->second) {
            agreed += static_cast<int>(mine.size());
            EXPECT_EQ(k, kKnown.end()) << rel << " is listed as differing but agrees: " << k->reason;
            continue;
        }
        if (k != kKnown.end()) {
            ++known;
            continue;
        }
        ++differing;
        std::string diff;
        int shown = 0;
        for (const Instance &i : t->second)
            if (!mine.count(i) && ++shown <= 10) diff += "  missing " + describe(i) + "\n";
        for (const Instance &i : mine)
            if (!t->second.count(i) && ++shown <= 20) diff += "  extra   " + describe(i) + "\n";
        ADD_FAILURE() << rel << ": " << mine.size() << " instances here, " << t->second.size() << " there\n" << diff;
    }
    std::printf("instances over the corpus: %d files read by both, %d instances agreed, %d files with known "
                "differences, %d differing\n",
                both, agreed, known, differing);
    EXPECT_GT(both, 0);
}

}  // namespace
