// Every road of the library with an allocation failure injected at each allocation point
// in turn (and with every allocation failing from that point on): nothing may crash, and the
// sanitizer build's leak checker sees nothing left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sked.h"
#include "skedinternal.h"
#include "usecases.h"

namespace {

const std::time_t kClock = 889747200;  // 1998-03-13T00:00:00Z

// A calendar that reaches every structured value kind, parameters, folding, CR LF, errors
// and an extension component.
const char *kRich =
    "BEGIN:VCALENDAR\r\n"
    "METHOD:REQUEST\r\n"
    "BEGIN:VEVENT\r\n"
    "DTSTART;VALUE=DATE:19980312\r\n"
    "DURATION:-PT15M\r\n"
    "RRULE:FREQ=MONTHLY;UNTIL=19990101T000000Z;BYDAY=2TU,-1FR;BYMONTH=1,2,3\r\n"
    "RDATE;VALUE=PERIOD:19980101T000000Z/19980102T000000Z,19980103T000000Z/PT1H\r\n"
    "GEO:1.5;2.5\r\n"
    "ATTENDEE;ROLE=CHAIR;X-NUM-GUESTS=0;PARTSTAT=NEEDS-ACTION:mailto:a@example.com\r\n"
    "DESCRIPTION:a long description that goes on and on\\, with commas\\; and semicolons\r\n"
    "  and a folded continuation\r\n"
    "BOGUS-PROP:nothing\r\n"
    "DTEND:not a date\r\n"
    "BEGIN:VALARM\r\n"
    "TRIGGER:-PT15M\r\n"
    "END:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:X-EXTRA\r\n"
    "TZOFFSETFROM:+0100\r\n"
    "END:X-EXTRA\r\n"
    "END:VCALENDAR\r\n";

std::string read_corpus(const char *relative) {
    std::ifstream in(std::string(SKED_CORPUS_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void parse_and_free(const char *text) {
    skedcomponent root = skedparser_parse_string(text);
    if (root) {
        skedcomponent_as_sked_string(root);
        skedcomponent_free(root);
    }
}

// Runs `road` once to count its allocations, then once per allocation point with that one
// failing, then once per point with every allocation from there on failing.
void every_failure_point(const std::function<void()> &road) {
    sked::alloc_fail_at(0, false);
    road();
    long total = sked::alloc_count();
    ASSERT_GT(total, 0);
    for (int every = 0; every <= 1; ++every) {
        for (long n = 1; n <= total; ++n) {
            sked::alloc_fail_at(n, every != 0);
            road();
        }
    }
    sked::alloc_fail_at(0, false);
}

TEST(AllocFailure, Builders) {
    every_failure_point([] {
        if (skedcomponent c = create_new_component_at(kClock)) skedcomponent_free(c);
    });
    every_failure_point([] {
        if (skedcomponent c = create_new_component_with_va_args_at(kClock)) skedcomponent_free(c);
    });
}

TEST(AllocFailure, RenderingAndCloning) {
    skedcomponent tree = skedparser_parse_string(kRich);
    ASSERT_NE(tree, nullptr);
    every_failure_point([tree] { skedcomponent_as_sked_string(tree); });
    every_failure_point([tree] {
        if (skedcomponent copy = skedcomponent_new_clone(tree)) skedcomponent_free(copy);
    });
    skedcomponent_free(tree);
}

TEST(AllocFailure, Parsing) {
    every_failure_point([] { parse_and_free(str)  /* the parser exercise's calendar */; });
    every_failure_point([] { parse_and_free(kRich); });
    for (const char *file : {"ical4j/apple_ical2_exdate.ics", "vobject/journal_folded.ics"}) {
        std::string text = read_corpus(file);
        if (text.empty()) continue;  // corpus absent
        SCOPED_TRACE(file);
        every_failure_point([&text] { parse_and_free(text.c_str()); });
    }
}

TEST(AllocFailure, ValuesFromText) {
    struct Case {
        skedvalue_kind kind;
        const char *text;
    };
    const Case cases[] = {
        {SKED_DATE_VALUE, "19980312"},
        {SKED_DATETIME_VALUE, "19980312T083000Z"},
        {SKED_DATETIMEDATE_VALUE, "19980312T083000"},
        {SKED_DATETIMEPERIOD_VALUE, "19980101T000000Z/PT1H"},
        {SKED_DURATION_VALUE, "-P1DT2H"},
        {SKED_PERIOD_VALUE, "19980101T000000Z/19980102T000000Z"},
        {SKED_RECUR_VALUE, "FREQ=YEARLY;COUNT=3;BYDAY=1MO,-1FR;BYMONTH=1,2"},
        {SKED_TIME_VALUE, "083000"},
        {SKED_UTCOFFSET_VALUE, "-0130"},
        {SKED_DATETIME_VALUE, "tomorrow"},
        {SKED_TEXT_VALUE, "a\\,b\\nc"},
        {SKED_GEO_VALUE, "1;2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        every_failure_point([&c] {
            skedproperty error = nullptr;
            skedvalue v = skedvalue_new_from_string_with_error(c.kind, c.text, &error);
            if (v) {
                skedvalue_as_sked_string(v);
                skedvalue_free(v);
            }
            if (error) skedproperty_free(error);
        });
    }
}

// Constructors whose out-of-memory behaviour is fixed: null, errno ENOMEM, SKED_NEWFAILED_ERROR.
std::string render_and_free(skedcomponent root) {
    if (root == nullptr) return "(null)";
    const char *text = skedcomponent_as_sked_string(root);
    std::string out = text ? text : "(no text)";
    skedcomponent_free(root);
    return out;
}

// A parse either gives the whole tree or nothing, and nothing is reported as out of memory.
TEST(AllocFailure, ParseGivesTheWholeTreeOrReportsOutOfMemory) {
    const std::string expected = render_and_free(skedparser_parse_string(kRich));
    sked::alloc_fail_at(0, false);
    skedcomponent_free(skedparser_parse_string(kRich));
    const long total = sked::alloc_count();
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        errno = 0;
        skederror_clear_errno();
        sked::alloc_fail_at(n, false);
        skedcomponent root = skedparser_parse_string(kRich);
        sked::alloc_fail_at(0, false);
        if (root != nullptr) {
            EXPECT_EQ(render_and_free(root), expected);
        } else {
            EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
            EXPECT_EQ(errno, ENOMEM);
        }
    }
}

// The C library may leave errno at ENOMEM after an allocation that succeeded (glibc does when
// the heap cannot grow with brk and the memory comes from mmap instead). Nothing may read
// that as a failure: every parse and rendering gives what it gives without it.
TEST(AllocFailure, ErrnoLeftBehindBySuccessfulAllocationsChangesNothing) {
    std::vector<std::string> texts = {kRich, str};
    for (const char *file : {"ical4j/apple_ical2_exdate.ics", "vobject/journal_folded.ics"}) {
        std::string text = read_corpus(file);
        if (!text.empty()) texts.push_back(text);
    }
    for (const std::string &text : texts) {
        const std::string expected = render_and_free(skedparser_parse_string(text.c_str()));
        ASSERT_NE(expected, "(null)");
        sked::alloc_leave_errno(ENOMEM);
        skederror_clear_errno();
        skedcomponent root = skedparser_parse_string(text.c_str());
        const skederrorenum after_parse = skederrno;
        const std::string got = render_and_free(root);
        sked::alloc_leave_errno(0);
        EXPECT_NE(after_parse, SKED_NEWFAILED_ERROR);
        EXPECT_EQ(got, expected);
    }
}

TEST(AllocFailure, ConstructorsReportIt) {
    const std::pair<const char *, std::function<void *()>> constructors[] = {
        {"component", [] { return static_cast<void *>(skedcomponent_new(SKED_VEVENT_COMPONENT)); }},
        {"property", [] { return static_cast<void *>(skedproperty_new(SKED_SUMMARY_PROPERTY)); }},
        {"parameter", [] { return static_cast<void *>(skedparameter_new(SKED_ROLE_PARAMETER)); }},
        {"value", [] { return static_cast<void *>(skedvalue_new(SKED_INTEGER_VALUE)); }},
        {"text value", [] { return static_cast<void *>(skedvalue_new_text("x")); }},
    };
    for (const auto &[name, make] : constructors) {
        SCOPED_TRACE(name);
        errno = 0;
        skederror_clear_errno();
        sked::alloc_fail_at(1, true);
        void *made = make();
        sked::alloc_fail_at(0, false);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(errno, ENOMEM);
        EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
    }
}

}  // namespace
