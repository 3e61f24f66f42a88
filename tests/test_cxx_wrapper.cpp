// Tests of the C++ interface sked.hpp: ownership of the handles, parsing from strings,
// streams and files, ranges that survive walks of the same object, text accessors.
// Leaks show up under the sanitizer build (LeakSanitizer runs at exit).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sked.hpp"

namespace {

// Checks the C++ handles against the C interface beneath them: who owns an object after a move,
// add, remove or release, and whether each way of parsing gives the tree that the C parser gives.
// Component, Property and Parameter own their object until it is handed to a parent or released,
// while the Ref types merely point at it. The C objects hold one cursor each, so the range tests
// move that cursor on purpose inside loops. The counts and orders expected below follow from this
// text, including the line FOO BAR, which is there to produce one error property.
const char kCalendar[] =
    "BEGIN:VCALENDAR\n"
    "VERSION:2.0\n"
    "BEGIN:VEVENT\n"
    "SUMMARY:Planning\n"
    "ATTENDEE;ROLE=CHAIR:MAILTO:a@example.com\n"
    "DTSTART:20240105T120000Z\n"
    "ATTENDEE;ROLE=REQ-PARTICIPANT;X-NUM-GUESTS=2:MAILTO:b@example.com\n"
    "X-COLOR:blue\n"
    "ATTENDEE:MAILTO:c@example.com\n"
    "BEGIN:VALARM\n"
    "ACTION:DISPLAY\n"
    "END:VALARM\n"
    "END:VEVENT\n"
    "BEGIN:VTODO\n"
    "SUMMARY:Chores\n"
    "END:VTODO\n"
    "BEGIN:VEVENT\n"
    "SUMMARY:Review\n"
    "FOO BAR:bar\n"
    "END:VEVENT\n"
    "END:VCALENDAR\n";

// Parses and renders through the C functions alone, giving an expected text that does not depend
// on the wrapper under test. The rendering is copied into a string before the tree is freed, and a
// text without a tree gives an empty string.
std::string reference_rendering(const std::string &text) {
    skedcomponent c = skedparser_parse_string(text.c_str());
    std::string out = c ? skedcomponent_as_sked_string(c) : "";
    if (c) skedcomponent_free(c);
    return out;
}

// A calendar with CR LF ends whose lines are long enough to cross the line source's
// pieces and its read chunks.
std::string big_crlf_calendar() {
    // Makes 300 events whose summaries carry between 50 and 449 filler letters: i = 10 gives 50 +
    // 370 = 420, and i = 11 gives 50 + 407 % 400 = 57. The changing lengths shift where line ends
    // fall relative to the internal buffers. In the folded description the first blank after the
    // line break belongs to the fold and the second to the text.
    std::string s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 0; i < 300; ++i) {
        s += "BEGIN:VEVENT\r\nSUMMARY:event " + std::to_string(i) + " ";
        s += std::string(static_cast<std::size_t>(50 + (i * 37) % 400), 'x');
        s += "\r\nDESCRIPTION:folded\r\n  continuation " + std::to_string(i) + "\r\nEND:VEVENT\r\n";
    }
    return s + "END:VCALENDAR\r\n";
}

