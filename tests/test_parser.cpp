// The content-line parser: splitting, the error properties of every failure, one property
// per value, VALUE overrides, component nesting at BEGIN/END and at the end of input.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sked.h"
#include "sked_test.h"
#include "skedinternal.h"

namespace {

using Strings = std::vector<std::string>;

using sked_test::Parsed;

// Undoes line folding so that expectations can be written as one long line: a newline and the
// single space after it are dropped together, and newlines at the very end are cut. For example
// "SUMMARY:ab\n cd\n" becomes "SUMMARY:abcd". Only LF plus space counts as a fold here; a tab
// after the newline, or a CR before it, would stay in the result.
std::string unfold(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The size check comes before the look at the next character, so a newline that ends the
        // text is not taken for a fold. It is copied and then removed by the trimming loop below.
        if (s[i] == '\n' && i + 1 < s.size() && s[i + 1] == ' ') {
            // This step and the loop's own increment skip the newline and one space. A second
            // space belongs to the content and is kept.
            ++i;
            continue;
        }
        out += s[i];
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The properties of `c` in order, one per entry: an error as "!TYPE message", any other
// property as its unfolded content line.
Strings properties(skedcomponent c) {
    // The calls for the next property take only the component and a kind, so the position of the
    // walk is kept in the component. Code in this loop must not start another property walk over
    // the same `c`.
    Strings out;
    for (skedproperty p = skedcomponent_get_first_property(c, SKED_ANY_PROPERTY); p;
         p = skedcomponent_get_next_property(c, SKED_ANY_PROPERTY)) {
        if (skedproperty_isa(p) == SKED_XSKDERROR_PROPERTY) {
            skedparameter t = skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER);
            // An error carries its type as its first parameter, rendered as NAME=TYPE. Without a
            // parameter the entry shows "?" instead, so the test fails with a readable difference
            // and does not build a string from null.
            std::string type = t ? skedparameter_as_sked_string(t) : "?";
            // Keeps what follows the first '='. For "?" there is none: find() gives npos, npos + 1
            // wraps to 0, and the whole string stays.
            type = type.substr(type.find('=') + 1);
            out.push_back("!" + type + " " + skedproperty_get_xskderror(p));
        } else {
            // The property is rendered again, not quoted from the input, so expected lines must be
            // in the form the library writes: "Smith, John" is read, but "Smith\, John" is
            // expected.
            out.push_back(unfold(skedproperty_as_sked_string(p)));
        }
    }
    return out;
}

// Extension components all share one kind, so their own name is asked for first and the name of
// the kind is only the fallback. Without that order the tests could not tell "VAVAILABILITY" from
// "Available".
std::string kind_name(skedcomponent c) {
    const char *x = skedcomponent_get_x_name(c);
    return x ? x : skedenum_component_kind_to_string(skedcomponent_isa(c));
}

// Names of the direct children only, in the order they stand in `c`. Deeper levels need a call of
// their own on the child, as the nesting tests do.
Strings children(skedcomponent c) {
    Strings out;
    for (skedcomponent k = skedcomponent_get_first_component(c, SKED_ANY_COMPONENT); k;
         k = skedcomponent_get_next_component(c, SKED_ANY_COMPONENT))
        out.push_back(kind_name(k));
    return out;
}

// ---- Property lines inside one event ---------------------------------------------------

struct LineCase {
    // Also becomes the test's name, with each character that is not a letter or digit turned into
    // '_'. Two cases must therefore differ in more than punctuation, since GoogleTest wants unique
    // names within a suite.
    const char *what;
    // Each line needs its own '\n', the last one too, because END:VEVENT is appended directly
    // after this text.
    std::string body;  // lines inside BEGIN:VEVENT / END:VEVENT
    // The full expected result of properties(), errors included. Order matters, as the lists are
    // compared entry by entry.
    Strings props;
};

// Holds no state; it exists to tie the LineCase parameter type to the tests.
class PropertyLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(PropertyLines, BuildPropertiesAndErrors) {
    const LineCase &c = GetParam();
    // There is no calendar around the event, so the root is the VEVENT itself and its properties
    // can be read straight from it.
    Parsed p("BEGIN:VEVENT\n" + c.body + "END:VEVENT\n");
    // Has to stop the test, because the next line walks the properties of the root.
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(properties(p.root), c.props);
}

// Text for the long-line case: 300 letters and " :x" make a line of 303 characters whose name is
// invalid because of the space. The error must repeat every one of them.
const std::string a300(300, 'A'), a256(256, 'A');

// Expected lists follow one order. The first property made from a line comes first, then the
// errors of its parameters, then the remaining list items: "CATEGORIES;FOO BAR=1:A,B" gives A, the
// error, B. If the first value is unreadable, the parameter errors come first and the value error
// after them. A bad parameter is dropped alone, a bad list item is dropped alone, and a bad single
// value takes the whole property with it. Errors quote the complete content line, not just the
// faulty piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyLines,
    ::testing::Values(
        // lines that are not properties
        LineCase{"no delimiter", "JUNK\n",
                 {"!COMPONENT_PARSE_ERROR Got a data line, but could not find a property name "
                  "or component begin tag: 'JUNK'"}},
        LineCase{"blank lines are skipped", "SUMMARY:a\n\n\r\n\nSUMMARY:b\n", {"SUMMARY:a", "SUMMARY:b"}},
        LineCase{"name that is no token", "FOO BAR:x\n",
                 {"!PROPERTY_PARSE_ERROR Parse error in property name: 'FOO BAR:x'"}},
        LineCase{"empty name", ":x\n", {"!PROPERTY_PARSE_ERROR Parse error in property name: ':x'"}},
        LineCase{"a long line is quoted whole", a300 + " :x\n",
                 {"!PROPERTY_PARSE_ERROR Parse error in property name: '" + a300 + " :x'"}},
        // names of any case, any well-formed name kept
        LineCase{"property names in any case", "summary:a\nSuMmArY;language=en:b\n",
                 {"SUMMARY:a", "SUMMARY;LANGUAGE=en:b"}},
        LineCase{"unknown names are extensions", "COLOR:aliceblue\nConference;Feature=AUDIO;LABEL=x:tel:1\n",
                 {"COLOR:aliceblue", "Conference;Feature=AUDIO;LABEL=x:tel:1"}},
        LineCase{"extension property", "X-ANYTHING:some text\n", {"X-ANYTHING:some text"}},
        LineCase{"extension names keep their spelling", "x-Wr-CalName:a\n", {"x-Wr-CalName:a"}},
        LineCase{"enumerated parameter values in any case",
                 "ATTENDEE;partstat=accepted;Role=Chair:mailto:a@example.com\n",
                 {"ATTENDEE;PARTSTAT=ACCEPTED;ROLE=CHAIR:mailto:a@example.com"}},
        LineCase{"empty value", "SUMMARY:\n", {"SUMMARY:"}},
        // parameters
        LineCase{"parameter without =", "ATTENDEE;FOO;ROLE=CHAIR:MAILTO:a@example.com\n",
                 {"ATTENDEE;ROLE=CHAIR:MAILTO:a@example.com",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: "
                  "'ATTENDEE;FOO;ROLE=CHAIR:MAILTO:a@example.com'"}},
        LineCase{"empty parameter", "SUMMARY;;LANGUAGE=en:Hi\n",
                 {"SUMMARY;LANGUAGE=en:Hi",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'SUMMARY;;LANGUAGE=en:Hi'"}},
        LineCase{"parameter name that is no token", "SUMMARY;A B=1;LANGUAGE=en:Hi\n",
                 {"SUMMARY;LANGUAGE=en:Hi",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'SUMMARY;A B=1;LANGUAGE=en:Hi'"}},
        LineCase{"refused parameter value", "ATTENDEE;RSVP=YES;ROLE=CHAIR:MAILTO:a@example.com\n",
                 {"ATTENDEE;ROLE=CHAIR:MAILTO:a@example.com",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter value: "
                  "'ATTENDEE;RSVP=YES;ROLE=CHAIR:MAILTO:a@example.com'"}},
        LineCase{"unknown VALUE keeps the default kind", "DTSTART;VALUE=FOO:19980312T083000\n",
                 {"DTSTART:19980312T083000",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter value: "
                  "'DTSTART;VALUE=FOO:19980312T083000'"}},
        LineCase{"extension parameters are kept",
                 "ATTENDEE;X-NUM-GUESTS=0;X-Q=\"a;b:c\";ROLE=CHAIR:MAILTO:a@example.com\n",
                 {"ATTENDEE;X-NUM-GUESTS=0;X-Q=\"a;b:c\";ROLE=CHAIR:MAILTO:a@example.com"}},
        LineCase{"quotes are removed where they are not needed",
                 "DTSTART;TZID=\"Eastern Standard Time\":20200101T000000\n",
                 {"DTSTART;TZID=Eastern Standard Time:20200101T000000"}},
        LineCase{"quoted parameter text keeps its colon", "ATTENDEE;CN=\"B: C\":MAILTO:b@example.com\n",
                 {"ATTENDEE;CN=\"B: C\":MAILTO:b@example.com"}},
        LineCase{"quoted enumerated value", "ATTENDEE;PARTSTAT=\"ACCEPTED\":mailto:a@example.com\n",
                 {"ATTENDEE;PARTSTAT=ACCEPTED:mailto:a@example.com"}},
        LineCase{"multi-valued parameter keeps each item whole",
                 "ATTENDEE;MEMBER=\"mailto:a@x.org\",\"mailto:b@x.org\":mailto:c@x.org\n",
                 {"ATTENDEE;MEMBER=\"mailto:a@x.org\",\"mailto:b@x.org\":mailto:c@x.org"}},
        LineCase{"RFC 6868 escapes are decoded",
                 "ATTENDEE;CN=\"a^nb ^'q^' ^^ ^x\":mailto:a@example.com\n",
                 {"ATTENDEE;CN=a^nb ^'q^' ^^ ^^x:mailto:a@example.com"}},
        LineCase{"text after a closing quote", "ATTENDEE;CN=\"A\"x;ROLE=CHAIR:mailto:a@example.com\n",
                 {"ATTENDEE;ROLE=CHAIR:mailto:a@example.com",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter value: "
                  "'ATTENDEE;CN=\"A\"x;ROLE=CHAIR:mailto:a@example.com'"}},
        LineCase{"unterminated quote", "ATTENDEE;CN=\"A:mailto:a@example.com\n",
                 {"!PARAMETER_PARSE_ERROR Can't parse parameter value: "
                  "'ATTENDEE;CN=\"A:mailto:a@example.com'"}},
        LineCase{"control character in a parameter value", "SUMMARY;X-A=a\rb;LANGUAGE=en:Hi\n",
                 {"SUMMARY;LANGUAGE=en:Hi",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter value: 'SUMMARY;X-A=a\rb;LANGUAGE=en:Hi'"}},
        LineCase{"control character in a quoted parameter value", "SUMMARY;X-A=\"a\rb\";LANGUAGE=en:Hi\n",
                 {"SUMMARY;LANGUAGE=en:Hi",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter value: 'SUMMARY;X-A=\"a\rb\";LANGUAGE=en:Hi'"}},
        LineCase{"parameters without a colon", "SUMMARY;LANGUAGE=en\n",
                 {"!PARAMETER_PARSE_ERROR No ':' and value after the parameters: 'SUMMARY;LANGUAGE=en'"}},
        // values
        LineCase{"bad value removes the property", "DTSTART;TZID=X:not a date\n",
                 {"!VALUE_PARSE_ERROR Can't parse as DATE-TIME value in DTSTART property. "
                  "Removing entire property: 'DTSTART;TZID=X:not a date'"}},
        LineCase{"parameter error stays when the value fails", "DTSTART;FOO BAR=1:bad\n",
                 {"!PARAMETER_PARSE_ERROR Can't parse parameter name: 'DTSTART;FOO BAR=1:bad'",
                  "!VALUE_PARSE_ERROR Can't parse as DATE-TIME value in DTSTART property. "
                  "Removing entire property: 'DTSTART;FOO BAR=1:bad'"}},
        LineCase{"one property per list item", "CATEGORIES;LANGUAGE=en:A,B,C\n",
                 {"CATEGORIES;LANGUAGE=en:A", "CATEGORIES;LANGUAGE=en:B",
                  "CATEGORIES;LANGUAGE=en:C"}},
        LineCase{"commas do not split single values",
                 "SUMMARY:Smith, John\nTZID:Canberra, Melbourne, Sydney\nLOCATION:a,b\n",
                 {"SUMMARY:Smith\\, John", "TZID:Canberra\\, Melbourne\\, Sydney",
                  "LOCATION:a\\,b"}},
        LineCase{"later values follow the parameter errors", "CATEGORIES;FOO BAR=1:A,B\n",
                 {"CATEGORIES:A",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'CATEGORIES;FOO BAR=1:A,B'",
                  "CATEGORIES:B"}},
        LineCase{"parameter errors follow a property without value", "SUMMARY;FOO BAR=1;BAR:\n",
                 {"SUMMARY:",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'SUMMARY;FOO BAR=1;BAR:'",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'SUMMARY;FOO BAR=1;BAR:'"}},
        LineCase{"a bad item follows the parameter errors",
                 "EXDATE;FOO BAR=1:19980312T083000Z,bad,19980313T083000Z\n",
                 {"EXDATE:19980312T083000Z",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: "
                  "'EXDATE;FOO BAR=1:19980312T083000Z,bad,19980313T083000Z'",
                  "!VALUE_PARSE_ERROR Can't parse as DATE-TIME value in EXDATE property. Removing "
                  "the item 'bad' of the list: 'EXDATE;FOO BAR=1:19980312T083000Z,bad,19980313T083000Z'",
                  "EXDATE:19980313T083000Z"}},
        LineCase{"a bad item does not take the rest",
                 "RDATE:20200201T000000Z,bad,20200203T000000Z\n",
                 {"RDATE:20200201T000000Z",
                  "!VALUE_PARSE_ERROR Can't parse as DATE-TIME value in RDATE property. Removing "
                  "the item 'bad' of the list: 'RDATE:20200201T000000Z,bad,20200203T000000Z'",
                  "RDATE:20200203T000000Z"}},
        LineCase{"a bad first item", "EXDATE:bad,19980313T083000Z\n",
                 {"!VALUE_PARSE_ERROR Can't parse as DATE-TIME value in EXDATE property. Removing "
                  "the item 'bad' of the list: 'EXDATE:bad,19980313T083000Z'",
                  "EXDATE:19980313T083000Z"}},
        LineCase{"escaped comma stays in one value", "CATEGORIES:A\\,B\n", {"CATEGORIES:A\\,B"}},
        LineCase{"an escaped backslash does not escape the comma", "CATEGORIES:A\\\\,B\n",
                 {"CATEGORIES:A\\\\", "CATEGORIES:B"}},
        LineCase{"quotes are text in values", "CATEGORIES:\"A,B\"\n",
                 {"CATEGORIES:\"A", "CATEGORIES:B\""}},
        LineCase{"empty items are skipped", "CATEGORIES:A,,B,\n", {"CATEGORIES:A", "CATEGORIES:B"}},
        LineCase{"a leading comma", "CATEGORIES:,A\n", {"CATEGORIES:A"}},
        LineCase{"only commas", "CATEGORIES:,,\n", {"CATEGORIES:"}},
        LineCase{"recurrence commas do not split", "RRULE:FREQ=WEEKLY;BYDAY=MO,WE\n",
                 {"RRULE:FREQ=WEEKLY;BYDAY=MO,WE"}},
        LineCase{"VALUE parameter overrides the kind", "DTSTART;VALUE=DATE:19980312\n",
                 {"DTSTART;VALUE=DATE:19980312"}},
        LineCase{"VALUE in any case", "DTSTART;value=date:19980312\n", {"DTSTART;VALUE=DATE:19980312"}},
        LineCase{"VALUE kind names the value error", "DTSTART;VALUE=DATE:soon\n",
                 {"!VALUE_PARSE_ERROR Can't parse as DATE value in DTSTART property. Removing "
                  "entire property: 'DTSTART;VALUE=DATE:soon'"}}),
    [](const ::testing::TestParamInfo<LineCase> &info) {
        // GoogleTest accepts only letters, digits and underscores in the name of a parameterized
        // case, so "no delimiter" turns into "no_delimiter".
        std::string name;
        // The cast to unsigned char in the loop is required: isalnum() is undefined for negative
        // values, which a plain char can hold.
        for (const char *p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A parameter is read the same way the first time its bytes are met and every time after
// (when the parser knows it already), and a parameter that differs in any byte, its
// delimiter or its case is read as itself.
TEST(Parameters, ReadAlikeTheFirstTimeAndLater) {
    // Many lines are near copies of each other on purpose. ROLE=CHAIR stands before ';' in the
    // first and before ':' in the second; ROLE=CHAIRX and ROLE=CHAI are one letter longer and
    // shorter. A lookup that compared only a prefix, or ignored the delimiter, would confuse them.
    // Keep such neighbours when adding lines.
    const Strings lines = {
        "ATTENDEE;ROLE=CHAIR;PARTSTAT=ACCEPTED:mailto:a@example.com",
        "ATTENDEE;ROLE=CHAIR:mailto:a@example.com",
        "ATTENDEE;PARTSTAT=ACCEPTED;ROLE=CHAIR:mailto:a@example.com",
        "ATTENDEE;PARTSTAT=DECLINED;ROLE=OPT-PARTICIPANT:mailto:a@example.com",
        "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=DECLINED:mailto:a@example.com",
        "ATTENDEE;ROLE=CHAIRX:mailto:a@example.com",
        "ATTENDEE;ROLE=CHAI:mailto:a@example.com",
        "ATTENDEE;role=chair;Partstat=Accepted:mailto:a@example.com",
        "ATTENDEE;ROLE=CHAIR,OPT-PARTICIPANT;RSVP=TRUE:mailto:a@example.com",
        "ATTENDEE;ROLE=\"CHAIR\";RSVP=TRUE:mailto:a@example.com",
        "ATTENDEE;ROLE=CH^nAIR;RSVP=TRUE:mailto:a@example.com",
        "ATTENDEE;ROLE=CH\x01AIR;RSVP=TRUE:mailto:a@example.com",
        "ATTENDEE;RSVP=TRUE;RSVP=MAYBE:mailto:a@example.com",
        "ATTENDEE;RSVP=TRUE",
        "ATTENDEE;RSVP=TRUE;",
        "ATTENDEE;RSVP=TRUE;;ROLE=CHAIR:mailto:a@example.com",
        "ATTENDEE;PARTSTAT=NEEDS-ACTION;CUTYPE=INDIVIDUAL:mailto:a@example.com",
        "ATTENDEE;PARTSTAT=NEEDS-ACTION-ONE;CUTYPE=INDIVIDUAL-TWO:mailto:a@example.com",
        "DTSTART;VALUE=DATE:19980312",
        "DTSTART;VALUE=DATE-TIME:19980312T083000",
        "X-THING;ROLE=CHAIR;X-A=1:x",
    };
    // Each line read in an event of its own, where the parser meets its parameters first.
    Strings expected;
    for (const std::string &l : lines) {
        Parsed one("BEGIN:VEVENT\n" + l + "\nEND:VEVENT\n");
        ASSERT_NE(one.root, nullptr) << l;
        // One line can give several entries, for instance a property and an error for
        // "RSVP=TRUE;;ROLE=CHAIR", so `expected` does not run parallel to `lines`. Only the flat
        // order is kept.
        for (const std::string &prop : properties(one.root)) expected.push_back(prop);
    }
    // All of them in one event, three times over: later readings of a line meet its parameters
    // again, after the lines that differ from them in a byte.
    std::string body;
    // The whole list is repeated, not each line three times in a row, so between two readings of
    // one line all the others are read.
    for (int round = 0; round < 3; ++round)
        for (const std::string &l : lines) body += l + "\n";
    Parsed all("BEGIN:VEVENT\n" + body + "END:VEVENT\n");
    ASSERT_NE(all.root, nullptr);
    // Results from the small events can be compared with those of the big one because an entry
    // holds only text. An error quotes its line but not its line number, which differs between the
    // two.
    Strings thrice;
    for (int round = 0; round < 3; ++round) thrice.insert(thrice.end(), expected.begin(), expected.end());
    EXPECT_EQ(properties(all.root), thrice);
}

// Looks at the kind of the stored value itself, which the rendered text alone would not prove.
// DTSTART is switched to DATE by its parameter, while DTEND has none and must keep the default
// DATE-TIME, unaffected by the line before it.
TEST(Values, ValueKindFollowsTheValueParameter) {
    Parsed p("BEGIN:VEVENT\nDTSTART;VALUE=DATE:19980312\nDTEND:19980312T093000\nEND:VEVENT\n");
    ASSERT_NE(p.root, nullptr);
    skedproperty start = skedcomponent_get_first_property(p.root, SKED_DTSTART_PROPERTY);
    skedproperty end = skedcomponent_get_first_property(p.root, SKED_DTEND_PROPERTY);
    ASSERT_TRUE(start && end);
    EXPECT_EQ(skedvalue_isa(skedproperty_get_value(start)), SKED_DATE_VALUE);
    EXPECT_EQ(skedvalue_isa(skedproperty_get_value(end)), SKED_DATETIME_VALUE);
}

TEST(Values, TextAfterTheFirstColonIsTheValue) {
    Parsed p("BEGIN:VEVENT\nATTENDEE;X-FOO=1:MAILTO:a@example.com\nEND:VEVENT\n");
    ASSERT_NE(p.root, nullptr);
    skedproperty att = skedcomponent_get_first_property(p.root, SKED_ATTENDEE_PROPERTY);
    ASSERT_NE(att, nullptr);
    EXPECT_STREQ(skedproperty_get_attendee(att), "MAILTO:a@example.com");
    skedparameter x = skedproperty_get_first_parameter(att, SKED_ANY_PARAMETER);
    ASSERT_NE(x, nullptr);
    // An extension parameter has one common kind, so its name and value are checked separately
    // below.
    EXPECT_EQ(skedparameter_isa(x), SKED_X_PARAMETER);
    EXPECT_STREQ(skedparameter_get_xname(x), "X-FOO");
    EXPECT_STREQ(skedparameter_get_xvalue(x), "1");
}

// ---- Components -------------------------------------------------------------------------

TEST(Components, NoComponentGivesNull) {
    // None of these texts contains a BEGIN, so there is no component that could hold a property or
    // an error. The result is a null root and not an empty component, even for a lone END or for
    // unreadable lines.
    for (const char *text : {"", "\n", "SUMMARY:x\nJUNK\n", "END:VCALENDAR\n", "\n\n\r\n"}) {
        SCOPED_TRACE(text);
        Parsed p(text);
        EXPECT_EQ(p.root, nullptr);
    }
}

TEST(Components, EmptyCalendar) {
    // The byte order mark is a string literal of its own because a hex escape takes as many hex
    // digits as follow it: written together, the B of BEGIN would be read as part of \xBF. The
    // other texts leave out the last line end, use CR LF, or put lines outside the calendar.
    for (const char *text : {"BEGIN:VCALENDAR\nEND:VCALENDAR", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
                             "\xEF\xBB\xBF" "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
                             "JUNK\nSUMMARY:x\nBEGIN:VCALENDAR\nEND:VCALENDAR\nSUMMARY:y\nJUNK\n"}) {
        SCOPED_TRACE(text);
        Parsed p(text);
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(skedcomponent_isa(p.root), SKED_VCALENDAR_COMPONENT);
        // For the last text this shows that lines before BEGIN and after END are neither added to
        // the calendar nor reported in it.
        EXPECT_EQ(skedcomponent_count_properties(p.root, SKED_ANY_PROPERTY), 0);
        EXPECT_EQ(skedcomponent_count_components(p.root, SKED_ANY_COMPONENT), 0);
    }
}

TEST(Components, ChildrenStandInClosingOrder) {
    Parsed p("BEGIN:VCALENDAR\nBEGIN:VEVENT\nBEGIN:VALARM\nEND:VALARM\nEND:VEVENT\n"
             "BEGIN:VTODO\nEND:VTODO\nEND:VCALENDAR\n");
    ASSERT_NE(p.root, nullptr);
    // The extra parentheses are needed with two or more names: the preprocessor does not treat
    // braces as grouping, so the comma would split the macro's arguments.
    EXPECT_EQ(children(p.root), (Strings{"VEVENT", "VTODO"}));
    skedcomponent event = skedcomponent_get_first_component(p.root, SKED_VEVENT_COMPONENT);
    // VALARM was closed first of all, yet it belongs to the event that was open around it and not
    // to the calendar.
    EXPECT_EQ(children(event), Strings{"VALARM"});
}

TEST(Components, MissingEndTagsAreClosedAtEndOfInput) {
    // The quoted text of this error is a single space, as no input line is at fault. Each
    // component that is still open gets its own copy.
    const std::string missing =
        "!COMPONENT_PARSE_ERROR Missing END tag for this component. Closing component at end "
        "of input.: ' '";
    Parsed p("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nSUMMARY:x\n");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(skedcomponent_isa(p.root), SKED_VCALENDAR_COMPONENT);
    // The error stands after VERSION because it is added only when the input ends. The event below
    // has the same order.
    EXPECT_EQ(properties(p.root), (Strings{"VERSION:2.0", missing}));
    skedcomponent event = skedcomponent_get_first_component(p.root, SKED_VEVENT_COMPONENT);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(properties(event), (Strings{"SUMMARY:x", missing}));
}

// The name after END is not compared with the open component: END:VTODO closes the VEVENT, so
// SUMMARY lands in the calendar.
TEST(Components, AnyEndClosesTheInnermost) {
    Parsed p("BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VTODO\nSUMMARY:x\nEND:VCALENDAR\n");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(children(p.root), Strings{"VEVENT"});
    // The complete list is compared, so it also shows that the mismatched END adds no error to the
    // calendar.
    EXPECT_EQ(properties(p.root), Strings{"SUMMARY:x"});
}

TEST(Components, EveryTopLevelComponentIsKept) {
    {
        // A surplus END loses nothing: it becomes an error in the calendar read before it.
        Parsed p("BEGIN:VCALENDAR\nEND:VCALENDAR\nEND:VCALENDAR\n");
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(skedcomponent_isa(p.root), SKED_VCALENDAR_COMPONENT);
        EXPECT_EQ(properties(p.root),
                  Strings{"!COMPONENT_PARSE_ERROR END without a matching BEGIN: 'END:VCALENDAR'"});
    }
    {
        // An END before any BEGIN goes to the first component read.
        Parsed p("END:VEVENT\nBEGIN:VCALENDAR\nVERSION:2.0\nEND:VCALENDAR\n");
        ASSERT_NE(p.root, nullptr);
        // The error comes after VERSION although its line came first. No component existed when
        // the END was read, so the error has to wait for one.
        EXPECT_EQ(properties(p.root),
                  (Strings{"VERSION:2.0",
                           "!COMPONENT_PARSE_ERROR END without a matching BEGIN: 'END:VEVENT'"}));
    }
    {
        // Several top-level components: a root holds them all, in order.
        Parsed p("BEGIN:VCALENDAR\nEND:VCALENDAR\nBEGIN:VTODO\nEND:VTODO\n"
                 "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR\n");
        ASSERT_NE(p.root, nullptr);
        // The extra root appears only with more than one top-level component. A single one is
        // itself the root, as the blocks above show.
        EXPECT_EQ(skedcomponent_isa(p.root), SKED_XROOT_COMPONENT);
        EXPECT_EQ(children(p.root), (Strings{"VCALENDAR", "VTODO", "VCALENDAR"}));
        // This call only restarts the walk; its result is replaced at once. The next call with the
        // same kind then passes over the VTODO and reaches the second calendar.
        skedcomponent last = skedcomponent_get_first_component(p.root, SKED_VCALENDAR_COMPONENT);
        last = skedcomponent_get_next_component(p.root, SKED_VCALENDAR_COMPONENT);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(children(last), Strings{"VEVENT"});
    }
    {
        // One that is still open at the end of input counts too.
        Parsed p("BEGIN:VCALENDAR\nEND:VCALENDAR\nBEGIN:VTODO\nBEGIN:VALARM\nEND:VALARM\n");
        ASSERT_NE(p.root, nullptr);
        // The VTODO has no END, but its VALARM does. The alarm must stay inside it, so the root
        // has two children and not three.
        EXPECT_EQ(children(p.root), (Strings{"VCALENDAR", "VTODO"}));
    }
}

TEST(Components, NamesInAnyCase) {
    Parsed p("begin:vCalendar\nBegin:VEVENT\nsummary:x\nEnd:vevent\nEND:Vcalendar\n");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(skedcomponent_isa(p.root), SKED_VCALENDAR_COMPONENT);
    EXPECT_EQ(children(p.root), Strings{"VEVENT"});
    // No error may come from the mixed case. The names checked above are those of the known kinds,
    // so "vCalendar" is not kept as it was spelled.
    EXPECT_EQ(skedcomponent_count_errors(p.root), 0);
}

TEST(Components, UnknownNamesAreExtensions) {
    Parsed p("BEGIN:VCALENDAR\nBEGIN:VAVAILABILITY\nBEGIN:Available\nSUMMARY:x\nEND:Available\n"
             "END:VAVAILABILITY\nEND:VCALENDAR\n");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(skedcomponent_count_errors(p.root), 0);
    skedcomponent a = skedcomponent_get_first_component(p.root, SKED_ANY_COMPONENT);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(skedcomponent_isa(a), SKED_X_COMPONENT);
    EXPECT_STREQ(skedcomponent_get_x_name(a), "VAVAILABILITY");
    // Extension names keep their spelling at every level: "Available" is not turned into capitals,
    // in contrast to the known names.
    EXPECT_EQ(children(a), Strings{"Available"});
    // The rendered text must open both components under their own names and nested as they were
    // read, so that reading it again can give the same tree.
    const std::string text = skedcomponent_as_sked_string(p.root);
    EXPECT_NE(text.find("BEGIN:VAVAILABILITY\nBEGIN:Available\n"), std::string::npos) << text;
}

// An empty name, a name with a space, and a BEGIN with a parameter all still open a component.
// That gives SUMMARY a place to go and gives the END something to close, so the nesting of later
// lines is not shifted. END:VFOO fits, as the name after END does not have to match.
TEST(Components, NamesThatAreNoNamesOpenAnInvalidComponent) {
    for (const char *text : {"BEGIN:\nSUMMARY:x\nEND:\n", "BEGIN:V FOO\nSUMMARY:x\nEND:VFOO\n",
                             "BEGIN;X=1:VEVENT\nSUMMARY:x\nEND:VEVENT\n"}) {
        SCOPED_TRACE(text);
        Parsed p(text);
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(skedcomponent_isa(p.root), SKED_XSKDINVALID_COMPONENT);
        // The first line without its newline, which the error must quote. Every text in the list
        // needs a '\n', or strchr() would return null and the range would be invalid.
        const std::string first(text, std::strchr(text, '\n'));
        EXPECT_EQ(properties(p.root),
                  (Strings{"!COMPONENT_PARSE_ERROR Parse error in component name: '" + first + "'",
                           "SUMMARY:x"}));
    }
}

TEST(Components, ExtensionComponentsKeepTheirName) {
    Parsed p("BEGIN:VCALENDAR\nBEGIN:X-WR-THING\nX-A:1\nEND:X-WR-THING\nEND:VCALENDAR\n");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(skedcomponent_count_errors(p.root), 0);
    skedcomponent x = skedcomponent_get_first_component(p.root, SKED_ANY_COMPONENT);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(skedcomponent_isa(x), SKED_X_COMPONENT);
    EXPECT_STREQ(skedcomponent_get_x_name(x), "X-WR-THING");
    EXPECT_EQ(properties(x), Strings{"X-A:1"});
}

// ---- Splitting functions ------------------------------------------------------------------

TEST(Splitting, DelimiterSearchSkipsQuotesAndEscapes) {
    struct Case {
        const char *text;
        char c;
        int at;  // -1: not found
    };
    // In "a\;b;c" the escaped delimiter at 2 is passed over and the one at 4 is found. A delimiter
    // right after a backslash is skipped even when two backslashes precede it, hence -1 for the
    // fourth text. An escaped quote does not open a quoted part, so the fifth gives 3, while a
    // quote that is never closed hides everything behind it.
    for (const Case &k : {Case{"a;b", ';', 1}, Case{"\"a;b\";c", ';', 5}, Case{"a\\;b;c", ';', 4},
                          Case{"a\\\\;b", ';', -1}, Case{"\\\"a;b", ';', 3}, Case{";x", ';', 0},
                          Case{"\"a;b", ';', -1}, Case{"", ';', -1}}) {
        SCOPED_TRACE(k.text);
        const char *r = skedparser_get_next_char(k.c, k.text);
        // Turns the returned pointer into an offset into the text, with -1 for null, so that a
        // failure prints a number.
        EXPECT_EQ(r ? static_cast<int>(r - k.text) : -1, k.at);
    }
}

TEST(Splitting, CutsOneLineInOrder) {
    const char *line = "ATTENDEE;ROLE=CHAIR;CN=\"A;B\":MAILTO:a@example.com,b";
    // The position shared by the calls that follow. Each takes a piece from `end` and moves it on,
    // so the order of the calls is the order of the line: name, both parameters, then the values.
    // Moving or leaving out a call changes what all later ones see.
    const char *end = line;
    EXPECT_STREQ(skedparser_get_prop_name(end, &end), "ATTENDEE");
    char *param = skedparser_get_next_parameter(end, &end);
    EXPECT_STREQ(param, "ROLE=CHAIR");
    const char *value = nullptr;
    EXPECT_STREQ(skedparser_get_param_name(param, &value), "ROLE");
    EXPECT_STREQ(value, "CHAIR");
    // The semicolon between the quotes does not end the parameter, and the quotes are still there:
    // cutting does not decode.
    EXPECT_STREQ(skedparser_get_next_parameter(end, &end), "CN=\"A;B\"");
    // The kind decides about commas. An address value ends at the comma, whereas the recurrence
    // value further down, "A,B", comes back whole.
    EXPECT_STREQ(skedparser_get_next_value(end, &end, SKED_CALADDRESS_VALUE), "MAILTO:a@example.com");
    EXPECT_STREQ(skedparser_get_next_value(end, &end, SKED_CALADDRESS_VALUE), "b");
    EXPECT_EQ(*end, '\0');
    // At the end of the line the result is null and not an empty string, which lets a caller loop
    // until null.
    EXPECT_EQ(skedparser_get_next_value(end, &end, SKED_CALADDRESS_VALUE), nullptr);

    // Without a colon there is no parameter and the position stays.
    const char *rest = "FOO;BAR";
    end = rest;
    EXPECT_EQ(skedparser_get_next_parameter(rest, &end), nullptr);
    // Compares the pointers, not the text, so it proves that the position has not moved.
    EXPECT_EQ(end, rest);
    EXPECT_EQ(skedparser_get_prop_name("NOTHING", &end), nullptr);
    EXPECT_STREQ(skedparser_get_next_value("A,B", &end, SKED_RECUR_VALUE), "A,B");
    EXPECT_STREQ(skedparser_get_next_paramvalue("x,y", &end), "x");
    EXPECT_STREQ(end, "y");
    // The end is exclusive: `line + 8` points at the ';' behind the eight letters of ATTENDEE.
    // With both ends equal the result is an empty string and not null.
    EXPECT_STREQ(skedparser_make_segment(line, line + 8), "ATTENDEE");
    EXPECT_STREQ(skedparser_make_segment(line, line), "");
}

TEST(Splitting, InsertErrorKeepsALongMessageWhole) {
    skedcomponent c = skedcomponent_new(SKED_VEVENT_COMPONENT);
    const std::string message(2000, 'm');
    // The quoted text is passed before the message, but the stored error has the message first,
    // then ": " and the text in single quotes. The 2000 characters would be cut by a small fixed
    // buffer.
    skedparser_insert_error(c, "t", message.c_str(), SKED_XSKDERRORTYPE_VALUEPARSEERROR);
    EXPECT_EQ(properties(c), Strings{"!VALUE_PARSE_ERROR " + message + ": 't'"});
    // This component was made by hand and not by a parse, so the test has to free it.
    skedcomponent_free(c);
}

// ---- Allocation failure -------------------------------------------------------------------

TEST(AllocationFailure, GivesNullAndLeavesNothingBehind) {
    // Input chosen to reach many allocations: parameters, lists, errors for parameters, values and
    // lines, unknown and extension components, a second top-level component that calls for the
    // extra root, and components still open at the end.
    const char *text =
        "BEGIN:VCALENDAR\r\n"
        "BEGIN:VEVENT\r\n"
        "CATEGORIES;LANGUAGE=en;FOO=1;X-A=b:A,B,C\r\n"
        "DTSTART;FOO;VALUE=DATE:19980312\r\n"
        "EXDATE;VALUE=FOO:19980312T083000Z,bad\r\n"
        "JUNK\r\n"
        "BEGIN:VFOO\r\nEND:VFOO\r\n"
        "BEGIN:X-BAR\r\nEND:X-BAR\r\n"
        "END:VEVENT\r\n"
        "END:VCALENDAR\r\n"
        "BEGIN:VTODO\r\nBEGIN:VALARM\r\n";
    // Fails the first allocation, then the second, and so on, with a new parse each time. The loop
    // ends at the first `n` that is larger than the number of allocations the parse makes, so each
    // of them has failed once.
    for (long n = 1;; ++n) {
        sked::alloc_fail_at(n, false);
        // Cleared before each parse, because the ENOMEM of the previous round would otherwise be
        // taken for a failure of this one.
        errno = 0;
        skedcomponent root = skedparser_parse_string(text);
        // Saved at once, since any later call may change errno.
        const bool failed = errno == ENOMEM;
        // Switched off before the checks, which must be able to build strings and walk the tree
        // without a forced failure.
        sked::alloc_fail_at(0, false);
        if (!failed) {
            ASSERT_NE(root, nullptr);
            // The complete parse is checked too, so the loop cannot end on a tree that lost a
            // component without reporting it.
            EXPECT_EQ(skedcomponent_isa(root), SKED_XROOT_COMPONENT);
            EXPECT_EQ(children(root), (Strings{"VCALENDAR", "VTODO"}));
            skedcomponent_free(root);
            break;
        }
        // A failure at any point gives no partial tree, so the caller has nothing to free.
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
        // A bound for the loop: if the parse reported ENOMEM every time, it would never end. Input
        // that needs 5000 allocations or more would need a higher limit.
        ASSERT_LT(n, 5000);
    }
}

}  // namespace

namespace {

// ---- Where each property came from ------------------------------------------------------

// "NAME@LINE" for every property of `c` and of its children, in document order.
void collect_lines(skedcomponent c, Strings &out) {
    // The component's own properties come before those of its children, whatever their lines. That
    // is why the missing-END case expects the calendar's error "@1", then "SUMMARY@3", then the
    // event's error "@2".
    for (skedproperty p = skedcomponent_get_first_property(c, SKED_ANY_PROPERTY); p;
         p = skedcomponent_get_next_property(c, SKED_ANY_PROPERTY)) {
        const char *x = skedproperty_get_x_name(p);
        // Extension properties share one kind and are listed under their own name; an error
        // appears as X-SKD-ERROR, the name of its kind.
        const std::string name = x ? x : skedenum_property_kind_to_string(skedproperty_isa(p));
        out.push_back(name + "@" + std::to_string(skedproperty_get_lineno(p)));
    }
    // The recursion walks the children of `k`, so the position kept in `c` is not disturbed.
    for (skedcomponent k = skedcomponent_get_first_component(c, SKED_ANY_COMPONENT); k;
         k = skedcomponent_get_next_component(c, SKED_ANY_COMPONENT))
        collect_lines(k, out);
}

TEST(LineNumbers, EachPropertyKnowsTheLineItStartedOn) {
    struct Case {
        const char *what;
        std::string text;
        Strings want;
    };
    // Physical lines are counted, folds and blank ones included. In the second case DESCRIPTION
    // starts on 2, its folds take 3 and 4, the blank lines are 5 and 6, and UID is on 7. All that
    // comes from one line shares its number: "CATEGORIES;A B=1:x,y" gives two properties and an
    // error, each with 3.
    const Case cases[] = {
        {"plain LF lines", "BEGIN:VEVENT\nSUMMARY:a\nUID:b\nEND:VEVENT\n", {"SUMMARY@2", "UID@3"}},
        {"CR LF, folds and blank lines count",
         "BEGIN:VEVENT\r\nDESCRIPTION:a\r\n b\r\n\tc\r\n\r\n\r\nUID:b\r\nEND:VEVENT\r\n",
         {"DESCRIPTION@2", "UID@7"}},
        {"errors and the items of a list",
         "BEGIN:VEVENT\nJUNK\nCATEGORIES;A B=1:x,y\nEXDATE:bad\nEND:VEVENT\n",
         {"X-SKD-ERROR@2", "CATEGORIES@3", "X-SKD-ERROR@3", "CATEGORIES@3", "X-SKD-ERROR@4"}},
        {"a missing END points at the BEGIN", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:a\n",
         {"X-SKD-ERROR@1", "SUMMARY@3", "X-SKD-ERROR@2"}},
        {"a byte order mark, a long line", "\xEF\xBB\xBF" "BEGIN:VEVENT\nSUMMARY:" + std::string(500, 'a') +
                                               "\nUID:u\nEND:VEVENT\n",
         {"SUMMARY@2", "UID@3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p(c.text);
        ASSERT_NE(p.root, nullptr);
        Strings got;
        collect_lines(p.root, got);
        EXPECT_EQ(got, c.want);
    }
    // A second parse counts from 1 again; a property the parser did not make has 0.
    Parsed again("BEGIN:VEVENT\nSUMMARY:a\nEND:VEVENT\n");
    Strings got;
    collect_lines(again.root, got);
    EXPECT_EQ(got, Strings{"SUMMARY@2"});
    skedproperty made = skedproperty_new_summary("x");
    EXPECT_EQ(skedproperty_get_lineno(made), 0);
    skedproperty copy = skedproperty_new_clone(skedcomponent_get_first_property(again.root, SKED_ANY_PROPERTY));
    EXPECT_EQ(skedproperty_get_lineno(copy), 0);
    // Neither property was added to a component, so both are freed here. The original still
    // belongs to the tree in `again`.
    skedproperty_free(made);
    skedproperty_free(copy);
}

}  // namespace

namespace {

// ---- Bad input ----------------------------------------------------------------------------

// Each odd input is read, or gives one clear error, and loses nothing else; what is read
// renders back to text that reads the same.
TEST(BadInput, EachIsReadOrOneClearErrorAndNothingElseIsLost) {
    // A CR is refused in a parameter value but accepted in a text value, where it is rendered as
    // an escaped newline. Folds are removed before the content is looked at: "Jo" and "hn" join
    // across CR LF and a tab, and the bytes C3 and A9 become one character again.
    const struct {
        const char *what;
        std::string body;
        Strings props;
    } cases[] = {
        {"a parameter value that ends in CR", "DTSTART;TZID=X\r:20200101T000000\nUID:u\n",
         {"DTSTART:20200101T000000",
          "!PARAMETER_PARSE_ERROR Can't parse parameter value: 'DTSTART;TZID=X\r:20200101T000000'",
          "UID:u"}},
        {"a tab fold inside a quoted parameter value",
         "ATTENDEE;CN=\"Jo\r\n\thn Smith\":mailto:a@example.com\r\n",
         {"ATTENDEE;CN=John Smith:mailto:a@example.com"}},
        {"a fold in the middle of a UTF-8 character", "SUMMARY:caf\xC3\r\n \xA9 au lait\r\n",
         {"SUMMARY:caf\xC3\xA9 au lait"}},
        {"a lone CR stays in the text", "UID:a\rb\n", {"UID:a\\nb"}},
        {"a caret before any other character is kept", "SUMMARY;X-A=^x^:y\n", {"SUMMARY;X-A=^^x^^:y"}},
        {"invalid UTF-8 passes through", "SUMMARY:\xFF\xFE x\n", {"SUMMARY:\xFF\xFE x"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p("BEGIN:VEVENT\n" + c.body + "END:VEVENT\n");
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(properties(p.root), c.props);
        // The second rendering is compared with the first and not with the input, which may be
        // written differently: "^x^" is rendered as "^^x^^", and only from then on must the text
        // stay the same.
        const std::string once = sked_test::render(p.root);
        Parsed again(once);
        EXPECT_EQ(sked_test::render(again.root), once);
    }
}

TEST(BadInput, BlankLinesCostNothing) {
    // 2 << 20 is 2,097,152 newlines. The text holds them twice, before and after VERSION, so the
    // run is met both ahead of a property and ahead of END.
    const std::string blanks(2 << 20, '\n');
    const long before = sked::alloc_count();
    Parsed p("BEGIN:VCALENDAR\n" + blanks + "VERSION:2.0\r\n" + blanks + "END:VCALENDAR\n");
    // Taken directly after the parse, so that the allocations of the checks below are not counted.
    const long made = sked::alloc_count() - before;
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(properties(p.root), Strings{"VERSION:2.0"});
    // The limit does not grow with the input: a single allocation per blank line would already
    // give about four million.
    EXPECT_LT(made, 50) << "allocations for 4 MB of blank lines";
}

TEST(BadInput, HugeLinesAndListsAreReadWhole) {
    {
        // A million list items: a million properties, each with its own value.
        std::string line = "CATEGORIES:";
        // The first item has no comma in front, so there are exactly 1,000,000 items and 999,999
        // commas. An empty item would be skipped and the count would be off.
        for (int i = 0; i < 1000000; ++i) line += i == 0 ? "a" : ",a";
        Parsed p("BEGIN:VEVENT\n" + line + "\nEND:VEVENT\n");
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(skedcomponent_count_properties(p.root, SKED_CATEGORIES_PROPERTY), 1000000);
        EXPECT_EQ(skedcomponent_count_errors(p.root), 0);
    }
    // 52,428,800 bytes, used both as a good value and inside an unreadable line.
    const std::string big(50u << 20, 'a');
    {
        Parsed p("BEGIN:VEVENT\nX-BIG:" + big + "\nEND:VEVENT\n");
        ASSERT_NE(p.root, nullptr);
        skedproperty x = skedcomponent_get_first_property(p.root, SKED_X_PROPERTY);
        ASSERT_NE(x, nullptr);
        // Only lengths are compared, so a failure prints two numbers and not 50 MB of text.
        EXPECT_EQ(std::strlen(skedvalue_get_text(skedproperty_get_value(x))), big.size());
    }
    {
        // An unreadable line of 50 MB: the error keeps all of it.
        Parsed p("BEGIN:VEVENT\nBAD NAME:" + big + "\nEND:VEVENT\n");
        ASSERT_NE(p.root, nullptr);
        skedproperty e = skedcomponent_get_first_property(p.root, SKED_XSKDERROR_PROPERTY);
        ASSERT_NE(e, nullptr);
        const std::string text = skedproperty_get_xskderror(e);
        // The fixed message with its two quotes, 9 characters for "BAD NAME:", and the long value
        // must add up to the exact size.
        EXPECT_EQ(text.size(), std::strlen("Parse error in property name: ''") + 9 + big.size());
        // The size alone would not show where the text ends: the last four characters prove that
        // the end of the value and the closing quote arrived.
        EXPECT_EQ(text.compare(text.size() - 4, 4, "aaa'"), 0);
    }
}

}  // namespace
