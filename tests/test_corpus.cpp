// The corpus of real and broken calendar files: a round trip (parse, render, parse the
// rendering, render again; the two renderings must be equal, and the sanitizer build checks
// that nothing crashes or leaks on the way), and no error from a line RFC 5545 allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sked.h"
#include "sked.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(SKED_CORPUS_DIR, ec)) return files;
    for (const auto &entry : fs::recursive_directory_iterator(SKED_CORPUS_DIR, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".ics")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The rendering of the tree parsed from `text`, or "" when no tree results.
std::string parse_and_render(const std::string &text) {
    skedcomponent root = skedparser_parse_string(text.c_str());
    if (root == nullptr) return "";
    const char *out = skedcomponent_as_sked_string(root);
    std::string rendered = out ? out : "";
    skedcomponent_free(root);
    return rendered;
}

TEST(Corpus, RenderingIsStableOverARoundTrip) {
    const std::vector<fs::path> files = corpus_files();
    if (files.empty())
        GTEST_SKIP() << "needs the calendar corpus at " << SKED_CORPUS_DIR
                     << " (shared/corpus beside the source tree), which is absent: the round trip is not checked";
    int trees = 0;
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        const std::string first = parse_and_render(read_file(file));
        if (first.empty()) continue;  // no component in the file
        ++trees;
        const std::string second = parse_and_render(first);
        EXPECT_EQ(second, first);
    }
    EXPECT_GT(trees, 0);
}

// Whether `text` is valid UTF-8 (lead bytes followed by as many continuation bytes as they
// announce; a file that is not gives lines that are not).
bool utf8_text(const std::string &text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (more == 9) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

// Every physical line of `text` at most 75 octets, valid UTF-8 on its own, ended by CR LF.
// Returns the first offending line, or "" when all are well formed.
std::string first_bad_line(const std::string &text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return "(no CR LF at the end) " + text.substr(at, 80);
        const std::string line = text.substr(at, end - at);
        if (line.size() > 75 || line.find_first_of("\r\n") != std::string::npos || !utf8_text(line)) return line;
        at = end + 2;
    }
    return "";
}

// Parse, render in the RFC 5545 layout, parse that again: the second tree is the first (their
// classic renderings, a dump of every property, parameter and value, are equal), and the
// rendering is made of well-formed physical lines.
TEST(Corpus, Rfc5545LayoutRoundTripsTheTree) {
    const std::vector<fs::path> files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << SKED_CORPUS_DIR;
    int trees = 0;
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        const std::string original = read_file(file);
        skedcomponent first = skedparser_parse_string(original.c_str());
        if (first == nullptr) continue;
        ++trees;
        const std::string dump = skedcomponent_as_sked_string(first);
        const std::string rendered = skedcomponent_as_sked_string_with(first, SKED_RENDER_RFC5545);
        skedcomponent_free(first);
        if (utf8_text(original)) {
            EXPECT_EQ(first_bad_line(rendered), "");
        }
        skedcomponent second = skedparser_parse_string(rendered.c_str());
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(std::string(skedcomponent_as_sked_string(second)), dump);
        skedcomponent_free(second);
    }
    EXPECT_GT(trees, 0);
}

// Error properties the parser records in `c` and below it.
int count_errors(skedcomponent c) { return skedcomponent_count_errors(c); }

