// Time zones: built-in zones from the system's TZif files, Windows names, VTIMEZONE
// components, and the RFC 5545 reading of wall-clock times; checked against Python's
// zoneinfo for every zone of the system database, and against broken and hostile input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sked.h"
#include "sked_test.h"

namespace {

// Fields go in as given, so tests can also build times that don't exist, such as minute -1 or 29
// February 2021. Leaving out `utc` gives a wall-clock time. is_date is not a parameter; a test
// that needs a date sets it afterwards.
skedtimetype dt(int y, int mo, int d, int h, int mi, int s, int utc = 0) {
    return sked_test::date_time(y, mo, d, h, mi, s, utc);
}

// The text ends in Z for a UTC time and has no suffix for a local one, so comparing texts checks
// the UTC flag together with the fields.
std::string text(const skedtimetype &t) { return sked_test::time_text(t); }

// Seconds since 1970 of the fields of `t`, and back, for comparing with the oracle's numbers.
long long seconds(const skedtimetype &t) { return sked_test::epoch_seconds(t); }
// No zone is applied: `utc` just labels the result, and the same count gives the same fields
// either way. This lets compare() handle wall-clock times as plain numbers.
skedtimetype from_seconds(long long s, int utc) { return sked_test::from_epoch_seconds(s, utc); }

// unique_ptr skips the deleter for a null pointer, so a Zone can hold the result of a refused load
// and be tested against nullptr.
struct ZoneCloser {
    void operator()(skedtimezone z) const { skedtimezone_free(z); }
};
using Zone = std::unique_ptr<skedtimezone_impl, ZoneCloser>;

// ---- Fixed cases ------------------------------------------------------------------------

struct ToUtcCase {
    const char *zone;
    skedtimetype local;
    const char *utc;
    // Shown in the failure trace, but also read by the test: a row whose text contains "gap" or
    // "never" skips the check of the way back. Choose the wording of a new row with that in mind.
    const char *why;
};

// Worked rows: 02:30 in New York's gap is read at -05:00, the offset before it, giving 07:30Z; the
// repeated 01:30 is read at -04:00, its first pass, giving 05:30Z. Apia's missing 30 December is a
// gap of a whole day: noon at the earlier -10:00 gives 22:00Z.
const ToUtcCase kToUtc[] = {
    // clocks go forward: a skipped time is read with the offset before the gap
    {"America/New_York", dt(2007, 3, 11, 2, 30, 0), "20070311T073000Z", "in the gap"},
    {"America/New_York", dt(2007, 3, 11, 1, 59, 59), "20070311T065959Z", "just before the gap"},
    {"America/New_York", dt(2007, 3, 11, 3, 0, 0), "20070311T070000Z", "just after the gap"},
    // clocks go back: a repeated time is its first occurrence
    {"America/New_York", dt(2007, 11, 4, 1, 30, 0), "20071104T053000Z", "repeated hour"},
    {"America/New_York", dt(2007, 11, 4, 2, 0, 0), "20071104T070000Z", "after the repeat"},
    {"Europe/Berlin", dt(2021, 3, 28, 2, 15, 0), "20210328T011500Z", "gap"},
    {"Europe/Berlin", dt(2021, 10, 31, 2, 15, 0), "20211031T001500Z", "repeat"},
    // southern hemisphere: daylight time across the new year
    {"Australia/Sydney", dt(2021, 1, 15, 12, 0, 0), "20210115T010000Z", "summer"},
    {"Australia/Sydney", dt(2021, 4, 4, 2, 30, 0), "20210403T153000Z", "repeat"},
    // half-hour daylight saving, and a zone that skipped a whole day
    {"Australia/Lord_Howe", dt(2021, 4, 4, 1, 45, 0), "20210403T144500Z", "30-minute repeat"},
    {"Pacific/Apia", dt(2011, 12, 30, 12, 0, 0), "20111230T220000Z", "the day that never was"},
    // after the last transition of the file: the POSIX rule at its end
    {"America/New_York", dt(2150, 7, 1, 12, 0, 0), "21500701T160000Z", "rule, summer"},
    {"America/New_York", dt(2150, 3, 8, 2, 30, 0), "21500308T073000Z", "rule, gap"},
    {"Europe/Berlin", dt(9999, 12, 31, 23, 0, 0), "99991231T220000Z", "last year"},
    {"UTC", dt(1, 1, 1, 0, 0, 0), "00010101T000000Z", "first year"},
    // Windows names map to IANA zones
    {"W. Europe Standard Time", dt(2021, 7, 1, 12, 0, 0), "20210701T100000Z", "windows"},
    {"eastern standard time", dt(2021, 1, 1, 12, 0, 0), "20210101T170000Z", "windows, any case"},
};

// Converts each row to UTC, compares the text, then converts that result back through the same
// zone.
TEST(TimezoneBuiltin, ReadsWallClockTimesAsRfc5545Says) {
    for (const ToUtcCase &c : kToUtc) {
        SCOPED_TRACE(std::string(c.zone) + " " + text(c.local) + ": " + c.why);
        Zone z(skedtimezone_new_builtin(c.zone));
        ASSERT_NE(z, nullptr);
        const skedtimetype u = skedtimezone_to_utc(z.get(), c.local);
        EXPECT_EQ(text(u), c.utc);
        // and back: from_utc gives the wall clock again, except for a time that never occurs
        const skedtimetype back = skedtimezone_from_utc(z.get(), u);
        EXPECT_EQ(back.is_utc, 0);
        // A skipped time can't come back: New York's 02:30 becomes 07:30Z, which is 03:30 on the
        // wall after the change. A repeated time does, because its first occurrence maps to one
        // instant. The match is on a substring, so the rows just before and just after the gap are
        // left out as well.
        if (std::strstr(c.why, "gap") == nullptr && std::strstr(c.why, "never") == nullptr) {
            EXPECT_EQ(text(back), text(c.local));
        }
    }
}

// Covers inputs that are not plain wall-clock times, in a zone with a fixed +09:00 in 2020 so that
// the expected numbers are simple.
TEST(TimezoneBuiltin, UtcAndDateInputs) {
    Zone z(skedtimezone_new_builtin("Asia/Tokyo"));
    ASSERT_NE(z, nullptr);
    EXPECT_STREQ(skedtimezone_get_tzid(z.get()), "Asia/Tokyo");
    skedtimetype u = dt(2020, 5, 5, 10, 0, 0, 1);
    EXPECT_EQ(text(skedtimezone_to_utc(z.get(), u)), "20200505T100000Z");  // already UTC
    skedtimetype d = dt(2020, 5, 5, 0, 0, 0);
    // With the flag set the value stands for a whole day. Midnight of 5 May at +09:00 is 15:00Z on
    // 4 May, and the result must be a date-time, hence the check that is_date is cleared.
    d.is_date = 1;
    const skedtimetype du = skedtimezone_to_utc(z.get(), d);  // midnight of the day
    EXPECT_EQ(text(du), "20200504T150000Z");
    EXPECT_EQ(du.is_date, 0);
    EXPECT_EQ(text(skedtimezone_from_utc(z.get(), u)), "20200505T190000");
    EXPECT_EQ(skedtimezone_get_utc_offset(z.get(), u), 9 * 3600);
}

// Both directions must refuse a time outside the calendar or outside years 1 to 9999. The two ends
// of that range are accepted by rows of kToUtc, so together the tests pin the limits from both
// sides.
TEST(TimezoneBuiltin, InvalidTimesGiveANullTime) {
    Zone z(skedtimezone_new_builtin("Europe/Paris"));
    ASSERT_NE(z, nullptr);
    const skedtimetype bad[] = {dt(2021, 2, 29, 0, 0, 0), dt(2021, 13, 1, 0, 0, 0), dt(0, 1, 1, 0, 0, 0),
                                dt(10000, 1, 1, 0, 0, 0), dt(2021, 1, 1, 24, 0, 0), dt(2021, 1, 1, 0, -1, 0)};
    for (const skedtimetype &t : bad) {
        SCOPED_TRACE(text(t));
        // The error variable keeps its value between calls, so it is cleared before each
        // conversion; otherwise the second check could pass on the error left by the first.
        skederror_clear_errno();
        const skedtimetype r = skedtimezone_to_utc(z.get(), t);
        EXPECT_EQ(r.year, 0);
        // Year 0 marks the null time, yet one of the inputs has year 0 itself. The error code is
        // what shows that the input was refused and not merely handed back.
        EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
        skederror_clear_errno();
        EXPECT_EQ(skedtimezone_from_utc(z.get(), t).year, 0);
        EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
    }
}

// Takes a sample of seven names through two steps, the mapping to an IANA name and then the
// loading of that zone.
TEST(TimezoneBuiltin, EveryWindowsNameOfTheTableLoads) {
    const char *names[] = {"W. Europe Standard Time", "Pacific Standard Time", "UTC", "UTC+12",
                           "Tokyo Standard Time", "India Standard Time", "Romance Standard Time"};
    for (const char *n : names) {
        SCOPED_TRACE(n);
        const char *iana = skedtimezone_windows_to_iana(n);
        ASSERT_NE(iana, nullptr);
        // Loads the mapped name, not the Windows one, so a mapping to a zone that the system
        // database lacks fails here.
        Zone z(skedtimezone_new_builtin(iana));
        EXPECT_NE(z, nullptr) << iana;
    }
    // An unknown or empty name must give null, not some default zone.
    EXPECT_EQ(skedtimezone_windows_to_iana("Mars Standard Time"), nullptr);
    EXPECT_EQ(skedtimezone_windows_to_iana(""), nullptr);
}

// ---- Names that must not reach a file outside the zone directory --------------------------

class ZoneDir : public ::testing::Test {
  protected:
    // Points TZDIR at a `zones` directory one level below the temporary one. That leaves room
    // beside it for files that exist and are readable but lie outside the zone directory.
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/sked-zones-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char *old = std::getenv("TZDIR");
        had_old_ = old != nullptr;
        // Copied before setenv below, which may invalidate the pointer that getenv returned.
        if (had_old_) old_ = old;
        setenv("TZDIR", (dir_ + "/zones").c_str(), 1);
        ASSERT_EQ(mkdir((dir_ + "/zones").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir_ + "/zones/Area").c_str(), 0700), 0);
        // Read by absolute path, so the changed TZDIR has no effect on it. The string is empty
        // when the system has no such file, and the tests then skip.
        berlin_ = read("/usr/share/zoneinfo/Europe/Berlin");
    }
    // The environment belongs to the whole process: without restoring it, later tests would look
    // for their zones in a deleted directory.
    void TearDown() override {
        if (had_old_)
            setenv("TZDIR", old_.c_str(), 1);
        else
            unsetenv("TZDIR");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // A file that can't be opened gives an empty string, not an error.
    static std::string read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // `rel` is relative to the temporary directory, not to `zones`. An existing file is truncated,
    // which lets loops reuse one name, and the stream closes on return, so the data is on hand for
    // the next load.
    void write(const std::string &rel, const std::string &data) {
        std::ofstream out(dir_ + "/" + rel, std::ios::binary);
        out << data;
    }
    std::string dir_, old_, berlin_;
    // Tells an unset TZDIR from one set to an empty string, since each needs a different restore.
    bool had_old_ = false;
};