// Takes its argument by value, so the caller's text keeps its carriage returns.
std::string without_cr(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// Follows objects through each change of owner; a mistake shows up as a handle that is not empty,
// a wrong count, or a leak or double free under the sanitizer.
TEST(CxxWrapperOwnership, HandlesFreeOnScopeExitAndHandOverOnAdd) {
    sked::Component cal(SKED_VCALENDAR_COMPONENT);
    {
        sked::Component event(SKED_VEVENT_COMPONENT);
        sked::Property summary(skedproperty_new_summary("Lunch"));
        sked::Property attendee(skedproperty_new_attendee("MAILTO:a@example.com"));
        sked::Parameter role(skedparameter_new_role(SKED_ROLE_CHAIR));
        attendee.add(std::move(role));
        EXPECT_FALSE(role);
        event.add(std::move(summary));
        event.add(std::move(attendee));
        EXPECT_FALSE(summary);
        EXPECT_FALSE(attendee);
        // Borrows the pointer before the move, because event is empty afterwards and could not be
        // asked for its parent.
        skedcomponent raw = event.get();
        cal.add(std::move(event));
        EXPECT_FALSE(event);
        EXPECT_EQ(skedcomponent_get_parent(raw), cal.get());
    }  // the moved-from handles free nothing
    ASSERT_EQ(cal.count_components(), 1u);
    sked::ComponentRef event = cal.first_component();
    EXPECT_EQ(event.count_properties(), 2u);
    // Shows that the role went along when the attendee moved into the event.
    EXPECT_EQ(event.properties(SKED_ATTENDEE_PROPERTY)[0].parameters().size(), 1u);

    // Removing hands ownership back; a handle that is not a member gives an empty result.
    sked::Property summary = event.remove(event.first_property(SKED_SUMMARY_PROPERTY));
    ASSERT_TRUE(summary);
    // A removed property no longer has a parent, so it can be added elsewhere or freed by its
    // handle.
    EXPECT_FALSE(summary.parent());
    EXPECT_EQ(event.count_properties(), 1u);
    // The summary is detached, so the calendar does not contain it. The view is built from a
    // borrowed pointer, and summary goes on owning the property after the refused removal.
    EXPECT_FALSE(cal.remove(sked::PropertyRef(summary.get())));
    // The view named event still points at the same component, which detached now keeps alive.
    sked::Component detached = cal.remove(event);
    ASSERT_TRUE(detached);
    EXPECT_EQ(cal.count_components(), 0u);
    EXPECT_FALSE(cal.remove(sked::ComponentRef(detached.get())));

    // Move assignment frees what the target held; release() gives the handle up.
    sked::Component other(SKED_VTODO_COMPONENT);
    // The VTODO that other held is freed here and the event takes its place, as the kind checked
    // below confirms.
    other = std::move(detached);
    EXPECT_FALSE(detached);
    EXPECT_EQ(other.kind(), SKED_VEVENT_COMPONENT);
    skedcomponent raw = other.release();
    EXPECT_FALSE(other);
    // After release() no handle frees the component, so the test has to do it through the C
    // function.
    skedcomponent_free(raw);

    sked::Property p(SKED_DESCRIPTION_PROPERTY);
    p.set_value(sked::Value(skedvalue_new_text("first")));
    // Replaces the first value, which the property owned; the old value has to be freed by the
    // replacement, or the sanitizer build reports a leak.
    p.set_value(sked::Value::from_string(SKED_TEXT_VALUE, "second"));
    EXPECT_EQ(p.text(), "second");
    sked::Property copy = p.clone();
    // Frees the original before the copy is read, so a clone that shared storage with it would
    // fail here.
    p.reset();
    EXPECT_EQ(copy.text(), "second");
}

// Calls on handles that hold nothing give the NO kinds, empty texts, empty ranges and zero counts.
TEST(CxxWrapperOwnership, EmptyHandlesGiveEmptyResults) {
    sked::Component c;
    sked::PropertyRef p;
    sked::ParameterRef q;
    EXPECT_EQ(c.kind(), SKED_NO_COMPONENT);
    EXPECT_TRUE(c.name().empty());
    EXPECT_TRUE(c.to_string().empty());
    EXPECT_TRUE(c.properties().empty());
    EXPECT_TRUE(c.components().empty());
    EXPECT_EQ(c.count_errors(), 0u);
    EXPECT_FALSE(c.clone());
    c.add(sked::Property(SKED_SUMMARY_PROPERTY));  // the temporary frees its property
    EXPECT_EQ(p.kind(), SKED_NO_PROPERTY);
    EXPECT_TRUE(p.text().empty());
    EXPECT_TRUE(p.to_string().empty());
    EXPECT_FALSE(p.parameter(SKED_ROLE_PARAMETER));
    EXPECT_TRUE(q.to_string().empty());
    // The lowercase names give empty handles here, not an object of some fallback kind.
    EXPECT_FALSE(sked::Component::from_name("vevent"));
    EXPECT_FALSE(sked::Property::from_name("summary"));
    // A text without a component gives an empty handle, the same answer a caller gets for
    // unreadable input.
    EXPECT_FALSE(sked::parse(""));
}

TEST(CxxWrapperRender, ToStringTakesTheLayout) {
    sked::Component event(SKED_VEVENT_COMPONENT);
    sked::Property summary(skedproperty_new_summary("Lunch; late"));
    // The classic layout breaks the line after the name; the line feed and blank form a fold, so a
    // parser joins them back to SUMMARY:Lunch. The semicolon is escaped because it is a separator
    // in some iCalendar values.
    EXPECT_EQ(summary.to_string(), "SUMMARY\n :Lunch\\; late\n");
    // The RFC 5545 layout keeps a short property on one line and ends it with CR LF.
    EXPECT_EQ(summary.to_string(sked::Layout::rfc5545), "SUMMARY:Lunch\\; late\r\n");
    event.add(std::move(summary));
    EXPECT_EQ(event.to_string(), "BEGIN:VEVENT\nSUMMARY\n :Lunch\\; late\nEND:VEVENT\n");
    // Calling to_string() without an argument means the classic layout.
    EXPECT_EQ(event.to_string(sked::Layout::classic), event.to_string());
    EXPECT_EQ(event.to_string(sked::Layout::rfc5545), "BEGIN:VEVENT\r\nSUMMARY:Lunch\\; late\r\nEND:VEVENT\r\n");
}

TEST(CxxWrapperParse, StringStreamAndFileGiveTheSameTree) {
    const std::string text = big_crlf_calendar();
    // The expected tree comes from the text without carriage returns, so equality also shows that
    // CR LF and LF line ends are read alike.
    const std::string expected = reference_rendering(without_cr(text));
    // Makes sure the reference reaches the last of the events, numbered 0 to 299; otherwise
    // equally truncated trees could compare equal.
    ASSERT_NE(expected.find("continuation 299"), std::string::npos);

    sked::ParseStatus st;
    sked::Component from_string = sked::parse(text, &st);
    EXPECT_FALSE(st.error);
    // The count covers the raw input, with the carriage returns and fold breaks that do not reach
    // the tree.
    EXPECT_EQ(st.bytes, text.size());
    EXPECT_EQ(from_string.to_string(), expected);

    std::istringstream in(text);
    sked::Component from_stream = sked::parse(in, &st);
    EXPECT_FALSE(st.error);
    // The parser has to read the stream to its end, not stop at the closing line of the calendar.
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(from_stream.to_string(), expected);

    // The process id keeps test runs that share the temporary directory from using the same file.
    const std::string path = testing::TempDir() + "sked_cxx_wrapper_" + std::to_string(getpid()) + ".ics";
    {
        // Binary mode keeps the CR LF pairs as they are, so the byte count can match. The inner
        // scope closes the stream, which flushes the text before parse_file() opens the file.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    sked::Component from_file = sked::parse_file(path, &st);
    EXPECT_FALSE(st.error);
    EXPECT_EQ(st.bytes, text.size());
    EXPECT_EQ(from_file.to_string(), expected);
    std::remove(path.c_str());
}

TEST(CxxWrapperParse, ViewsNeedNoTerminatorAndNulBytesAreDropped) {
    const std::string text = "BEGIN:VCALENDAR\nEND:VCALENDAR\nBEGIN:VTODO\nEND:VTODO\n";
    // The first 30 characters are the two calendar lines, 16 + 14 with their line feeds. Reading
    // past the view would bring in the VTODO as well.
    sked::Component c = sked::parse(std::string_view(text.data(), 30));
    ASSERT_TRUE(c);
    EXPECT_EQ(c.kind(), SKED_VCALENDAR_COMPONENT);

    // The length is given explicitly, since a plain C string would end at the first NUL: 16 + 13 +
    // 14 = 43 characters, with one NUL in the name and one in the value.
    const std::string with_nul("BEGIN:VCALENDAR\nSUMM\0ARY:a\0b\nEND:VCALENDAR\n", 43);
    sked::Component d = sked::parse(with_nul);
    ASSERT_TRUE(d);
    EXPECT_EQ(d.first_property().name(), "SUMMARY");
    EXPECT_EQ(d.first_property().text(), "ab");
    EXPECT_EQ(d.count_errors(), 0u);
}

// A stream buffer that delivers some text and then throws from underflow.
class ThrowingBuf : public std::streambuf {
public:
    // The read area points into s_, so it is set after the text has moved in, and the object has
    // to stay where it is while a stream uses it.
    explicit ThrowingBuf(std::string s) : s_(std::move(s)) { setg(s_.data(), s_.data(), s_.data() + s_.size()); }

protected:
    // The stream calls this once the read area is used up, so the parser receives the whole text
    // before the exception arrives.
    int_type underflow() override { throw std::runtime_error("disk on fire"); }

private:
    std::string s_;
};

TEST(CxxWrapperParse, UnreadableInputGivesAnEmptyResultAndAReason) {
    sked::ParseStatus st;
    EXPECT_FALSE(sked::parse_file("/nonexistent/dir/cal.ics", &st));
    // The reason is compared as a portable condition, so it does not depend on the error category
    // that reports it.
    EXPECT_EQ(st.error, std::errc::no_such_file_or_directory);

    // Opening a directory can succeed on some systems and fail at the first read, so the test asks
    // for an error without naming which.
    EXPECT_FALSE(sked::parse_file(testing::TempDir(), &st));  // a directory
    EXPECT_TRUE(st.error);

    std::ifstream missing("/nonexistent/dir/cal.ics");
    // The stream is already in a failed state from its constructor, and parse() must report that
    // instead of treating it as empty input.
    EXPECT_FALSE(sked::parse(missing, &st));
    EXPECT_TRUE(st.error);

    // An exception from the stream stops the input; it does not unwind through the parser,
    // and the partial tree is released.
    ThrowingBuf buf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:x\n");
    std::istream in(&buf);
    EXPECT_FALSE(sked::parse(in, &st));
    EXPECT_TRUE(st.error);
    // A stream marks itself bad when its buffer throws, which keeps the cause visible to the
    // caller.
    EXPECT_TRUE(in.bad());
}

// Repeats the walks at three levels, over properties, child components and parameters, with other
// walks of the same object inside each loop. A range that relied on the shared C cursor would skip
// or repeat members.
TEST(CxxWrapperRanges, SurviveRenderingCountingAndNestedWalksInTheLoop) {
    sked::Component cal = sked::parse(kCalendar);
    ASSERT_TRUE(cal);
    sked::ComponentRef event = cal.first_component(SKED_VEVENT_COMPONENT);

    std::vector<std::string> seen;
    for (sked::PropertyRef a : event.properties(SKED_ATTENDEE_PROPERTY)) {
        // Each of these moves the event's property cursor (and the calendar's).
        EXPECT_FALSE(event.to_string().empty());
        EXPECT_EQ(event.count_properties(SKED_ATTENDEE_PROPERTY), 3u);
        // Six properties of all kinds: SUMMARY, DTSTART, X-COLOR and three ATTENDEE lines. The
        // alarm is a child component and does not count.
        EXPECT_EQ(event.properties().size(), 6u);
        sked::Component copy = cal.clone();
        // The accessor gives a view of stored text; emplace_back() makes a string of it that stays
        // valid on its own.
        seen.emplace_back(a.text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"MAILTO:a@example.com", "MAILTO:b@example.com",
                                              "MAILTO:c@example.com"}));

    std::vector<std::string> kinds;
    for (sked::ComponentRef child : cal.components()) {
        // The inner loop walks the same parent as the outer one, with a filter, and must not
        // change which child comes next.
        for (sked::ComponentRef again : cal.components(SKED_VEVENT_COMPONENT)) (void)again.to_string();
        kinds.emplace_back(child.name());
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"VEVENT", "VTODO", "VEVENT"}));

    std::vector<std::string> params;
    sked::PropertyRef b = event.properties(SKED_ATTENDEE_PROPERTY)[1];
    for (sked::ParameterRef q : b.parameters()) {
        EXPECT_FALSE(b.to_string().empty());  // moves the parameter cursor
        params.push_back(q.to_string());
    }
    EXPECT_EQ(params, (std::vector<std::string>{"ROLE=REQ-PARTICIPANT", "X-NUM-GUESTS=2"}));
    // For an extension parameter name() gives its own X- name, not a common name for the kind.
    EXPECT_EQ(b.parameter(SKED_X_PARAMETER).name(), "X-NUM-GUESTS");
    EXPECT_EQ(b.parameter(SKED_X_PARAMETER).x_value(), "2");
}

