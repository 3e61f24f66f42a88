// The content-line parser: splitting, the error properties of every failure, one property
// per value, VALUE overrides, component nesting at BEGIN/END and at the end of input.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sked.h"
#include "skedinternal.h"

namespace {

using Strings = std::vector<std::string>;

struct Parsed {
    explicit Parsed(const std::string &text) : root(skedparser_parse_string(text.c_str())) {}
    ~Parsed() {
        if (root) skedcomponent_free(root);
    }
    Parsed(const Parsed &) = delete;
    Parsed &operator=(const Parsed &) = delete;
    skedcomponent root;
};

std::string unfold(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && i + 1 < s.size() && s[i + 1] == ' ') {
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
    Strings out;
    for (skedproperty p = skedcomponent_get_first_property(c, SKED_ANY_PROPERTY); p;
         p = skedcomponent_get_next_property(c, SKED_ANY_PROPERTY)) {
        if (skedproperty_isa(p) == SKED_XSKDERROR_PROPERTY) {
            skedparameter t = skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER);
            std::string type = t ? skedparameter_as_sked_string(t) : "?";
            type = type.substr(type.find('=') + 1);
            out.push_back("!" + type + " " + skedproperty_get_xskderror(p));
        } else {
            out.push_back(unfold(skedproperty_as_sked_string(p)));
        }
    }
    return out;
}

std::string kind_name(skedcomponent c) {
    const char *x = skedcomponent_get_x_name(c);
    return x ? x : skedenum_component_kind_to_string(skedcomponent_isa(c));
}

Strings children(skedcomponent c) {
    Strings out;
    for (skedcomponent k = skedcomponent_get_first_component(c, SKED_ANY_COMPONENT); k;
         k = skedcomponent_get_next_component(c, SKED_ANY_COMPONENT))
        out.push_back(kind_name(k));
    return out;
}

// ---- Property lines inside one event ---------------------------------------------------

struct LineCase {
    const char *what;
    std::string body;  // lines inside BEGIN:VEVENT / END:VEVENT
    Strings props;
};

class PropertyLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(PropertyLines, BuildPropertiesAndErrors) {
    const LineCase &c = GetParam();
    Parsed p("BEGIN:VEVENT\n" + c.body + "END:VEVENT\n");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(properties(p.root), c.props);
}

const std::string a300(300, 'A'), a256(256, 'A');

INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyLines,
    ::testing::Values(
        // lines that are not properties
        LineCase{"no delimiter", "JUNK\n",
                 {"!COMPONENT_PARSE_ERROR Got a data line, but could not find a property name "
                  "or component begin tag: 'JUNK'"}},
        LineCase{"blank line", "SUMMARY:a\n\nSUMMARY:b\n",
                 {"SUMMARY:a",
                  "!COMPONENT_PARSE_ERROR Got a data line, but could not find a property name "
                  "or component begin tag: '\n'",
                  "SUMMARY:b"}},
        LineCase{"unknown property", "FOO:bar\n",
                 {"!PROPERTY_PARSE_ERROR Parse error in property name: 'FOO'"}},
        LineCase{"tags are case-sensitive", "begin:VTODO\n",
                 {"!PROPERTY_PARSE_ERROR Parse error in property name: 'begin'"}},
        LineCase{"long text is cut at 256", a300 + ":x\n",
                 {"!PROPERTY_PARSE_ERROR Parse error in property name: '" + a256 + "...'"}},
        LineCase{"256 characters are quoted whole", a256 + ":x\n",
                 {"!PROPERTY_PARSE_ERROR Parse error in property name: '" + a256 + "'"}},
        LineCase{"extension property", "X-ANYTHING:some text\n", {"X-ANYTHING:some text"}},
        LineCase{"empty value", "SUMMARY:\n", {"SUMMARY:"}},
        // parameters
        LineCase{"parameter without =", "ATTENDEE;FOO;ROLE=CHAIR:MAILTO:a@example.com\n",
                 {"ATTENDEE:ROLE=CHAIR:MAILTO:a@example.com",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'FOO'"}},
        LineCase{"unknown parameter is dropped", "SUMMARY;FOO=1;LANGUAGE=en:Hi\n",
                 {"SUMMARY;LANGUAGE=en:Hi",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'FOO=1'"}},
        LineCase{"refused parameter value", "ATTENDEE;RSVP=YES;ROLE=CHAIR:MAILTO:a@example.com\n",
                 {"ATTENDEE;ROLE=CHAIR:MAILTO:a@example.com",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter value: 'RSVP=YES'"}},
        LineCase{"unknown VALUE keeps the default kind", "DTSTART;VALUE=FOO:19980312T083000\n",
                 {"DTSTART:19980312T083000",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter value: 'VALUE=FOO'"}},
        LineCase{"extension parameters are kept",
                 "ATTENDEE;X-NUM-GUESTS=0;X-Q=\"a;b:c\";ROLE=CHAIR:MAILTO:a@example.com\n",
                 {"ATTENDEE;X-NUM-GUESTS=0;X-Q=\"a;b:c\";ROLE=CHAIR:MAILTO:a@example.com"}},
        LineCase{"quoted parameter text keeps its colon", "ATTENDEE;CN=\"B: C\":MAILTO:b@example.com\n",
                 {"ATTENDEE;CN=\"B: C\":MAILTO:b@example.com"}},
        LineCase{"semicolons without a colon are value text", "SUMMARY;LANGUAGE=en\n",
                 {"SUMMARY:LANGUAGE=en"}},
        // values
        LineCase{"bad value removes the property", "DTSTART;TZID=X:not a date\n",
                 {"!VALUE_PARSE_ERROR Can't parse as DATE-TIME value in DTSTART property. "
                  "Removing entire property: 'not a date'"}},
        LineCase{"parameter error stays when the value fails", "DTSTART;FOO=1:bad\n",
                 {"!PARAMETER_PARSE_ERROR Can't parse parameter name: 'FOO=1'",
                  "!VALUE_PARSE_ERROR Can't parse as DATE-TIME value in DTSTART property. "
                  "Removing entire property: 'bad'"}},
        LineCase{"one property per value", "CATEGORIES;LANGUAGE=en:A,B,C\n",
                 {"CATEGORIES;LANGUAGE=en:A", "CATEGORIES;LANGUAGE=en:B",
                  "CATEGORIES;LANGUAGE=en:C"}},
        LineCase{"later values follow the parameter errors", "CATEGORIES;FOO=1:A,B\n",
                 {"CATEGORIES:A", "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'FOO=1'",
                  "CATEGORIES:B"}},
        LineCase{"parameter errors follow a property without value", "SUMMARY;FOO=1;BAR:\n",
                 {"SUMMARY:", "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'FOO=1'",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'BAR'"}},
        LineCase{"a later bad value follows the parameter errors",
                 "EXDATE;FOO=1:19980312T083000Z,bad,19980313T083000Z\n",
                 {"EXDATE:19980312T083000Z",
                  "!PARAMETER_PARSE_ERROR Can't parse parameter name: 'FOO=1'",
                  "!VALUE_PARSE_ERROR Can't parse as DATE-TIME value in EXDATE property. "
                  "Removing entire property: 'bad'"}},
        LineCase{"second of three values fails",
                 "EXDATE:19980312T083000Z,bad,19980313T083000Z\n",
                 {"EXDATE:19980312T083000Z",
                  "!VALUE_PARSE_ERROR Can't parse as DATE-TIME value in EXDATE property. "
                  "Removing entire property: 'bad'"}},
        LineCase{"escaped comma stays in one value", "CATEGORIES:A\\,B\n", {"CATEGORIES:A\\,B"}},
        LineCase{"quoted comma stays in one value", "CATEGORIES:\"A,B\"\n",
                 {"CATEGORIES:\"A\\,B\""}},
        LineCase{"comma after a backslash three back does not split", "CATEGORIES:a\\nb,c\n",
                 {"CATEGORIES:a\\nb\\,c"}},
        LineCase{"an empty item ends the values", "CATEGORIES:A,,B\n", {"CATEGORIES:A"}},
        LineCase{"a leading comma gives no value", "CATEGORIES:,A\n", {"CATEGORIES:"}},
        LineCase{"recurrence commas do not split", "RRULE:FREQ=WEEKLY;BYDAY=MO,WE\n",
                 {"RRULE:FREQ=WEEKLY;BYDAY=MO,WE"}},
        LineCase{"VALUE parameter overrides the kind", "DTSTART;VALUE=DATE:19980312\n",
                 {"DTSTART;VALUE=DATE:19980312"}},
        LineCase{"VALUE kind names the value error", "DTSTART;VALUE=DATE:soon\n",
                 {"!VALUE_PARSE_ERROR Can't parse as DATE value in DTSTART property. Removing "
                  "entire property: 'soon'"}}),
    [](const ::testing::TestParamInfo<LineCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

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
    EXPECT_EQ(skedparameter_isa(x), SKED_X_PARAMETER);
    EXPECT_STREQ(skedparameter_get_xname(x), "X-FOO");
    EXPECT_STREQ(skedparameter_get_xvalue(x), "1");
}

// ---- Components -------------------------------------------------------------------------

TEST(Components, NoComponentGivesNull) {
    for (const char *text : {"", "\n", "SUMMARY:x\nJUNK\n", "END:VCALENDAR\n"}) {
        SCOPED_TRACE(text);
        Parsed p(text);
        EXPECT_EQ(p.root, nullptr);
    }
}

TEST(Components, EmptyCalendar) {
    for (const char *text : {"BEGIN:VCALENDAR\nEND:VCALENDAR", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
                             "\xEF\xBB\xBF" "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
                             "JUNK\nSUMMARY:x\nBEGIN:VCALENDAR\nEND:VCALENDAR\nSUMMARY:y\nJUNK\n"}) {
        SCOPED_TRACE(text);
        Parsed p(text);
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(skedcomponent_isa(p.root), SKED_VCALENDAR_COMPONENT);
        EXPECT_EQ(skedcomponent_count_properties(p.root, SKED_ANY_PROPERTY), 0);
        EXPECT_EQ(skedcomponent_count_components(p.root, SKED_ANY_COMPONENT), 0);
    }
}

TEST(Components, ChildrenStandInClosingOrder) {
    Parsed p("BEGIN:VCALENDAR\nBEGIN:VEVENT\nBEGIN:VALARM\nEND:VALARM\nEND:VEVENT\n"
             "BEGIN:VTODO\nEND:VTODO\nEND:VCALENDAR\n");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(children(p.root), (Strings{"VEVENT", "VTODO"}));
    skedcomponent event = skedcomponent_get_first_component(p.root, SKED_VEVENT_COMPONENT);
    EXPECT_EQ(children(event), Strings{"VALARM"});
}

TEST(Components, MissingEndTagsAreClosedAtEndOfInput) {
    const std::string missing =
        "!COMPONENT_PARSE_ERROR Missing END tag for this component. Closing component at end "
        "of input.: ' '";
    Parsed p("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nSUMMARY:x\n");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(skedcomponent_isa(p.root), SKED_VCALENDAR_COMPONENT);
    EXPECT_EQ(properties(p.root), (Strings{"VERSION:2.0", missing}));
    skedcomponent event = skedcomponent_get_first_component(p.root, SKED_VEVENT_COMPONENT);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(properties(event), (Strings{"SUMMARY:x", missing}));
}

TEST(Components, AnyEndClosesTheInnermost) {
    Parsed p("BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VTODO\nSUMMARY:x\nEND:VCALENDAR\n");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(children(p.root), Strings{"VEVENT"});
    EXPECT_EQ(properties(p.root), Strings{"SUMMARY:x"});
}

TEST(Components, TheComponentClosedLastIsTheResult) {
    {
        Parsed p("BEGIN:VCALENDAR\nEND:VCALENDAR\nEND:VCALENDAR\n");
        EXPECT_EQ(p.root, nullptr);  // the calendar is released, not leaked
    }
    {
        Parsed p("BEGIN:VCALENDAR\nEND:VCALENDAR\nBEGIN:VTODO\nEND:VTODO\n");
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(skedcomponent_isa(p.root), SKED_VTODO_COMPONENT);
    }
    {
        Parsed p("BEGIN:VCALENDAR\nEND:VCALENDAR\nBEGIN:VTODO\nBEGIN:VALARM\nEND:VALARM\n");
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(skedcomponent_isa(p.root), SKED_VTODO_COMPONENT);
        EXPECT_EQ(children(p.root), Strings{"VALARM"});
    }
}

TEST(Components, UnknownNamesOpenAnInvalidComponent) {
    struct Case {
        const char *text;
        const char *quoted;
    };
    for (const Case &c : {Case{"BEGIN:\nSUMMARY:x\nEND:\n", ""},
                          Case{"BEGIN:VFOO\nSUMMARY:x\nEND:VFOO\n", "VFOO"},
                          Case{"BEGIN;X=1:VEVENT\nSUMMARY:x\nEND:VEVENT\n", "X=1:VEVENT"}}) {
        SCOPED_TRACE(c.text);
        Parsed p(c.text);
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(skedcomponent_isa(p.root), SKED_XSKDINVALID_COMPONENT);
        EXPECT_EQ(properties(p.root),
                  (Strings{"!COMPONENT_PARSE_ERROR Parse error in component name: '" +
                               std::string(c.quoted) + "'",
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
    for (const Case &k : {Case{"a;b", ';', 1}, Case{"\"a;b\";c", ';', 5}, Case{"a\\;b;c", ';', 4},
                          Case{"a\\\\;b", ';', -1}, Case{"\\\"a;b", ';', 3}, Case{";x", ';', 0},
                          Case{"\"a;b", ';', -1}, Case{"", ';', -1}}) {
        SCOPED_TRACE(k.text);
        const char *r = skedparser_get_next_char(k.c, k.text);
        EXPECT_EQ(r ? static_cast<int>(r - k.text) : -1, k.at);
    }
}

TEST(Splitting, CutsOneLineInOrder) {
    const char *line = "ATTENDEE;ROLE=CHAIR;CN=\"A;B\":MAILTO:a@example.com,b";
    const char *end = line;
    EXPECT_STREQ(skedparser_get_prop_name(end, &end), "ATTENDEE");
    char *param = skedparser_get_next_parameter(end, &end);
    EXPECT_STREQ(param, "ROLE=CHAIR");
    const char *value = nullptr;
    EXPECT_STREQ(skedparser_get_param_name(param, &value), "ROLE");
    EXPECT_STREQ(value, "CHAIR");
    EXPECT_STREQ(skedparser_get_next_parameter(end, &end), "CN=\"A;B\"");
    EXPECT_STREQ(skedparser_get_next_value(end, &end, SKED_CALADDRESS_VALUE), "MAILTO:a@example.com");
    EXPECT_STREQ(skedparser_get_next_value(end, &end, SKED_CALADDRESS_VALUE), "b");
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(skedparser_get_next_value(end, &end, SKED_CALADDRESS_VALUE), nullptr);

    // Without a colon there is no parameter and the position stays.
    const char *rest = "FOO;BAR";
    end = rest;
    EXPECT_EQ(skedparser_get_next_parameter(rest, &end), nullptr);
    EXPECT_EQ(end, rest);
    EXPECT_EQ(skedparser_get_prop_name("NOTHING", &end), nullptr);
    EXPECT_STREQ(skedparser_get_next_value("A,B", &end, SKED_RECUR_VALUE), "A,B");
    EXPECT_STREQ(skedparser_get_next_paramvalue("x,y", &end), "x");
    EXPECT_STREQ(end, "y");
    EXPECT_STREQ(make_segment(line, line + 8), "ATTENDEE");
    EXPECT_STREQ(make_segment(line, line), "");
}

TEST(Splitting, InsertErrorKeepsALongMessageWhole) {
    skedcomponent c = skedcomponent_new(SKED_VEVENT_COMPONENT);
    const std::string message(2000, 'm');
    insert_error(c, "t", message.c_str(), SKED_XSKDERRORTYPE_VALUEPARSEERROR);
    EXPECT_EQ(properties(c), Strings{"!VALUE_PARSE_ERROR " + message + ": 't'"});
    skedcomponent_free(c);
}

// ---- Allocation failure -------------------------------------------------------------------

TEST(AllocationFailure, GivesNullAndLeavesNothingBehind) {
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
    for (long n = 1;; ++n) {
        sked::alloc_fail_at(n, false);
        errno = 0;
        skedcomponent root = skedparser_parse_string(text);
        const bool failed = errno == ENOMEM;
        sked::alloc_fail_at(0, false);
        if (!failed) {
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(skedcomponent_isa(root), SKED_VTODO_COMPONENT);
            skedcomponent_free(root);
            break;
        }
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
        ASSERT_LT(n, 5000);
    }
}

}  // namespace