// Both files hold the same valid data, so a refusal can come from the name or the place it leads
// to, not from the contents.
TEST_F(ZoneDir, PathsNeverLeaveTheDirectory) {
    if (berlin_.empty()) GTEST_SKIP() << "no /usr/share/zoneinfo/Europe/Berlin";
    write("zones/Area/Good", berlin_);
    write("outside", berlin_);  // a valid zone file, but outside the directory
    ASSERT_EQ(symlink((dir_ + "/outside").c_str(), (dir_ + "/zones/Area/Link").c_str()), 0);
    // The target is relative to the link's own directory, so it resolves to zones/Area/Good.
    ASSERT_EQ(symlink("Good", (dir_ + "/zones/Area/Inside").c_str()), 0);
    Zone good(skedtimezone_new_builtin("Area/Good"));
    EXPECT_NE(good, nullptr);
    Zone inside(skedtimezone_new_builtin("Area/Inside"));
    EXPECT_NE(inside, nullptr) << "a link that stays inside the directory is followed";
    // Several of these would open a valid file if passed straight to the file system:
    // "Area/../../outside" leads to the copy beside `zones`, and "Area//Good" and "Area/./Good"
    // lead to Good itself. Those last two must be refused for their spelling alone.
    const char *hostile[] = {"../outside", "Area/../../outside", "/etc/passwd", "../../etc/passwd",
                             "Area//Good", "Area/./Good", "Area/Good/", "Area/Link", "Area", ".", "",
                             "Area/Good\n", "Area/G*od"};
    for (const char *name : hostile) {
        SCOPED_TRACE(name);
        skederror_clear_errno();
        Zone z(skedtimezone_new_builtin(name));
        EXPECT_EQ(z, nullptr);
        EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
    }
}