// Every line that RFC 5545 allows is read: the only files with error properties are those
// below, each holding lines that RFC 5545 rejects (the comment says which), and the count of
// error properties in each is pinned. Every other file reads without a single error.
TEST(Corpus, NoErrorFromALineTheRfcAllows) {
    const std::vector<fs::path> files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << SKED_CORPUS_DIR;
    const std::map<std::string, int> deliberate = {
        {"golang-ical/davx5_time_forms.ics", 2},  // dates with a Z (20210527Z)
        {"ical-net/drupal_quoted_printable.ics", 4},  // raw line breaks inside quoted-printable text
        {"ical-net/duplicate_value_param.ics", 1},  // a second VALUE=OTHER
        {"ical-net/invalid_dtstart_digits.ics", 2},  // DTSTART:1234, DTEND:5678
        {"ical-net/windows_calendar_utf16.ics", 1},  // UTF-16, read as bytes
        {"ical4android/latin1_bad_dates.ics", 2},  // date-times ending in a second T
        {"ical4android/utf8_color_email.ics", 2},  // date-times ending in a second T
        {"ical4j/apple_ical1_no_uid.ics", 3},  // DTEND:2005, and the input ends inside an event
        {"ical4j/apple_iphone_structured_location.ics", 1},  // a backslash-escaped ';' in a bare parameter value
        {"ical4j/lastfm_feed.ics", 1},  // GEO:;
        {"ical4j/nextcloud_alarms.ics", 1},  // weeks and days in one duration (P1W6DT15H)
        {"ical4j/outlook11_freebusy_bad_dates.ics", 8},  // seven-digit dates (2006717T080000Z)
        {"ical4j/trumba_blank_lines_broken_fold.ics", 1},  // a continuation line that lost its fold space
        {"ics-parser/dtend_none.ics", 1},  // DTEND:None
        {"ics-parser/exchange_raw_newlines.ics", 8},  // raw line breaks inside a DESCRIPTION
        {"ics-parser/google_features_sample.ics", 3},  // DTSTART:20171032, a four-digit time, a raw line break
        {"khal/invalid_tzoffset.ics", 1},  // TZOFFSETFROM:+5328
        {"python-ical/missing_colon.ics", 1},  // a property line without ':'
        {"python-ical/param_without_colon.ics", 1},  // a property line without ':'
        {"python-ical/proton_quoted_value_param.ics", 1},  // VALUE= holding free text
        {"python-ical/text_after_quote.ics", 1},  // text after a closing quote
        {"python-ical/unterminated_quote.ics", 1},  // an unterminated quote
        {"python-icalendar/bad_utc_offset.ics", 2},  // UTC offsets +5744
        {"python-icalendar/broken_double_semicolon.ics", 1},  // an empty parameter (;;)
        {"python-icalendar/broken_dtstart.ics", 1},  // DTSTART:INVALID-DATE
        {"python-icalendar/escaped_chars_cn.ics", 1},  // backslash escapes in a bare CN
        {"python-icalendar/exchange_cdo_missing_event.ics", 1},  // blanks in a BYDAY list
        {"python-icalendar/fuzz_nul_in_name.ics", 2},  // a NUL byte in a BEGIN line
        {"python-icalendar/huge_duration.ics", 1},  // a week count beyond 32 bits
        {"python-icalendar/invalid_rdate_period.ics", 1},  // a six-digit date in a period
        {"python-icalendar/junk_line_x.ics", 1},  // a line that is only 'X'
        {"python-icalendar/rscale_rfc7529.ics", 4},  // RSCALE and SKIP (RFC 7529, not RFC 5545)
        {"python-icalendar/sixt_french_freebusy.ics", 2},  // property lines without ':'
        {"python-icalendar/truncated_no_end.ics", 1},  // the input ends inside the calendar
        {"python-icalendar/tz_vaduz_rdate.ics", 1},  // SUMMARY=testevent
        {"python-icalendar/whitespace_in_names.ics", 1},  // blanks inside names
        {"recurring-ical-events/rrule_typo_untl.ics", 1},  // UNTL=
        {"recurring-ical-events/thunderbird_invalid_triggers.ics", 1},  // RELATED=ENDE
        {"ruby-icalendar/apple_mac_time_events.ics", 2},  // VALUE=DATE TIME
        {"ruby-icalendar/bad_line_no_colon.ics", 1},  // a line without ':'
        {"ruby-icalendar/bad_location_param.ics", 1},  // VALUE= holding an address
        {"vobject/bad_trigger.ics", 1},  // TRIGGER:a20021028120000
        {"vobject/badline_names.ics", 2},  // '/' and '_' in names
        {"vobject/dimex_escaped_rrule.ics", 1},  // an escaped ';' inside RRULE
        {"vobject/forcecom_space_after_colon.ics", 1},  // a blank before the date-time
    };
    std::size_t found = 0;
    for (const fs::path &file : files) {
        const std::string name = fs::relative(file, SKED_CORPUS_DIR).generic_string();
        SCOPED_TRACE(name);
        // The whole file, as sked check reads it (a NUL byte does not end the text).
        const std::string text = read_file(file);
        sked::Component root = sked::parse(std::string_view(text));
        const int errors = root ? count_errors(root.get()) : 0;
        const auto it = deliberate.find(name);
        EXPECT_EQ(errors, it != deliberate.end() ? it->second : 0);
        if (it != deliberate.end()) ++found;
    }
    EXPECT_EQ(found, deliberate.size()) << "a file named in the table is missing from the corpus";
}

}  // namespace
