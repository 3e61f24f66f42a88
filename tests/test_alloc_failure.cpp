// Every road of the library with an allocation failure injected at each allocation point
// in turn (and with every allocation failing from that point on). At each point the road
// must either report a failure or give exactly what it gives without failures, the
// injected failure must have been reached, and no block may be left behind: the allocation
// wrappers count live blocks, so a leak fails every build, not only the sanitizer one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sked.h"
#include "sked.hpp"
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

// A time zone with two rules, a recurring event with exception dates on several lines
// (one holding a list), a journal entry whose long text is folded more than once, LF line
// ends and a quoted parameter value.
const char *kZonesAndJournal =
    "BEGIN:VCALENDAR\n"
    "VERSION:2.0\n"
    "PRODID:-//sked//alloc test//EN\n"
    "BEGIN:VTIMEZONE\n"
    "TZID:Europe/Lisbon\n"
    "BEGIN:STANDARD\n"
    "DTSTART:19961027T020000\n"
    "TZOFFSETFROM:+0100\n"
    "TZOFFSETTO:+0000\n"
    "TZNAME:WET\n"
    "END:STANDARD\n"
    "BEGIN:DAYLIGHT\n"
    "DTSTART:19970330T010000\n"
    "TZOFFSETFROM:+0000\n"
    "TZOFFSETTO:+0100\n"
    "END:DAYLIGHT\n"
    "END:VTIMEZONE\n"
    "BEGIN:VEVENT\n"
    "UID:weekly-1@example.com\n"
    "DTSTART;TZID=Europe/Lisbon:19980105T090000\n"
    "RRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO,WE\n"
    "EXDATE;TZID=Europe/Lisbon:19980107T090000,19980112T090000\n"
    "EXDATE;TZID=Europe/Lisbon:19980114T090000\n"
    "ORGANIZER;CN=\"Doe, Jane\":mailto:jane@example.com\n"
    "END:VEVENT\n"
    "BEGIN:VJOURNAL\n"
    "UID:journal-1@example.com\n"
    "DTSTART;VALUE=DATE:19980106\n"
    "DESCRIPTION:The first line of a journal entry that is long enough to be fol\n"
    " ded once\\, and then goes on past the second fold so that the reader has to\n"
    "  join three physical lines\\nwith an escaped newline in the middle.\n"
    "CATEGORIES:Project Report,XYZ,Weekly Meeting\n"
    "END:VJOURNAL\n"
    "END:VCALENDAR\n";

// What a road gives: nullopt when it reported a failure, else a text that must equal the
// text of the unfailed run.
using Outcome = std::optional<std::string>;

Outcome text_of(const char *text) { return text ? Outcome(text) : std::nullopt; }

// The number of allocations the road asked for before it called stop_injecting, or -1 while
// failures are still being injected.
long requests_before_stop = -1;

// Turns failure injection off for the rest of a road, so that it can look at what it built
// (render it, say) without that step failing too.
void stop_injecting() {
    if (requests_before_stop < 0) requests_before_stop = sked::alloc_count();
    sked::alloc_fail_at(0, false);
}

struct Run {
    Outcome outcome;
    long requests;  // allocations asked for while failures were being injected
    long leaked;    // blocks left behind, beyond the scratch ring
};

Run run_once(const std::function<Outcome()> &road, long fail_at, bool every) {
    skedmemory_free_ring();
    const long live_before = sked::alloc_live();
    requests_before_stop = -1;
    sked::alloc_fail_at(fail_at, every);
    Run run;
    run.outcome = road();
    run.requests = requests_before_stop >= 0 ? requests_before_stop : sked::alloc_count();
    sked::alloc_fail_at(0, false);
    skedmemory_free_ring();
    run.leaked = sked::alloc_live() - live_before;
    return run;
}

