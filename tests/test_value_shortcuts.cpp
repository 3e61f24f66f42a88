// The shortcuts of value_from_text for common shapes (dates, date-times, durations,
// integers, texts, addresses, rules) against the full road of syntax check and grammar:
// over a table of awkward texts, texts made by mutating common shapes, and every value of
// the corpus and of a generated calendar, both must give the same status and the same value
// to the last byte of its record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sked.h"
#include "sked_test.h"
#include "skedinternal.h"
#include "skedvalue_internal.h"

namespace {

// Every kind the parser asks the value reader for that a shortcut reads, and the kinds
// around them, which must still decline to the full road.
const skedvalue_kind kKinds[] = {
    SKED_DATE_VALUE,     SKED_DATETIME_VALUE, SKED_DATETIMEDATE_VALUE, SKED_DATETIMEPERIOD_VALUE,
    SKED_PERIOD_VALUE,   SKED_TRIGGER_VALUE,  SKED_DURATION_VALUE,     SKED_TIME_VALUE,
    SKED_UTCOFFSET_VALUE, SKED_INTEGER_VALUE, SKED_FLOAT_VALUE,        SKED_TEXT_VALUE,
    SKED_CALADDRESS_VALUE, SKED_URI_VALUE,    SKED_RECUR_VALUE,        SKED_BOOLEAN_VALUE,
};

// What one road made of a text: the status and, for a value, every byte that says what it
// holds (a text or rule by its content, not by where it lies).
std::string outcome(sked::Status status, skedvalue v) {
    std::string s = status == sked::Status::ok       ? "ok"
                    : status == sked::Status::refused ? "refused"
                                                      : "out of memory";
    if (v == nullptr) return s;
    char head[64];
    std::snprintf(head, sizeof head, " kind %d form %u parent %p:", sked::detail::value_kind(v), v->form,
                  static_cast<void *>(v->parent));
    s += head;
    auto hex = [&s](const void *p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            char b[4];
            std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char *>(p)[i]);
            s += b;
        }
    };
    switch (sked::detail::owned_block_of(static_cast<skedvalue_kind>(sked::detail::value_kind(v)))) {
        case sked::detail::value_owns::text:
            s += v->data.v_string ? std::string(" text '") + v->data.v_string + "'" : " no text";
            break;
        case sked::detail::value_owns::rule:
            s += " rule ";
            if (v->data.v_recur) hex(v->data.v_recur, v->data.v_recur[0] * sizeof(std::uint16_t));
            break;
        default:
            s += " payload ";
            if (v->form == 2)  // wide: a block of the full payload
                hex(v->data.v_wide, sizeof(skedperiodtype));
            else
                hex(&v->data, sizeof v->data);
            break;
    }
    s += " renders '" + sked_test::text_or_null(skedvalue_as_sked_string(v)) + "'";
    return s;
}

// Both roads over one text; a difference fails the test with the kind and the text.
void expect_same(skedvalue_kind kind, const std::string &text) {
    skedvalue quick = nullptr, full = nullptr;
    const sked::Status quick_status = sked::value_from_text(kind, text.c_str(), &quick);
    const sked::Status full_status = sked::value_from_text_full(kind, text.c_str(), &full);
    EXPECT_EQ(outcome(quick_status, quick), outcome(full_status, full))
        << "kind " << static_cast<int>(kind) << ", text '" << text << "'";
    if (quick) skedvalue_free(quick);
    if (full) skedvalue_free(full);
}

void expect_same_for_every_kind(const std::string &text) {
    for (skedvalue_kind kind : kKinds) expect_same(kind, text);
}