TEST(CxxWrapperText, ViewsOfStoredTextAndRenderingsThatOutliveTheRing) {
    sked::Component cal = sked::parse(kCalendar);
    ASSERT_TRUE(cal);
    sked::ComponentRef review = cal.components(SKED_VEVENT_COMPONENT)[1];
    EXPECT_EQ(review.parent().get(), cal.get());
    EXPECT_EQ(review.first_property(SKED_SUMMARY_PROPERTY).text(), "Review");

    // The blank in FOO BAR makes the name invalid, so the parser keeps the line as an error
    // property inside the event where it stood.
    sked::PropertyRef err = review.first_property(SKED_XSKDERROR_PROPERTY);
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.is_error());
    EXPECT_EQ(err.name(), "X-SKD-ERROR");
    EXPECT_EQ(err.text(), "Parse error in property name: 'FOO BAR:bar'");
    EXPECT_EQ(err.parameter(SKED_XSKDERRORTYPE_PARAMETER).to_string(), "X-SKD-ERRORTYPE=PROPERTY_PARSE_ERROR");
    // Counting starts at the calendar and includes the error inside its second event.
    EXPECT_EQ(cal.count_errors(), 1u);

    sked::PropertyRef color = cal.first_component().first_property(SKED_X_PROPERTY);
    EXPECT_EQ(color.name(), "X-COLOR");
    EXPECT_EQ(color.x_name(), "X-COLOR");
    EXPECT_EQ(color.text(), "blue");
    EXPECT_EQ(color.value_string(), "blue");
    EXPECT_TRUE(cal.first_property(SKED_VERSION_PROPERTY).value().kind() == SKED_TEXT_VALUE);

    // A rendering is a copy: many later renderings (more than the ring holds) leave it alone.
    const std::string first = cal.to_string();
    for (int i = 0; i < 40; ++i) (void)cal.first_component().to_string();
    // Compares with a fresh rendering by the C interface, so the copy must be both unchanged and
    // correct.
    EXPECT_EQ(first, reference_rendering(kCalendar));

    // Removes errors from the whole tree below the calendar. The view err refers to a property
    // that is no longer in it, so it is not used from here on.
    cal.strip_errors();
    EXPECT_EQ(cal.count_errors(), 0u);
    EXPECT_EQ(cal.to_string().find("X-SKD-ERROR"), std::string::npos);
}

}  // namespace