// Tries prefixes of a real zone file, then whole files that are wrong in a single respect or not
// zone files at all.
TEST_F(ZoneDir, TruncatedAndForeignFilesAreRefused) {
    if (berlin_.empty()) GTEST_SKIP() << "no /usr/share/zoneinfo/Europe/Berlin";
    // Cuts of a real file short of its end, at every byte of the headers and the footer and
    // across the tables between: each is refused, none is read past its end.
    for (std::size_t n = 0; n < berlin_.size(); n += (n < 120 || n + 120 > berlin_.size()) ? 1 : 7) {
        write("zones/Area/Cut", berlin_.substr(0, n));
        skederror_clear_errno();
        Zone z(skedtimezone_new_builtin("Area/Cut"));
        ASSERT_EQ(z, nullptr) << "cut at " << n;
        EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
    }
    write("zones/Area/Whole", berlin_);
    // The control: the uncut data loads, so the refusals above come from the cuts.
    EXPECT_NE(Zone(skedtimezone_new_builtin("Area/Whole")), nullptr);
    // A transition's type index beyond the type count, in the 64-bit block that is read.
    auto count = [&](std::size_t at) {
        // Reads a big-endian 32-bit count. The cast to uint8_t comes first because char may be
        // signed, and a byte of 0x80 or more would otherwise widen to a huge value.
        return (std::size_t(std::uint8_t(berlin_[at])) << 24) | (std::size_t(std::uint8_t(berlin_[at + 1])) << 16) |
               (std::size_t(std::uint8_t(berlin_[at + 2])) << 8) | std::size_t(std::uint8_t(berlin_[at + 3]));
    };
    // Size of the first data block, with its 4-byte times, which must be stepped over. A
    // transition takes 4 + 1 bytes, a type 6, a leap second 4 + 4, and the rest one byte each.
    // With 3 transitions, 2 types and 8 name characters alone, that is 15 + 12 + 8 = 35.
    const std::size_t v1 = count(32) * 5 + count(36) * 6 + count(40) + count(28) * 8 + count(24) + count(20);
    std::string bad_index = berlin_;
    // Skips the first 44-byte header, its block, the second header and that block's 8-byte times,
    // landing on the type indexes; + 5 picks the sixth. The zone therefore needs at least six
    // transitions.
    bad_index[44 + v1 + 44 + count(44 + v1 + 32) * 8 + 5] = 100;
    std::string bad_version = berlin_;
    bad_version[4] = '9';
    // The third entry has a valid magic and version, but its header counts are all 0xFFFFFFFF, so
    // sizes computed from them go far beyond the 105 bytes present. The array holds std::string
    // because the data contains zero bytes.
    const std::string foreign[] = {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", std::string(4096, '\0'),
                                   "TZif2" + std::string(100, '\xff'), bad_index, bad_version};
    for (const std::string &data : foreign) {
        write("zones/Area/Foreign", data);
        skederror_clear_errno();
        EXPECT_EQ(Zone(skedtimezone_new_builtin("Area/Foreign")), nullptr);
        EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
    }
}