// Runs `road` once without failures, then once per allocation point with that one failing,
// then once per point with every allocation from there on failing. Two guards: a road that
// allocates nothing, or whose injected failure is never reached, tests nothing; and in the
// fail-from-N-on mode the road must succeed again once N lies past its last allocation.
void every_failure_point(const std::function<Outcome()> &road) {
    const Run clean = run_once(road, 0, false);
    ASSERT_TRUE(clean.outcome.has_value()) << "the road fails without an injected failure";
    ASSERT_EQ(clean.leaked, 0) << "the road leaks without an injected failure";
    const long total = clean.requests;
    ASSERT_GT(total, 0) << "the road allocates nothing";
    for (int every = 0; every <= 1; ++every) {
        int failures = 0;
        for (long n = 1; n <= total; ++n) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << (every ? " and on" : "") << " of " << total);
            const Run run = run_once(road, n, every != 0);
            EXPECT_GE(run.requests, n) << "the injected failure was never reached";
            EXPECT_EQ(run.leaked, 0) << "blocks left behind";
            if (run.outcome.has_value())
                EXPECT_EQ(*run.outcome, *clean.outcome) << "a changed result reported as success";
            else
                ++failures;
        }
        if (every) {
            EXPECT_GT(failures, 0) << "no injected failure made the road fail";
            const Run past = run_once(road, total + 1, true);
            EXPECT_EQ(past.outcome, clean.outcome) << "the road does not succeed past its last allocation";
        }
    }
}

// The rendering of a tree (freed afterwards), or nullopt when there is none or it cannot be
// rendered. Injection is stopped first when `observe` is set.
Outcome render_and_free(skedcomponent root, bool observe) {
    if (observe) stop_injecting();
    if (root == nullptr) return std::nullopt;
    Outcome out = text_of(skedcomponent_as_sked_string(root));
    skedcomponent_free(root);
    return out;
}

Outcome parse_and_render(const char *text) {
    return render_and_free(skedparser_parse_string(text), true);
}

// A caller's line source that hands the text over in pieces of 1 to 61 bytes, so lines
// arrive split at every kind of place.
struct Pieces {
    const char *text = nullptr;
    std::size_t pos = 0;
    unsigned seed = 1;
};
Pieces pieces;

char *piecewise_source(char *buf, std::size_t size, void *) {
    const std::size_t len = std::strlen(pieces.text);
    if (pieces.pos >= len) return nullptr;
    pieces.seed = pieces.seed * 1103515245u + 12345u;
    std::size_t n = 1 + (pieces.seed >> 16) % 61;
    if (n > size - 1) n = size - 1;
    if (n > len - pieces.pos) n = len - pieces.pos;
    std::memcpy(buf, pieces.text + pieces.pos, n);
    buf[n] = '\0';
    pieces.pos += n;
    return buf;
}

// A tree parsed without failures, for roads that work on an existing tree.
struct Tree {
    explicit Tree(const char *text) : root(skedparser_parse_string(text)) {}
    ~Tree() { skedcomponent_free(root); }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    skedcomponent root;
};

// Every property of `root` and of the components below it, depth first.
std::vector<skedproperty> all_properties(skedcomponent root) {
    std::vector<skedproperty> out;
    std::vector<skedcomponent> todo = {root};
    while (!todo.empty()) {
        skedcomponent c = todo.back();
        todo.pop_back();
        for (skedproperty p = skedcomponent_get_first_property(c, SKED_ANY_PROPERTY); p;
             p = skedcomponent_get_next_property(c, SKED_ANY_PROPERTY))
            out.push_back(p);
        for (skedcomponent k = skedcomponent_get_first_component(c, SKED_ANY_COMPONENT); k;
             k = skedcomponent_get_next_component(c, SKED_ANY_COMPONENT))
            todo.push_back(k);
    }
    return out;
}

TEST(AllocFailure, Builders) {
    every_failure_point([] { return render_and_free(create_new_component_at(kClock), true); });
    every_failure_point([] { return render_and_free(create_new_component_with_va_args_at(kClock), true); });
}

TEST(AllocFailure, RenderingAndCloning) {
    for (const char *text : {kRich, kZonesAndJournal}) {
        Tree tree(text);
        ASSERT_NE(tree.root, nullptr);
        every_failure_point([&tree] { return text_of(skedcomponent_as_sked_string(tree.root)); });
        every_failure_point([&tree] { return render_and_free(skedcomponent_new_clone(tree.root), true); });
    }
}

