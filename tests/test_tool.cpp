// Tests of the command-line tool `sked`: runs the built program on small files written
// here and checks exit codes, messages (file and component path) and output.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

#ifdef SKED_TOOL_BIN
const char *const kTool = SKED_TOOL_BIN;
#else
const char *const kTool = nullptr;
#endif
// A preloadable library that makes the program's allocations fail (malloc_fail_shim.c);
// not built where it cannot work (sanitizer builds, non-glibc systems).
#ifdef SKED_MALLOC_SHIM
const char *const kShim = SKED_MALLOC_SHIM;
#else
const char *const kShim = nullptr;
#endif

struct Result {
    int code = -1;
    std::string out, err;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ToolTest : public testing::Test {
protected:
    void SetUp() override {
        if (!kTool) GTEST_SKIP() << "SKED_TOOL_BIN is not defined for this build";
        // The process id keeps two builds of the suite that run at once out of each other's files.
        dir_ = testing::TempDir() + "sked_tool_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "'").c_str()), 0);
    }
    void TearDown() override {
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    std::string write(const std::string &name, const std::string &text) {
        std::ofstream(dir_ + name, std::ios::binary) << text;
        return dir_ + name;
    }

    // Runs `sked ARGS` (ARGS already shell-quoted), optionally with `input` on stdin and
    // with environment assignments `env` ("NAME=value ...") in front.
    Result run(const std::string &args, const std::string *input = nullptr, const std::string &env = "") {
        std::string cmd = env + " '" + kTool + "' " + args + " >'" + dir_ + "out' 2>'" + dir_ + "err'";
        if (input) cmd += " <'" + write("stdin", *input) + "'";
        int status = std::system(cmd.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(dir_ + "out");
        r.err = slurp(dir_ + "err");
        return r;
    }

    std::string dir_;
};

const char kGood[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp//Planner//EN\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:one\r\nDTSTART:20240105T120000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:two\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Errors in the third VEVENT, in an alarm of the second, and in the calendar itself (a
// line without a colon holding a carriage return, which must not break the output line).
const char kBad[] =
    "BEGIN:VCALENDAR\n"
    "BEGIN:VEVENT\nSUMMARY:one\nEND:VEVENT\n"
    "BEGIN:VTODO\nEND:VTODO\n"
    "BEGIN:VEVENT\nBEGIN:VALARM\nTRIGGER:soon\nEND:VALARM\nEND:VEVENT\n"
    "BEGIN:VEVENT\nFOO BAR:bar\nSUMMARY:three\nEND:VEVENT\n"
    "JU\rNK\n"
    "END:VCALENDAR\n";

TEST_F(ToolTest, CheckReportsEachErrorWithFileAndComponentPath) {
    const std::string good = write("good.ics", kGood);
    const std::string bad = write("bad.ics", kBad);

    Result r = run("check '" + good + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0 errors in 0 of 1 file\n");

    r = run("check '" + good + "' '" + bad + "'");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out,
              bad + ":9: VCALENDAR/VEVENT[2]/VALARM[1]: Can't parse as DURATION value in TRIGGER property. "
                    "Removing entire property: 'TRIGGER:soon'\n" +
              bad + ":13: VCALENDAR/VEVENT[3]: Parse error in property name: 'FOO BAR:bar'\n" +
              bad + ":16: VCALENDAR: Got a data line, but could not find a property name or component begin tag: 'JU\\rNK'\n"
                    "3 errors in 1 of 2 files\n");

    // Standard input, and an input without any component.
    const std::string bad_text = kBad;
    r = run("check -", &bad_text);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("<stdin>:13: VCALENDAR/VEVENT[3]: Parse error in property name: 'FOO BAR:bar'\n"), std::string::npos);
    r = run("check '" + write("empty.ics", "") + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("empty.ics: -: no complete component found in the input\n"), std::string::npos);
}

// Invalid UTF-8 is passed through; check names the line of the first invalid sequence in
// each property, and a character that a fold splits is no error.
TEST_F(ToolTest, CheckWarnsOfInvalidUtf8OncePerProperty) {
    const std::string text =
        "BEGIN:VCALENDAR\r\n"                       // 1
        "BEGIN:VEVENT\r\n"                          // 2
        "SUMMARY:caf\xC3\r\n \xA9 ok\r\n"            // 3-4: a fold inside a character
        "DESCRIPTION:bad \xFF here\r\n"             // 5
        " and \xC3( again\r\n"                      // 6: a second one, same property
        "LOCATION:trail \xE2\x82\r\n"                // 7: a sequence cut short by the line end
        "COMMENT:\xED\xA0\x80 surrogate, \xF4\x90\x80\x80 too high\r\n"  // 8
        "END:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    const std::string path = write("utf8.ics", text);
    Result r = run("check '" + path + "'");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, path + ":5: VCALENDAR/VEVENT[1]: warning: invalid UTF-8 in DESCRIPTION\n" +
                         path + ":7: VCALENDAR/VEVENT[1]: warning: invalid UTF-8 in LOCATION\n" +
                         path + ":8: VCALENDAR/VEVENT[1]: warning: invalid UTF-8 in COMMENT\n"
                                "0 errors and 3 warnings in 1 of 1 file\n");
    // The bytes come back as they were read.
    r = run("fmt '" + path + "'");
    EXPECT_NE(r.out.find("DESCRIPTION:bad \xFF hereand \xC3( again"), std::string::npos) << r.out;
}

TEST_F(ToolTest, UnreadableFilesExitTwoAndTheOthersAreStillChecked) {
    const std::string good = write("good.ics", kGood);
    const std::string bad = write("bad.ics", kBad);
    Result r = run("check '" + dir_ + "missing.ics' '" + bad + "' '" + good + "'");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "sked check: cannot read '" + dir_ + "missing.ics': No such file or directory\n");
    EXPECT_NE(r.out.find("3 errors in 1 of 3 files; 1 file could not be read\n"), std::string::npos);

    for (const char *cmd : {"fmt", "stats"}) {
        r = run(std::string(cmd) + " '" + dir_ + "'");  // a directory
        EXPECT_EQ(r.code, 2) << cmd;
        EXPECT_NE(r.err.find("cannot read '" + dir_ + "'"), std::string::npos) << r.err;
    }
}

TEST_F(ToolTest, BadArgumentsAndHelp) {
    const std::string good = write("good.ics", kGood);
    struct Case {
        std::string args;
        int code;
        const char *text;  // expected in stdout (code 0) or stderr
    } cases[] = {
        {"", 2, "Usage: sked COMMAND"},
        {"--help", 0, "Usage: sked COMMAND"},
        {"frobnicate", 2, "sked: unknown command 'frobnicate'"},
        {"check", 2, "sked check: no FILE given"},
        {"check --strip-errors '" + good + "'", 2, "sked check: unknown option '--strip-errors'"},
        {"check --help", 0, "Usage: sked check"},
        {"fmt", 2, "sked fmt: no FILE given"},
        {"fmt '" + good + "' '" + good + "'", 2, "sked fmt: expected one FILE, got 2"},
        {"fmt -x '" + good + "'", 2, "sked fmt: unknown option '-x'"},
        {"fmt --help", 0, "--strip-errors"},
        {"stats --help", 0, "Usage: sked stats"},
        {"stats", 2, "sked stats: no FILE given"},
    };
    for (const Case &c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_NE((c.code == 0 ? r.out : r.err).find(c.text), std::string::npos) << c.args << "\n" << r.out << r.err;
    }
}

TEST_F(ToolTest, FmtRendersAndStripsErrors) {
    const std::string bad = write("bad.ics", kBad);
    Result r = run("fmt '" + bad + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
    EXPECT_NE(r.out.find("X-SKD-ERROR"), std::string::npos);
    r = run("fmt --strip-errors '" + bad + "'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.find("X-SKD-ERROR"), std::string::npos);
    EXPECT_NE(r.out.find("\r\nSUMMARY:three\r\n"), std::string::npos);
    // The classic layout on request, in either order of the options.
    r = run("fmt --classic --strip-errors '" + bad + "'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("BEGIN:VCALENDAR\n", 0), 0u);
    EXPECT_NE(r.out.find("SUMMARY\n :three\n"), std::string::npos);
    r = run("fmt '" + write("none.ics", "VERSION:2.0\n") + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("none.ics: no complete component found"), std::string::npos);
}

// A calendar already written as clients write it comes back byte for byte; one written
// otherwise differs only in its layout (line ends, folds, escapes).
TEST_F(ToolTest, FmtOfACanonicalCalendarIsTheSameText) {
    // A description line of 75 octets and its continuation line.
    const std::string description =
        "DESCRIPTION:A description long enough to need a fold\\nit runs past the seventy-five "
        "octets that one physical line may hold";
    const std::string folded = description.substr(0, 75) + "\r\n " + description.substr(75) + "\r\n";
    const std::string head =
        "BEGIN:VCALENDAR\r\n"
        "VERSION:2.0\r\n"
        "PRODID:-//Example//Planner//EN\r\n"
        "BEGIN:VTIMEZONE\r\n"
        "TZID:Europe/Berlin\r\n"
        "BEGIN:STANDARD\r\n"
        "DTSTART:19701025T030000\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
        "TZOFFSETFROM:+0200\r\n"
        "TZOFFSETTO:+0100\r\n"
        "END:STANDARD\r\n"
        "END:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\n"
        "UID:42@example.com\r\n"
        "DTSTAMP:20240101T090000Z\r\n"
        "DTSTART;TZID=Europe/Berlin:20240102T100000\r\n"
        "SUMMARY:Review\\, then lunch\r\n";
    const std::string tail =
        "ORGANIZER;CN=Alice:mailto:alice@example.com\r\n"
        "BEGIN:VALARM\r\n"
        "ACTION:DISPLAY\r\n"
        "DESCRIPTION:Reminder\r\n"
        "TRIGGER:-PT15M\r\n"
        "END:VALARM\r\n"
        "END:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    const std::string canonical = head + folded + tail;
    Result r = run("fmt '" + write("canonical.ics", canonical) + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, canonical);

    // LF ends, the description folded elsewhere and its line break written \N.
    std::string other = head + description.substr(0, 40) + "\r\n " + description.substr(40) + "\r\n" + tail;
    for (std::size_t at; (at = other.find("\r\n")) != std::string::npos;) other.replace(at, 2, "\n");
    other.replace(other.find("fold\\n"), 6, "fold\\N");
    r = run("fmt '" + write("other.ics", other) + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, canonical);
}

// A multi-megabyte calendar with long and folded lines: every byte is read and counted.
TEST_F(ToolTest, StatsCountsALargeFile) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    const int events = 12000;
    for (int i = 0; i < events; ++i) {
        text += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "@example.com\r\nSUMMARY:";
        text += std::string(static_cast<std::size_t>(100 + i % 300), 's');
        text += "\r\nDESCRIPTION:first part\r\n  second part\r\nX-EXAMPLE:1\r\n";
        if (i % 1000 == 0) text += "NO PE:x\r\n";
        text += "END:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    ASSERT_GT(text.size(), 3u << 20);
    const std::string path = write("large.ics", text);
    // The last bad line is on the input line after the line ends before it.
    const std::size_t last_bad = text.rfind("NO PE:x");
    const long bad_line = 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(last_bad), '\n'));

    Result r = run("stats '" + path + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("bytes: " + std::to_string(text.size()) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("components: 12001\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  VEVENT     12000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  X-EXAMPLE    12000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error properties: 12\n  PROPERTY_PARSE_ERROR  12\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("parse time: "), std::string::npos);

    r = run("check '" + path + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(path + ":" + std::to_string(bad_line) + ": VCALENDAR/VEVENT[11001]: Parse error in property name: 'NO PE:x'\n"),
              std::string::npos) << r.out.substr(0, 400);
}

// Memory running out at any allocation of the tool's run (and at every one from there on):
// the tool either does what it does without the failure, or ends with "out of memory" and
// status 2, never with an uncaught exception, a signal or a wrong result reported as done.
TEST_F(ToolTest, OutOfMemoryEndsWithAMessageAndStatusTwo) {
    if (!kShim) GTEST_SKIP() << "no allocation-failing preload library in this build (sanitizer or non-glibc)";
    const std::string bad = write("bad.ics", kBad);
    const std::string count_file = dir_ + "count";
    // The parse time differs between runs; the rest of the output must not.
    auto without_time = [](std::string out) {
        const std::size_t at = out.find("parse time: ");
        if (at != std::string::npos) out.erase(at, out.find('\n', at) + 1 - at);
        return out;
    };
    for (const std::string &args : {"check '" + bad + "'", "fmt --strip-errors '" + bad + "'", "stats '" + bad + "'"}) {
        SCOPED_TRACE(args);
        const std::string preload = "LD_PRELOAD='" + std::string(kShim) + "'";
        const Result clean = run(args, nullptr, preload + " SKED_SHIM_COUNT='" + count_file + "'");
        ASSERT_LE(clean.code, 1) << clean.err;
        const long total = std::stol(slurp(count_file));
        ASSERT_GT(total, 0);
        for (int every = 0; every <= 1; ++every) {
            int failed = 0;
            for (long n = 1; n <= total; ++n) {
                SCOPED_TRACE(testing::Message() << "allocation " << n << (every ? " and on" : "") << " of " << total);
                const Result r = run(args, nullptr, preload + " SKED_SHIM_FAIL_AT=" + std::to_string(n) +
                                                        " SKED_SHIM_EVERY=" + std::to_string(every));
                if (r.code == 2) {
                    EXPECT_EQ(r.err, "sked: out of memory\n");
                    ++failed;
                } else {
                    EXPECT_EQ(r.code, clean.code) << r.err;
                    EXPECT_EQ(without_time(r.out), without_time(clean.out));
                    EXPECT_EQ(r.err, clean.err);
                }
            }
            EXPECT_GT(failed, 0) << "no injected failure was reached";
        }
    }
}

}  // namespace