TEST(ValueShortcuts, AgreeWithTheFullRoadOnAwkwardTexts) {
    const char *texts[] = {
        // dates and date-times: the shapes taken, then every way to miss them
        "20261230", "00000101", "99991231", "20261230T123456", "20261230T123456Z", "20261230t123456z",
        "20261230T000000", "20261230T235960Z", "19700101T000000Z",
        "20260001", "20261301", "20261200", "20261232", "20261230T240000", "20261230T236000",
        "20261230T235961", "2026123", "202612301", "20261230T12345", "20261230T1234567", "20261230T123456ZZ",
        "20261230T123456X", "20261230Z", "20261230T", "20261230 T123456", " 20261230", "20261230 ",
        "2026-12-30", "+20261230", "-2026123", "20261230T123456Z/20261231T000000Z",
        "20261230T123456/PT1H", "20261230T123456Z/P1D", "20261230/20261231",
        // bytes just beside the digits, and digits with their high bit set
        "/0261230", ":0261230", "2026123:", "2026123/", "20261230T12345:", "20261230T/23456",
        "2026\xb9" "230", "20261230T1\xb2" "3456", "20261230T123456\xda", "\xb2\xb0\xb2\xb6\xb1\xb2\xb3\xb0",
        // durations
        "P1W", "P12D", "PT1H", "PT15M", "PT30S", "PT1H30M", "PT1M30S", "PT1H30M15S", "P1DT2H", "P1DT2H3M4S",
        "-PT15M", "+PT15M", "-P1D", "PT0S", "P0D", "P1W1D", "P1D1W", "PT1H2S", "PT1S1M", "PT1M1H", "PT1H1H",
        "PT", "P", "PD", "P1", "P1DT", "-P", "--PT1M", "+-PT1M", "p1d", "P1d", "pT1H", "Pt1H", "PT1h",
        "P123456789D", "P1234567890D", "P4294967295D", "P4294967296D", "P12345678901D", "P0000000001D",
        "PT000000000001S", "P1D ", " P1D", "P1DX", "PT1H ", "PT1HX", "PT1HM", "P1W ",
        // times, offsets and other kinds the shortcuts leave alone
        "123456", "123456Z", "+0100", "-0530", "+013015", "TRUE", "false", "1.5",
        // integers
        "0", "-0", "+0", "7", "-7", "+7", "123456789", "-123456789", "1234567890", "2147483647", "2147483648",
        "-2147483648", "-2147483649", "00000000042", "000000000042", "0000000042", "1e3", "", "+", "-", " 1", "1 ",
        "1.0", "0x10",
        // texts and addresses
        "plain text", "a\\,b\\;c\\\\d\\ne\\Nf", "ends with \\", "\\", "\\x unknown", "mailto:a@example.com",
        "mailto:a@example.com\r", "line\nbreak", "cr\r", "\"quoted\"", "semi;colon,comma",
        // rules
        "FREQ=DAILY", "FREQ=DAILY;COUNT=10", "FREQ=WEEKLY;INTERVAL=2;UNTIL=20261231T000000Z",
        "FREQ=MONTHLY;BYMONTHDAY=15;COUNT=12", "FREQ=YEARLY;BYMONTH=1,2,3;BYDAY=2TU,-1FR;WKST=MO",
        "freq=daily;count=3", "FREQ=DAILY;", "FREQ=DAILY;;", "FREQ=DAILY;COUNT=1;COUNT=2", "COUNT=2;FREQ=DAILY",
        "FREQ=DAILY;UNTIL=20261231", "FREQ=DAILY;UNTIL=2026123", "FREQ=DAILY;INTERVAL=0", "FREQ=DAILY;INTERVAL=32768",
        "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU,MO",
        "FREQ=MONTHLY;BYDAY=+1MO", "FREQ=MONTHLY;BYDAY=54MO", "FREQ=MONTHLY;BYMONTHDAY=-31,31",
        "FREQ=MONTHLY;BYMONTHDAY=0", "FREQ=HOURLY;BYHOUR=0,23", "FREQ=HOURLY;BYHOUR=24", "FREQ=DAILY;WKST=XX",
        "FREQ=SOMETIMES", "FREQ=DAILY;BYSETPOS=-1", "FREQ=DAILY;X-NAME=1",
        "FREQ=DAILY;BYSECOND=60", "FREQ=DAILY;BYSECOND=61", "FREQ=DAILY;BYMINUTE=60", "FREQ=DAILY;BYHOUR=-1",
        "FREQ=DAILY;BYYEARDAY=367", "FREQ=DAILY;BYYEARDAY=-0", "FREQ=DAILY;BYWEEKNO=54", "FREQ=DAILY;BYSETPOS=0",
        "FREQ=DAILY;BYMONTH=13", "FREQ=DAILY;BYMONTH=+1", "FREQ=DAILY;BYMONTHDAY=32", "FREQ=DAILY;BYMONTHDAY=001",
        "FREQ=DAILY;UNTIL=20261231T240000Z", "FREQ=DAILY;UNTIL=20261231t000000", "FREQ=DAILY;UNTIL=20261231T000000z",
        "FREQ=DAILY;COUNT=0", "FREQ=DAILY;COUNT=2147483647", "FREQ=DAILY;COUNT=2147483648", "FREQ=DAILY;INTERVAL=32767",
        "FREQ=DAILY;INTERVAL=00001", "FREQ=MONTHLY;BYDAY=53MO", "FREQ=MONTHLY;BYDAY=-53SU", "FREQ=MONTHLY;BYDAY=0MO",
        "FREQ=MONTHLY;BYDAY=1", "FREQ=MONTHLY;BYDAY=MO,", "FREQ=DAILY;WKST=SUN", "FREQ=DAILYX", "FREQ=DAILY;BYDAY",
        "FREQ=SECONDLY", "FREQ=MINUTELY;BYSECOND=5", "FREQ=MINUTELYX", "FREQ=MONTHL", "FREQ=MOUTHLY", "FREQ=",
        "FREQ=YEARLY;BYSETPOS=-1;BYDAY=MO;BYSECOND=0", "BYWEEKNO=1;FREQ=YEARLY;BYHOUR=5",
    };
    for (const char *text : texts) expect_same_for_every_kind(text);
    // Lists of every length around what their record holds.
    const std::pair<const char *, int> lists[] = {{"BYSECOND", 60}, {"BYMINUTE", 59}, {"BYHOUR", 23},
                                                  {"BYMONTHDAY", 31}, {"BYYEARDAY", 366}, {"BYWEEKNO", 53},
                                                  {"BYMONTH", 12}, {"BYSETPOS", 366}};
    for (const auto &[name, most] : lists) {
        std::string text = std::string("FREQ=YEARLY;") + name + "=";
        for (int n = 1; n <= most + 2; ++n) {
            text += (n > 1 ? "," : "") + std::to_string(1 + (n - 1) % most);
            if (n + 3 >= most || n < 3) expect_same(SKED_RECUR_VALUE, text);
        }
    }
    std::string days = "FREQ=WEEKLY;BYDAY=";
    for (int n = 1; n <= 9; ++n) {
        days += n > 1 ? ",MO" : "MO";
        expect_same(SKED_RECUR_VALUE, days);
    }
    // Texts of every length around the blocks of 8 and 16 bytes a text is copied and
    // unescaped in, plain and with a backslash, a CR, an LF or an escape at each place (first,
    // last, across a block's edge).
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string plain;
        for (std::size_t i = 0; i < length; ++i) plain += static_cast<char>('a' + i % 26);
        for (skedvalue_kind kind : {SKED_TEXT_VALUE, SKED_CALADDRESS_VALUE, SKED_URI_VALUE}) {
            expect_same(kind, plain);
            for (std::size_t at = 0; at < length; ++at)
                for (const char *put : {"\\", "\r", "\n", "\\n", "\\\\", "\\;\\x"}) {
                    std::string text = plain;
                    text.replace(at, std::strlen(put), put);
                    text.resize(length);
                    expect_same(kind, text);
                }
        }
    }
}