// Each renderer on its own: every property of both calendars, its value and its parameters.
TEST(AllocFailure, EachRenderer) {
    for (const char *text : {kRich, kZonesAndJournal}) {
        Tree tree(text);
        ASSERT_NE(tree.root, nullptr);
        for (skedproperty p : all_properties(tree.root)) {
            SCOPED_TRACE(skedproperty_as_sked_string(p));
            every_failure_point([p] { return text_of(skedproperty_as_sked_string(p)); });
            if (skedvalue v = skedproperty_get_value(p))
                every_failure_point([v] { return text_of(skedvalue_as_sked_string(v)); });
            for (skedparameter q = skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER); q;
                 q = skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER))
                every_failure_point([q] { return text_of(skedparameter_as_sked_string(q)); });
        }
    }
}

TEST(AllocFailure, Parsing) {
    every_failure_point([] { return parse_and_render(str); /* the parser exercise's calendar */ });
    every_failure_point([] { return parse_and_render(kRich); });
    every_failure_point([] { return parse_and_render(kZonesAndJournal); });
}

TEST(AllocFailure, ParsingThroughACallersLineSource) {
    for (const char *text : {kRich, kZonesAndJournal}) {
        every_failure_point([text] {
            pieces = Pieces{text, 0, 7};
            return render_and_free(skedparser_parse(piecewise_source), true);
        });
    }
}

// Stripping the errors of a copy: the copy either fails or, stripped, renders as the
// unfailed run's does.
TEST(AllocFailure, StripErrors) {
    Tree tree(kRich);
    ASSERT_NE(tree.root, nullptr);
    ASSERT_GT(skedcomponent_count_errors(tree.root), 0);
    every_failure_point([&tree] {
        skedcomponent copy = skedcomponent_new_clone(tree.root);
        if (copy == nullptr) return Outcome();
        skedcomponent_strip_errors(copy);
        stop_injecting();
        if (skedcomponent_count_errors(copy) != 0) return Outcome("errors left");
        return render_and_free(copy, false);
    });
}

TEST(AllocFailure, CxxWrapper) {
    every_failure_point([] {
        sked::Component cal = sked::parse(kZonesAndJournal);
        stop_injecting();
        return cal ? Outcome(cal.to_string()) : std::nullopt;
    });
    every_failure_point([] {
        sked::Component cal(SKED_VCALENDAR_COMPONENT);
        sked::Component event(SKED_VEVENT_COMPONENT);
        sked::Property summary(skedproperty_new_summary("Lunch"));
        sked::Property attendee(skedproperty_new_attendee("mailto:a@example.com"));
        sked::Parameter role(skedparameter_new_role(SKED_ROLE_CHAIR));
        if (!cal || !event || !summary || !attendee || !role) return Outcome();
        attendee.add(std::move(role));
        event.add(std::move(summary));
        event.add(std::move(attendee));
        cal.add(std::move(event));
        stop_injecting();
        // A member that could not be added stays with its handle: the road failed.
        if (summary || attendee || event) return Outcome();
        return Outcome(cal.to_string());
    });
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
            stop_injecting();
            // Either the value or the error property describing the text; neither is a
            // failure the road reported.
            Outcome out;
            if (v) {
                out = text_of(skedvalue_as_sked_string(v));
                skedvalue_free(v);
            }
            if (error) {
                out = text_of(skedproperty_as_sked_string(error));
                skedproperty_free(error);
            }
            return out;
        });
    }
}

// A parse either gives the whole tree or nothing, and nothing is reported as out of memory.
TEST(AllocFailure, ParseGivesTheWholeTreeOrReportsOutOfMemory) {
    const Outcome expected = parse_and_render(kRich);
    ASSERT_TRUE(expected.has_value());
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
            EXPECT_EQ(render_and_free(root, false), expected);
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
    for (const char *text : {kRich, str, kZonesAndJournal}) {
        const Outcome expected = parse_and_render(text);
        ASSERT_TRUE(expected.has_value());
        sked::alloc_leave_errno(ENOMEM);
        skederror_clear_errno();
        skedcomponent root = skedparser_parse_string(text);
        const skederrorenum after_parse = skederrno;
        const Outcome got = render_and_free(root, false);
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