// ---- The oracle: every zone of the system database against zoneinfo -----------------------

struct OracleZone {
    std::string name;
    std::string rdate, rrule;  // VTIMEZONE texts
    struct Point {
        char kind;  // 'U': from UTC, 'L': to UTC
        // For 'U', a is a UTC instant and b the offset from UTC in seconds. For 'L', a is a
        // wall-clock time counted as if it were UTC, and b the expected UTC instant.
        long long a, b;
        // Letters of the sources this point holds for: 'b' built-in zone, 'r' the rdate text, 'g'
        // the rrule text. compare() skips a point whose mask lacks its source.
        std::string mask;
    };
    std::vector<Point> points;
};

// Locates the reference script beside this source file through the path the compiler was given, so
// a relative path depends on the working directory.
std::string script_dir() {
    std::string f = __FILE__;
    return f.substr(0, f.rfind('/'));
}

// Runs the reference script; false (and a reason) when python3 or zoneinfo is not there.
bool load_oracle(std::vector<OracleZone> *zones, std::string *why) {
    // The process id keeps test runs in parallel from overwriting each other's output.
    const std::string out = "/tmp/sked-zone-oracle-" + std::to_string(getpid()) + ".txt";
    const std::string cmd = "python3 '" + script_dir() + "/zone_oracle.py' '" + out + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        *why = "python3 with zoneinfo is not available";
        std::remove(out.c_str());
        return false;
    }
    std::ifstream in(out);
    std::string line;
    OracleZone *cur = nullptr;
    std::string *vtz = nullptr;
    while (std::getline(in, line)) {
        // Inside a VTIMEZONE text, lines are taken verbatim up to ENDVTZ. This test comes first so
        // that a content line is not mistaken for a record of the script.
        if (vtz != nullptr) {
            if (line == "ENDVTZ")
                vtz = nullptr;
            else
                *vtz += line + "\r\n";
        } else if (line.rfind("ZONE ", 0) == 0) {
            zones->push_back({line.substr(5), "", "", {}});
            // Set anew for each zone, because push_back may move the earlier elements. `vtz`
            // points into the same element and stays valid, as no zone is added before ENDVTZ
            // clears it.
            cur = &zones->back();
        } else if (line == "VTZ rdate") {
            vtz = &cur->rdate;
        } else if (line == "VTZ rrule") {
            vtz = &cur->rrule;
        } else if (line[0] == 'U' || line[0] == 'L') {
            OracleZone::Point p;
            char mask[8] = {0};
            // Starts after the kind letter and the space. %7s leaves room for the terminator in
            // the 8-byte mask, and a line without its three fields is dropped.
            if (std::sscanf(line.c_str() + 2, "%lld %lld %7s", &p.a, &p.b, mask) != 3) continue;
            p.kind = line[0];
            p.mask = mask;
            cur->points.push_back(p);
        }
    }
    std::remove(out.c_str());
    if (zones->empty()) *why = "the reference script gave no zones";
    return !zones->empty();
}