// Both roads read a TEXT with the same unescaping, so it is held here against a plain reading,
// one byte at a time: known pairs become their character, any other backslash stays, over
// texts of every length around the unescaper's 16-byte blocks with escapes at every place
// and random texts thick with backslashes.
std::string plain_unescape(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const char *pairs = "\\\\;;,,\"\"n\nN\nt\tr\rb\bf\f";
        const char *hit = nullptr;
        for (const char *p = pairs; text[i] == '\\' && next != '\0' && *p != '\0'; p += 2)
            if (p[0] == next) hit = p;
        if (hit != nullptr) {
            out += hit[1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(ValueShortcuts, TextIsUnescapedAsAPlainReadingDoes) {
    auto check = [](const std::string &text) {
        skedvalue v = nullptr;
        ASSERT_EQ(sked::value_from_text(SKED_TEXT_VALUE, text.c_str(), text.size(), &v), sked::Status::ok);
        EXPECT_EQ(std::string(v->data.v_string), plain_unescape(text)) << "text '" << text << "'";
        skedvalue_free(v);
    };
    const char *pairs[] = {"\\", "\\\\", "\\n", "\\N", "\\;", "\\,", "\\\"", "\\t", "\\r", "\\b", "\\f", "\\x", "\\\\n"};
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string plain;
        for (std::size_t i = 0; i < length; ++i) plain += static_cast<char>('A' + i % 26);
        check(plain);
        for (std::size_t at = 0; at < length; ++at)
            for (const char *pair : pairs) {
                std::string text = plain;
                text.replace(at, std::strlen(pair), pair);
                text.resize(length);
                check(text);
            }
    }
    std::mt19937 rng(23);
    const std::string alphabet = "\\\\\\nNt;,\"xa";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t n = std::uniform_int_distribution<std::size_t>(0, 70)(rng); n > 0; --n)
            text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        check(text);
    }
}

