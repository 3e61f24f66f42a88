// The use-case program: its printed output end to end, both builders on one clock reading,
// the attendee search and update, and the small exercises' output.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <sys/wait.h>

#include "sked_test.h"
#include "usecases.h"

namespace {

// Checks the use-case program from outside and its functions from inside. One path starts the
// built binary and reads its output through a pipe; the other calls the builders, attendee
// functions and exercises directly and compares rendered or captured text. A fixed clock value
// makes the builders' output repeatable, while the binary's live date-times are first replaced by
// that same value, so both paths share one expected text. The attendee search fills a shared array
// that its next call writes again, so results are read before that.
constexpr std::time_t kClock = 889485000;  // 1998-03-09 23:10:00 UTC

// Each property name stands on its own line, and its parameters and value follow on lines that
// start with a space. The date-times occur four times, in DTSTAMP, CREATED, DTSTART and DTEND, the
// last two in UTC form even though they carry a TZID.
const char *const kSampleText =
    "BEGIN:VCALENDAR\n"
    "VERSION\n :2.0\n"
    "PRODID\n :-//Brightwater Labs//NONSGML Tidepool Planner//EN\n"
    "BEGIN:VEVENT\n"
    "DTSTAMP\n :19980309T231000Z\n"
    "UID\n :review-0042.example.com\n"
    "ORGANIZER\n ;ROLE=CHAIR\n :planner@example.com\n"
    "ATTENDEE\n ;ROLE=REQ-PARTICIPANT\n ;RSVP=TRUE\n ;CUTYPE=GROUP\n :review-team@example.com\n"
    "DESCRIPTION\n :Project XYZ Review Meeting\n"
    "CATEGORIES\n :MEETING\n"
    "CLASS\n :PUBLIC\n"
    "CREATED\n :19980309T231000Z\n"
    "SUMMARY\n :XYZ Project Review\n"
    "DTSTART\n ;TZID=US-Eastern\n :19980309T231000Z\n"
    "DTEND\n ;TZID=US-Eastern\n :19980309T231000Z\n"
    "LOCATION\n :1CP Conference Room 4350\n"
    "END:VEVENT\n"
    "END:VCALENDAR\n";

using sked_test::render;

// Runs the built program; returns its standard output and sets `status` to its exit status.
std::string run_program(int &status) {
    // Only standard output goes through the pipe; whatever the program writes to standard error
    // stays out of the compared text.
    std::FILE *pipe = popen(SKED_USECASES_BIN, "r");
    if (pipe == nullptr) {
        status = -1;
        return {};
    }
    std::string out;
    char chunk[4096];
    // The chunk is not null-terminated, so the byte count from fread decides how much is appended.
    // A count of 0 means end of output or a read error and ends the loop.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    int raw = pclose(pipe);
    // pclose waits for the child and returns a raw wait status that must be unpacked. A program
    // ended by a signal gives -1, which no normal exit status (0 to 255) can equal.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(UsecasesProgram, PrintsTheFirstRequiredAttendeeAndTheCalendar) {
    int status = 0;
    std::string out = run_program(status);
    EXPECT_EQ(status, 0);
    const std::string first_line = "Attendees: review-team@example.com\n";
    // This has to be ASSERT: the next step cuts off the length of this line, and substr throws if
    // the output is shorter than that.
    ASSERT_TRUE(out.starts_with(first_line)) << out;
    std::string calendar = out.substr(first_line.size());
    // Every date-time is the clock reading in UTC form; with the reading replaced by a fixed
    // one the text is the sample exactly, followed by the empty line of the format.
    const std::regex utc_date_time("[0-9]{8}T[0-9]{6}Z");
    // A default-constructed iterator marks the end, so the distance is the number of matches.
    auto readings = std::distance(std::sregex_iterator(calendar.begin(), calendar.end(), utc_date_time),
                                  std::sregex_iterator());
    EXPECT_EQ(readings, 4);
    // The replacement hides the actual values, so this does not show that the four readings agree
    // with each other; the next test covers the exact text with a fixed clock.
    EXPECT_EQ(std::regex_replace(calendar, utc_date_time, "19980309T231000Z"),
              std::string(kSampleText) + "\n");
}

TEST(UsecasesProgram, BothBuildersRenderTheSampleForOneClockReading) {
    skedcomponent added = create_new_component_at(kClock);
    skedcomponent variadic = create_new_component_with_va_args_at(kClock);
    EXPECT_EQ(render(added), kSampleText);
    EXPECT_EQ(render(variadic), kSampleText);
    skedcomponent_free(added);
    skedcomponent_free(variadic);
}

// ---- Attendees ---------------------------------------------------------------------------

skedproperty attendee(const char *address, skedparameter first = nullptr, skedparameter second = nullptr) {
    // The first null ends the argument list, so an attendee without parameters simply stops early,
    // and a second parameter is seen only when the first one is given.
    return skedproperty_vanew_attendee(address, first, second, (void *)nullptr);
}

TEST(UsecasesAttendees, RequiredOnesAreCollectedInOrderAndBounded) {
    skedcomponent event = skedcomponent_vanew(
        SKED_VEVENT_COMPONENT,
        attendee("chair@example.com", skedparameter_new_role(SKED_ROLE_CHAIR)),
        attendee("one@example.com", skedparameter_new_rsvp(1), skedparameter_new_role(SKED_ROLE_REQPARTICIPANT)),
        skedproperty_new_summary("not an attendee"),
        attendee("optional@example.com", skedparameter_new_role(SKED_ROLE_OPTPARTICIPANT)),
        attendee("two@example.com", skedparameter_new_role(SKED_ROLE_REQPARTICIPANT)),
        attendee("default@example.com"),  // without ROLE: required, the RFC 2445 default
        (void *)nullptr);
    char **found = get_required_attendees(event);
    // The result is the shared array itself, not a new block, so there is nothing to free and the
    // next search reuses it.
    ASSERT_EQ(found, attendees);
    // Three of the six properties count. The first one kept has its ROLE after an RSVP, so the
    // search has to look beyond the first parameter. The strings are compared while the event
    // still exists, so nothing here relies on them outliving it.
    EXPECT_STREQ(found[0], "one@example.com");
    EXPECT_STREQ(found[1], "two@example.com");
    EXPECT_STREQ(found[2], "default@example.com");
    skedcomponent_free(event);

    // More required attendees than entries: the first ten are kept, nothing is overrun.
    skedcomponent crowd = skedcomponent_new(SKED_VEVENT_COMPONENT);
    // Three more than fit are added, member0 to member12 with ten entries, so the last entry must
    // be member9 and the remaining three are dropped.
    for (int i = 0; i < usecases_max_attendees + 3; ++i) {
        std::string address = "member" + std::to_string(i) + "@example.com";
        skedcomponent_add_property(crowd, attendee(address.c_str(), skedparameter_new_role(SKED_ROLE_REQPARTICIPANT)));
    }
    get_required_attendees(crowd);
    EXPECT_STREQ(attendees[0], "member0@example.com");
    EXPECT_STREQ(attendees[usecases_max_attendees - 1], "member9@example.com");
    skedcomponent_free(crowd);
}

TEST(UsecasesAttendees, UpdateSetsTentativeWhereStatusIsMissingOrPending) {
    skedcomponent event = skedcomponent_vanew(
        SKED_VEVENT_COMPONENT,
        attendee("bare@example.com"),
        // ROLE=CHAIR first: its stored member must not be read as a participation status.
        attendee("chair@example.com", skedparameter_new_role(SKED_ROLE_CHAIR)),
        attendee("pending@example.com", skedparameter_new_role(SKED_ROLE_CHAIR),
                 skedparameter_new_partstat(SKED_PARTSTAT_NEEDSACTION)),
        attendee("accepted@example.com", skedparameter_new_partstat(SKED_PARTSTAT_ACCEPTED)),
        (void *)nullptr);
    update_attendees(event);
    // Comparing the whole event shows more than the new status: a missing one is added after the
    // existing parameters, NEEDS-ACTION is replaced rather than joined by a second PARTSTAT, and
    // ACCEPTED stays as it was.
    EXPECT_EQ(render(event),
              "BEGIN:VEVENT\n"
              "ATTENDEE\n ;PARTSTAT=TENTATIVE\n :bare@example.com\n"
              "ATTENDEE\n ;ROLE=CHAIR\n ;PARTSTAT=TENTATIVE\n :chair@example.com\n"
              "ATTENDEE\n ;ROLE=CHAIR\n ;PARTSTAT=TENTATIVE\n :pending@example.com\n"
              "ATTENDEE\n ;PARTSTAT=ACCEPTED\n :accepted@example.com\n"
              "END:VEVENT\n");
    skedcomponent_free(event);
}

TEST(UsecasesAttendees, AnEventIsRequired) {
    skedcomponent todo = skedcomponent_new(SKED_VTODO_COMPONENT);
    // The failing calls run in child processes, so the to-do component is still intact here and
    // has to be freed at the end.
    EXPECT_DEATH(get_required_attendees(nullptr), "Assertion `event != 0' failed");
    EXPECT_DEATH(update_attendees(todo),
                 "Assertion `skedcomponent_isa\\(event\\) == SKED_VEVENT_COMPONENT' failed");
    skedcomponent_free(todo);
}

// ---- The exercises' output ---------------------------------------------------------------

struct ExerciseCase {
    const char *name;
    void (*run)();
    const char *output;
};
// The texts are compared whole, so spaces and line ends count: the first exercise prints a space
// before the rendered property and finishes without a newline.
const ExerciseCase kExercises[] = {
    {"test_properties", test_properties,
     "Prop parameter: A Common Name 1\n"
     "Prop parameter: A Common Name 2\n"
     "Prop parameter: A Common Name 3\n"
     "Prop parameter: A Common Name 4\n"
     "Prop value: Another Comment\n"
     "As SKED string:\n"
     " COMMENT\n ;CN=A Common Name 1\n ;CN=A Common Name 2\n ;CN=A Common Name 3\n"
     " ;CN=A Common Name 4\n :Another Comment\n\n"
     "Value: Another Comment"},
    {"test_values", test_values,
     "caladdress 1: cap://calendar.example.com/room1\n"
     "caladdress 2: cap://calendar.example.com/room2\n"
     "String: cap://calendar.example.com/room2\n"
     "Clone: cap://calendar.example.com/room2\n"},
    {"test_parameters", test_parameters, "Common Name: A Common Name\nAs String: CN=A Common Name\n"},
};

TEST(UsecasesExercises, PrintWhatTheyDid) {
    for (const ExerciseCase &tc : kExercises) {
        SCOPED_TRACE(tc.name);
        ::testing::internal::CaptureStdout();
        tc.run();
        // The exercises write through C stdio. Their buffered text must reach the redirected
        // descriptor before the capture ends, or it would be missing here and turn up in later
        // output.
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), tc.output);
    }
}