// Compares one zone with the oracle's points that hold for `source`; returns the mismatches.
int compare(skedtimezone z, const OracleZone &oz, char source, int *checked) {
    // Counts every mismatch, but reports just the first three for this zone and source, so that
    // one wrong rule doesn't flood the log.
    int bad = 0;
    for (const OracleZone::Point &p : oz.points) {
        if (p.mask.find(source) == std::string::npos) continue;
        // Added to the caller's total, which runs on across zones.
        ++*checked;
        if (p.kind == 'U') {
            const skedtimetype u = from_seconds(p.a, 1);
            const skedtimetype local = skedtimezone_from_utc(z, u);
            // The offset is the local fields counted as seconds minus the UTC instant: 19:00 local
            // for 10:00Z gives 32400.
            if (seconds(local) - p.a != p.b) {
                if (++bad <= 3)
                    ADD_FAILURE() << oz.name << " [" << source << "] from_utc " << text(u) << ": offset "
                                  << seconds(local) - p.a << ", zoneinfo " << p.b;
            }
        } else {
            const skedtimetype local = from_seconds(p.a, 0);
            const skedtimetype u = skedtimezone_to_utc(z, local);
            if (seconds(u) != p.b) {
                if (++bad <= 3)
                    ADD_FAILURE() << oz.name << " [" << source << "] to_utc " << text(local) << ": "
                                  << text(u) << ", zoneinfo " << text(from_seconds(p.b, 1));
            }
        }
    }
    return bad;
}