// Texts made from the common shapes by a few random edits (a character replaced, inserted,
// dropped or doubled), so that nearly every text lies a step or two away from a shape a
// shortcut takes; and some wholly random texts over the same characters.
TEST(ValueShortcuts, AgreeWithTheFullRoadOnMutatedShapes) {
    const std::string seeds[] = {
        "20261230", "20261230T123456", "20261230T123456Z", "-PT15M", "P1DT2H3M4S", "P2W", "PT1H30M",
        "42", "-2147483648", "123456789", "mailto:a@example.com", "a\\,b\\nc",
        "FREQ=WEEKLY;INTERVAL=2;UNTIL=20261231T000000Z", "FREQ=MONTHLY;BYDAY=2TU,-1FR;COUNT=5",
        "FREQ=YEARLY;BYMONTH=1,12;BYMONTHDAY=-31,1;BYSETPOS=-1,366;WKST=SU;UNTIL=20261231",
        "FREQ=HOURLY;BYHOUR=0,23;BYMINUTE=0,59;BYSECOND=0,60;BYYEARDAY=-366,+1;BYWEEKNO=53,-1",
        "FREQ=WEEKLY;BYDAY=SU,MO,TU,WE,TH,FR,SA;COUNT=123456789",
    };
    const std::string alphabet = "0123456789TtZzPWDHMS+-/;,=\\ FREQDAILYCOUNTBYx";
    std::mt19937 rng(19);
    auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 4000; ++round) {
        std::string text = seeds[pick(std::size(seeds))];
        const std::size_t edits = 1 + pick(3);
        for (std::size_t e = 0; e < edits; ++e) {
            const std::size_t at = text.empty() ? 0 : pick(text.size());
            const char c = alphabet[pick(alphabet.size())];
            switch (pick(4)) {
                case 0: if (!text.empty()) text[at] = c; break;
                case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                case 2: if (!text.empty()) text.erase(at, 1); break;
                default: text.insert(at, text.substr(at, 1 + pick(3))); break;
            }
        }
        expect_same_for_every_kind(text);
    }
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (std::size_t n = pick(18); n > 0; --n) text += alphabet[pick(alphabet.size())];
        expect_same_for_every_kind(text);
    }
}