TEST(UsecasesExercises, ParserExercisePrintsTheParsedCalendar) {
    ::testing::internal::CaptureStdout();
    int result = test_parser();
    std::fflush(stdout);
    EXPECT_EQ(result, 1);
    // This calendar comes from parsed text, not from the builders, so it differs from the sample:
    // PRODID keeps its quotes and precedes VERSION, addresses keep their MAILTO: prefix, start and
    // end are local times without Z, and there is no CLASS or LOCATION.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "BEGIN:VCALENDAR\n"
              "PRODID\n :\"-//Brightwater Labs//NONSGML Tidepool Planner//EN\"\n"
              "VERSION\n :2.0\n"
              "BEGIN:VEVENT\n"
              "DTSTAMP\n :19980309T231000Z\n"
              "UID\n :review-0042.example.com\n"
              "ORGANIZER\n ;ROLE=CHAIR\n :MAILTO:planner@example.com\n"
              "ATTENDEE\n ;RSVP=TRUE\n ;ROLE=REQ-PARTICIPANT\n ;CUTYPE=GROUP\n :MAILTO:review-team@example.com\n"
              "DESCRIPTION\n :Project XYZ Review Meeting\n"
              "CATEGORIES\n :MEETING\n"
              "CREATED\n :19980309T130000Z\n"
              "SUMMARY\n :XYZ Project Review\n"
              "DTSTART\n ;TZID=US-Eastern\n :19980312T083000\n"
              "DTEND\n ;TZID=US-Eastern\n :19980312T093000\n"
              "END:VEVENT\n"
              "END:VCALENDAR\n\n");
    // The released ring serves later renderings from fresh buffers.
    skedcomponent event = skedcomponent_new(SKED_VEVENT_COMPONENT);
    EXPECT_EQ(render(event), "BEGIN:VEVENT\nEND:VEVENT\n");
    skedcomponent_free(event);
}

}  // namespace