TEST(TimezoneOracle, EveryBuiltinZoneAgreesWithZoneinfo) {
    std::vector<OracleZone> zones;
    std::string why;
    if (!load_oracle(&zones, &why)) GTEST_SKIP() << why;
    int checked = 0, bad = 0, missing = 0;
    for (const OracleZone &oz : zones) {
        Zone z(skedtimezone_new_builtin(oz.name.c_str()));
        if (z == nullptr) {
            ++missing;
            // Not fatal, so one absent zone doesn't hide the results of those after it.
            ADD_FAILURE() << "no built-in zone " << oz.name;
            continue;
        }
        bad += compare(z.get(), oz, 'b', &checked);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(missing, 0);
    std::printf("built-in zones: %zu zones, %d instants compared, %d differ\n", zones.size(), checked, bad);
}

// Accepts a bare VTIMEZONE or a component that contains one. Returns null when parsing fails, when
// there is no VTIMEZONE or when it is refused; otherwise the caller frees the zone.
skedtimezone vtimezone(const std::string &text) {
    skedcomponent c = skedparser_parse_string(text.c_str());
    if (c == nullptr) return nullptr;
    skedcomponent v = skedcomponent_isa(c) == SKED_VTIMEZONE_COMPONENT
                          ? c
                          : skedcomponent_get_first_component(c, SKED_VTIMEZONE_COMPONENT);
    skedtimezone z = v != nullptr ? skedtimezone_new_from_component(v) : nullptr;
    // Frees the root, which covers `v` whether it is the root itself or a child. The tests use the
    // zone after this point, so it must not depend on the component.
    skedcomponent_free(c);
    return z;
}

TEST(TimezoneOracle, VtimezonesBuiltFromZoneinfoAgreeInBothStyles) {
    std::vector<OracleZone> zones;
    std::string why;
    if (!load_oracle(&zones, &why)) GTEST_SKIP() << why;
    int checked = 0, bad = 0;
    for (const OracleZone &oz : zones) {
        // Pairs each text with its mask letter, since the two styles need not hold for the same
        // instants.
        for (const auto &[style, source] : {std::pair{&oz.rdate, 'r'}, std::pair{&oz.rrule, 'g'}}) {
            Zone z(vtimezone(*style));
            if (z == nullptr) {
                ++bad;
                ADD_FAILURE() << oz.name << " [" << source << "]: VTIMEZONE refused\n" << *style;
                continue;
            }
            // One side is a std::string, so this compares characters and not pointers.
            EXPECT_EQ(skedtimezone_get_tzid(z.get()), oz.name);
            bad += compare(z.get(), oz, source, &checked);
        }
    }
    EXPECT_EQ(bad, 0);
    std::printf("VTIMEZONEs: %zu zones in two styles, %d instants compared, %d differ\n", zones.size(), checked,
                bad);
}

// ---- VTIMEZONE by hand --------------------------------------------------------------------

const char kNewYork[] =
    "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

TEST(TimezoneVtimezone, ShapesOfObservances) {
    struct Case {
        const char *text;
        skedtimetype local;
        const char *utc;
    };
    // The strings are named locals because the cases keep their c_str() pointers, which must stay
    // valid until the loop ends.
    const std::string ny = kNewYork;
    const std::string only_standard =
        "BEGIN:VTIMEZONE\r\nTZID:Fixed\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // An UNTIL in UTC east of Greenwich: 01:00Z is 02:00 local, so the 2010 onset is kept.
    const std::string until_east =
        "BEGIN:VTIMEZONE\r\nTZID:East\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:20000326T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;UNTIL=20100328T010000Z\r\nEND:DAYLIGHT\r\n"
        "BEGIN:STANDARD\r\nDTSTART:20001029T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // Outlook's shape: a 1601 start, and the rule of a single onset.
    const std::string outlook =
        "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
        "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    // The 2014 onset is written before the 2011 one, so the zone must order onsets by time, not by
    // position. Midnight on 1 January 2012 is read at +04:00, giving 20:00Z the day before; in
    // 2015 it is +03:00, giving 21:00Z.
    const std::string one_onset =
        "BEGIN:VTIMEZONE\r\nTZID:Once\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\n"
        "BEGIN:STANDARD\r\nDTSTART:20141026T020000\r\nTZOFFSETFROM:+0400\r\nTZOFFSETTO:+0300\r\n"
        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:20110327T020000\r\nTZOFFSETFROM:+0300\r\n"
        "TZOFFSETTO:+0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    // Before the first onset the offset is that onset's TZOFFSETFROM: noon in New York in July
    // 2000 is read at -05:00, giving 17:00Z. For the rule with an UNTIL, noon in July 2010 is at
    // +02:00 (10:00Z), but in July 2011 it stays at +01:00 (11:00Z).
    const Case cases[] = {
        {ny.c_str(), dt(2007, 3, 11, 2, 30, 0), "20070311T073000Z"},  // gap
        {ny.c_str(), dt(2007, 11, 4, 1, 30, 0), "20071104T053000Z"},  // repeat: first
        {ny.c_str(), dt(2030, 7, 4, 12, 0, 0), "20300704T160000Z"},
        {ny.c_str(), dt(2000, 7, 4, 12, 0, 0), "20000704T170000Z"},  // before the first onset
        {only_standard.c_str(), dt(2020, 6, 1, 0, 0, 0), "20200531T183000Z"},
        {until_east.c_str(), dt(2010, 7, 1, 12, 0, 0), "20100701T100000Z"},
        {until_east.c_str(), dt(2011, 7, 1, 12, 0, 0), "20110701T110000Z"},  // rule ended
        {outlook.c_str(), dt(2021, 3, 28, 2, 30, 0), "20210328T013000Z"},
        {outlook.c_str(), dt(2021, 10, 31, 2, 30, 0), "20211031T003000Z"},
        {outlook.c_str(), dt(1700, 7, 1, 12, 0, 0), "17000701T100000Z"},
        {one_onset.c_str(), dt(2012, 1, 1, 0, 0, 0), "20111231T200000Z"},
        {one_onset.c_str(), dt(2015, 1, 1, 0, 0, 0), "20141231T210000Z"},
    };
    for (const Case &c : cases) {
        // The first 40 characters reach into the TZID line, enough to tell which component failed.
        SCOPED_TRACE(std::string(c.text).substr(0, 40) + " " + text(c.local));
        Zone z(vtimezone(c.text));
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(text(skedtimezone_to_utc(z.get(), c.local)), c.utc);
    }
}

TEST(TimezoneVtimezone, BrokenComponentsAreRefused) {
    const std::string head = "BEGIN:VTIMEZONE\r\nTZID:Bad\r\n";
    const std::string tail = "END:VTIMEZONE\r\n";
    // Wraps properties in a STANDARD observance, so each case shows just the lines that matter.
    auto obs = [](const std::string &body) { return "BEGIN:STANDARD\r\n" + body + "END:STANDARD\r\n"; };
    const std::string cases[] = {
        head + tail,                                                                      // no observance
        head + obs("DTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\n") + tail,          // no TZOFFSETTO
        head + obs("DTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+9999\r\n") + tail,
        head + obs("DTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:-2400\r\n") + tail,
        head + obs("TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n") + tail,                 // no DTSTART
        head + obs("DTSTART;VALUE=DATE:19700101\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n") + tail,
        // a rule with millions of onsets before the horizon
        head + obs("DTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n"
                   "RRULE:FREQ=SECONDLY\r\n") + tail,
    };
    for (const std::string &c : cases) {
        SCOPED_TRACE(c);
        skederror_clear_errno();
        Zone z(vtimezone(c));
        EXPECT_EQ(z, nullptr);
        EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
    }
    // Passed directly, because vtimezone() would look for a VTIMEZONE inside the event and not
    // make the call under test. The refusal leaves the component with the caller, who frees it
    // below.
    skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
    skederror_clear_errno();
    EXPECT_EQ(skedtimezone_new_from_component(event), nullptr);
    EXPECT_EQ(skederrno, SKED_MALFORMEDDATA_ERROR);
    skedcomponent_free(event);
}

}  // namespace