// Every value text of the corpus and of a generated calendar: the text after the first
// colon of each unfolded line (close enough to what the parser hands over, and all that
// matters here is that the two roads agree on it).
TEST(ValueShortcuts, AgreeWithTheFullRoadOnCalendarValues) {
    std::vector<std::string> calendars;
    std::error_code ec;
    if (std::filesystem::is_directory(SKED_CORPUS_DIR, ec))
        for (const auto &entry : std::filesystem::recursive_directory_iterator(SKED_CORPUS_DIR, ec))
            if (entry.is_regular_file() && entry.path().extension() == ".ics")
                calendars.push_back(sked_test::file_text(entry.path()));
    calendars.push_back(sked_test::generated_calendar(300));
    std::size_t values = 0;
    for (const std::string &calendar : calendars) {
        std::string line;
        auto finish_line = [&] {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                expect_same_for_every_kind(line.substr(colon + 1));
                ++values;
            }
            line.clear();
        };
        for (std::size_t i = 0; i < calendar.size(); ++i) {
            const char c = calendar[i];
            if (c == '\r' && i + 1 < calendar.size() && calendar[i + 1] == '\n') continue;
            if (c != '\n') {
                line += c;
                continue;
            }
            if (i + 1 < calendar.size() && (calendar[i + 1] == ' ' || calendar[i + 1] == '\t')) {
                ++i;  // a folded line goes on
                continue;
            }
            finish_line();
        }
        finish_line();
    }
    if (values < 1000) GTEST_SKIP() << "only " << values << " values: no corpus and no generator here";
}

// Through the parser, which hands each value over with its length: a text one step from a
// shape a shortcut takes is an error property quoting the whole line, and the property is
// gone; the shape itself is read and renders back as it was written.
TEST(ValueShortcuts, RefusedTextsInACalendarAreErrorsWithTheWholeLine) {
    const struct {
        const char *line;
        bool read;
    } cases[] = {
        {"DTSTART:20261230T123456Z", true},
        {"DTSTART:20261301T000000", false},
        {"DTSTART;VALUE=DATE:20261230", true},
        {"DTSTART;VALUE=DATE:20261232", false},
        {"DURATION:PT1H30M", true},
        {"DURATION:PT1H2S", false},
        {"PRIORITY:5", true},
        {"PRIORITY:000000000001", false},
        {"RRULE:FREQ=WEEKLY;COUNT=4;BYDAY=MO,WE", true},
        {"RRULE:FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12,1", false},
        {"RRULE:FREQ=DAILY;INTERVAL=0", false},
        {"ATTENDEE:mailto:a@example.com", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        sked_test::Parsed p(std::string("BEGIN:VEVENT\n") + c.line + "\nEND:VEVENT\n");
        ASSERT_NE(p.root, nullptr);
        skedproperty error = skedcomponent_get_first_property(p.root, SKED_XSKDERROR_PROPERTY);
        if (c.read) {
            EXPECT_EQ(error, nullptr);
            EXPECT_EQ(skedcomponent_count_properties(p.root, SKED_ANY_PROPERTY), 1);
            const std::string text =
                sked_test::text_or_null(skedcomponent_as_sked_string_with(p.root, SKED_RENDER_RFC5545));
            EXPECT_NE(text.find(std::string("\n") + c.line + "\r\n"), std::string::npos) << text;
            continue;
        }
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(skedcomponent_count_properties(p.root, SKED_ANY_PROPERTY), 1) << "only the error is left";
        const std::string message = skedproperty_get_xskderror(error);
        const std::string quoted = std::string("'") + c.line + "'";
        ASSERT_GE(message.size(), quoted.size());
        EXPECT_EQ(message.substr(message.size() - quoted.size()), quoted);
    }
}

// A shortcut fails as the full road does when its value cannot be allocated: out of memory
// for a text either road takes, refused for one neither does, nothing left behind.
TEST(ValueShortcuts, FailAllocationsAsTheFullRoadDoes) {
    const char *texts[] = {"20261230", "20261230T123456Z", "-PT15M", "42", "text\\, escaped", "mailto:a@b",
                           "FREQ=DAILY;COUNT=2", "not a value"};
    for (const char *text : texts) {
        for (skedvalue_kind kind : kKinds) {
            sked::Status status[2];
            for (int road = 0; road < 2; ++road) {
                skedvalue v = nullptr;
                sked::alloc_fail_at(1, true);
                status[road] =
                    road == 0 ? sked::value_from_text(kind, text, &v) : sked::value_from_text_full(kind, text, &v);
                sked::alloc_fail_at(0, false);
                EXPECT_EQ(v, nullptr);
                EXPECT_NE(status[road], sked::Status::ok);
            }
            EXPECT_EQ(status[0], status[1]) << "kind " << static_cast<int>(kind) << ", text '" << text << "'";
        }
    }
}

}  // namespace
