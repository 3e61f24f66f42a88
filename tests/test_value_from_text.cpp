// Values made from the text of a content line: conversions per kind, TEXT unescaping, error
// properties, diagnostics and the quoting of long texts in messages.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "sked.h"
#include "skedinternal.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The outcome of one call: the value's kind and text, the error message and the diagnostics.
struct Outcome {
    skedvalue_kind kind = SKED_NO_VALUE;
    std::string text = "<none>";
    std::string error = "<none>";
    std::string diagnostics;
};

// `kind` is an int so that a number outside the enumeration is never held in an enum object.
Outcome read_value(int kind, const std::string &str) {
    // Makes one call, copies what came back into `out` and frees the value and the error property,
    // so that callers compare plain strings and own nothing.
    Outcome out;
    // The handle starts with a live but unrelated address. If a successful call left it untouched,
    // the `if (error)` branch below would take it for a property.
    skedproperty error = reinterpret_cast<skedproperty>(&out);  // must be reset on entry
    // The capture spans this one call, so output from anything else cannot end up in
    // `diagnostics`. googletest allows one stderr capture at a time, so it must be closed before
    // the next one opens.
    CaptureStderr();
    skedvalue v = skedvalue_new_from_string_with_error(static_cast<skedvalue_kind>(kind), str.c_str(), &error);
    out.diagnostics = GetCapturedStderr();
    if (v) {
        // The kind is asked of the value and not taken from the argument, because the two may
        // differ: DATETIME read from "19980312" comes back as DATE.
        out.kind = skedvalue_isa(v);
        const char *t = skedvalue_as_sked_string(v);
        // A std::string must not be built from a null pointer, and null is a real result here:
        // METHOD read from "request" gives a value without a text. The copy also has to be made
        // before the value is freed.
        out.text = t ? t : "<null>";
        // A fresh value belongs to no property, which is why it is freed here directly.
        EXPECT_EQ(skedvalue_get_parent(v), nullptr);
        skedvalue_free(v);
    }
    if (error) {
        // Value and error exclude each other: this branch may run only when the call gave no
        // value.
        EXPECT_EQ(v, nullptr) << "an error property only comes with a null result";
        EXPECT_EQ(skedproperty_isa(error), SKED_XSKDERROR_PROPERTY);
        EXPECT_EQ(skedproperty_count_parameters(error), 1);
        skedparameter type = skedproperty_get_first_parameter(error, SKED_XSKDERRORTYPE_PARAMETER);
        EXPECT_NE(type, nullptr);
        // EXPECT_NE reports a failure but lets the function go on, so the null case needs its own
        // guard before the parameter is read.
        if (type) {
            EXPECT_EQ(skedparameter_get_xskderrortype(type), SKED_XSKDERRORTYPE_VALUEPARSEERROR);
        }
        // Assigning to a std::string copies the message, which must happen before the property
        // that holds it is freed.
        out.error = skedproperty_get_xskderror(error);
        skedproperty_free(error);
    }
    return out;
}

// Builds the expected line with the fixed word LINE where the real output has a number, to match
// what without_line() makes of it. Shifting lines in the library source then breaks no
// expectation.
std::string diagnostic(const char *msg) {
    return std::string("skedvalue_new_from_string_with_error(), skedvalue.cpp:LINE: ") + msg + "\n";
}

// Diagnostics carry a line number; compare them with it replaced.
std::string without_line(std::string s) {
    // For "f(), skedvalue.cpp:123: msg" this finds ".cpp:", keeps the text up to and including its
    // colon (5 characters), and drops what follows up to the next colon. The result is "f(),
    // skedvalue.cpp:LINE: msg". Text without ".cpp:", such as the empty string of a quiet call, is
    // returned unchanged.
    auto colon = s.find(".cpp:");
    if (colon == std::string::npos) return s;
    auto end = s.find(':', colon + 5);
    return s.substr(0, colon + 5) + "LINE" + s.substr(end);
}

struct Case {
    int kind;  // an int: one case is a number outside the enumeration
    const char *in;
    skedvalue_kind want_kind;  // SKED_NO_VALUE: no value
    const char *want_text;
    const char *want_error;
    const char *want_diagnostic;  // null: nothing on standard error
};

// Runs each row through read_value() and compares the kind, text, error and diagnostics. The text
// is the value rendered again, so it shows normalisation as well: "+2147483647" loses its sign and
// "BYDAY=mo,-1fr;freq=monthly;" comes back in upper case with FREQ first.
TEST(ValueFromText, PerKindTable) {
    const Case cases[] = {
        // numbers: exactly as RFC 5545 writes them, within the range they are stored in
        {SKED_INTEGER_VALUE, "42", SKED_INTEGER_VALUE, "42", "<none>", nullptr},
        {SKED_INTEGER_VALUE, "-7", SKED_INTEGER_VALUE, "-7", "<none>", nullptr},
        {SKED_INTEGER_VALUE, "+2147483647", SKED_INTEGER_VALUE, "2147483647", "<none>", nullptr},
        {SKED_INTEGER_VALUE, "-2147483648", SKED_INTEGER_VALUE, "-2147483648", "<none>", nullptr},
        {SKED_INTEGER_VALUE, "2147483648", SKED_NO_VALUE, "<none>", "Failed to parse value: '2147483648'", nullptr},
        {SKED_INTEGER_VALUE, "99999999999", SKED_NO_VALUE, "<none>", "Failed to parse value: '99999999999'", nullptr},
        {SKED_INTEGER_VALUE, "12abc", SKED_NO_VALUE, "<none>", "Failed to parse value: '12abc'", nullptr},
        {SKED_INTEGER_VALUE, "abc", SKED_NO_VALUE, "<none>", "Failed to parse value: 'abc'", nullptr},
        {SKED_INTEGER_VALUE, " 1", SKED_NO_VALUE, "<none>", "Failed to parse value: ' 1'", nullptr},
        {SKED_FLOAT_VALUE, "2.5", SKED_FLOAT_VALUE, "2.500000", "<none>", nullptr},
        {SKED_FLOAT_VALUE, "-3", SKED_FLOAT_VALUE, "-3.000000", "<none>", nullptr},
        {SKED_FLOAT_VALUE, "", SKED_NO_VALUE, "<none>", "Failed to parse value: ''", nullptr},
        {SKED_FLOAT_VALUE, "2.", SKED_NO_VALUE, "<none>", "Failed to parse value: '2.'", nullptr},
        {SKED_FLOAT_VALUE, "1e3", SKED_NO_VALUE, "<none>", "Failed to parse value: '1e3'", nullptr},
        // texts: TEXT is unescaped, addresses and URIs are kept as they stand
        {SKED_TEXT_VALUE, "plain", SKED_TEXT_VALUE, "plain", "<none>", nullptr},
        {SKED_CALADDRESS_VALUE, "MAILTO:a\\,b", SKED_CALADDRESS_VALUE, "MAILTO:a\\,b", "<none>", nullptr},
        {SKED_URI_VALUE, "http://x/\\n", SKED_URI_VALUE, "http://x/\\n", "<none>", nullptr},
        {SKED_METHOD_VALUE, "REQUEST", SKED_METHOD_VALUE, "REQUEST", "<none>", nullptr},
        {SKED_METHOD_VALUE, "request", SKED_METHOD_VALUE, "<null>", "<none>", nullptr},
        // structured kinds go through the value grammar; the shape of the text decides
        {SKED_DATETIME_VALUE, "19980312T083000Z", SKED_DATETIME_VALUE, "19980312T083000Z", "<none>", nullptr},
        {SKED_DATETIME_VALUE, "19980312", SKED_DATE_VALUE, "19980312", "<none>", nullptr},
        {SKED_DATETIME_VALUE, "tomorrow", SKED_NO_VALUE, "<none>", "Failed to parse value: 'tomorrow'", nullptr},
        {SKED_DURATION_VALUE, "-PT15M", SKED_DURATION_VALUE, "-PT15M", "<none>", nullptr},
        {SKED_PERIOD_VALUE, "19980312T083000Z/PT2H", SKED_PERIOD_VALUE, "19980312T083000Z/PT2H", "<none>", nullptr},
        {SKED_RECUR_VALUE, "FREQ=MONTHLY;BYDAY=2TU,-1FR", SKED_RECUR_VALUE, "FREQ=MONTHLY;BYDAY=2TU,-1FR", "<none>", nullptr},
        {SKED_UTCOFFSET_VALUE, "-0500", SKED_UTCOFFSET_VALUE, "-0500", "<none>", nullptr},
        {SKED_UTCOFFSET_VALUE, "-053015", SKED_UTCOFFSET_VALUE, "-053015", "<none>", nullptr},
        {SKED_UTCOFFSET_VALUE, "east", SKED_NO_VALUE, "<none>", "Failed to parse value: 'east'", nullptr},
        // digits exactly as many as the grammar says, every field within its range
        {SKED_DATETIME_VALUE, "20201231T235960Z", SKED_DATETIME_VALUE, "20201231T235960Z", "<none>", nullptr},
        {SKED_DATETIME_VALUE, "2006717T080000Z", SKED_NO_VALUE, "<none>", "Failed to parse value: '2006717T080000Z'", nullptr},
        {SKED_DATETIME_VALUE, "1234", SKED_NO_VALUE, "<none>", "Failed to parse value: '1234'", nullptr},
        {SKED_DATETIME_VALUE, "20201399T256199Z", SKED_NO_VALUE, "<none>", "Failed to parse value: '20201399T256199Z'", nullptr},
        {SKED_DATETIME_VALUE, "20200100T000000", SKED_NO_VALUE, "<none>", "Failed to parse value: '20200100T000000'", nullptr},
        {SKED_DATETIME_VALUE, "20200101T240000", SKED_NO_VALUE, "<none>", "Failed to parse value: '20200101T240000'", nullptr},
        {SKED_DATETIME_VALUE, "20200101T0000", SKED_NO_VALUE, "<none>", "Failed to parse value: '20200101T0000'", nullptr},
        {SKED_DATETIME_VALUE, " 20200101", SKED_NO_VALUE, "<none>", "Failed to parse value: ' 20200101'", nullptr},
        {SKED_DATE_VALUE, "20200229", SKED_DATE_VALUE, "20200229", "<none>", nullptr},
        {SKED_TIME_VALUE, "230000", SKED_TIME_VALUE, "230000", "<none>", nullptr},
        {SKED_TIME_VALUE, "083000Z", SKED_TIME_VALUE, "083000Z", "<none>", nullptr},
        {SKED_TIME_VALUE, "2300", SKED_NO_VALUE, "<none>", "Failed to parse value: '2300'", nullptr},
        {SKED_DURATION_VALUE, "PT4294967295S", SKED_DURATION_VALUE, "PT4294967295S", "<none>", nullptr},
        {SKED_DURATION_VALUE, "PT4294967296S", SKED_NO_VALUE, "<none>", "Failed to parse value: 'PT4294967296S'", nullptr},
        {SKED_DURATION_VALUE, "P1W2D", SKED_NO_VALUE, "<none>", "Failed to parse value: 'P1W2D'", nullptr},
        {SKED_DURATION_VALUE, "PT1H2S", SKED_NO_VALUE, "<none>", "Failed to parse value: 'PT1H2S'", nullptr},
        {SKED_DURATION_VALUE, "19980312", SKED_NO_VALUE, "<none>", "Failed to parse value: '19980312'", nullptr},
        {SKED_UTCOFFSET_VALUE, "+053045", SKED_UTCOFFSET_VALUE, "+053045", "<none>", nullptr},
        {SKED_UTCOFFSET_VALUE, "-9999", SKED_NO_VALUE, "<none>", "Failed to parse value: '-9999'", nullptr},
        {SKED_UTCOFFSET_VALUE, "+05:30", SKED_NO_VALUE, "<none>", "Failed to parse value: '+05:30'", nullptr},
        {SKED_PERIOD_VALUE, "19980312T083000Z/19980312T093000Z", SKED_PERIOD_VALUE, "19980312T083000Z/19980312T093000Z", "<none>", nullptr},
        {SKED_PERIOD_VALUE, "199803T083000Z/PT1H", SKED_NO_VALUE, "<none>", "Failed to parse value: '199803T083000Z/PT1H'", nullptr},
        {SKED_RECUR_VALUE, "BYDAY=mo,-1fr;freq=monthly;", SKED_RECUR_VALUE, "FREQ=MONTHLY;BYDAY=MO,-1FR", "<none>", nullptr},
        {SKED_RECUR_VALUE, "FREQ=DAILY;INTERVAL=40000", SKED_NO_VALUE, "<none>", "Failed to parse value: 'FREQ=DAILY;INTERVAL=40000'", nullptr},
        {SKED_RECUR_VALUE, "FREQ=YEARLY;BYMONTH=13", SKED_NO_VALUE, "<none>", "Failed to parse value: 'FREQ=YEARLY;BYMONTH=13'", nullptr},
        {SKED_RECUR_VALUE, "FREQ=DAILY; COUNT=5", SKED_NO_VALUE, "<none>", "Failed to parse value: 'FREQ=DAILY; COUNT=5'", nullptr},
        {SKED_RECUR_VALUE, "FREQ=MONTHLY;BYDAY=0SU", SKED_NO_VALUE, "<none>", "Failed to parse value: 'FREQ=MONTHLY;BYDAY=0SU'", nullptr},
        // kinds read here: GEO, BOOLEAN, BINARY, ATTACH and TRIGGER
        {SKED_GEO_VALUE, "37.5;-122.25", SKED_GEO_VALUE, "37.500000;-122.250000", "<none>", nullptr},
        {SKED_GEO_VALUE, "37.5\\;-122.25", SKED_GEO_VALUE, "37.500000;-122.250000", "<none>", nullptr},
        {SKED_GEO_VALUE, "+1;2", SKED_GEO_VALUE, "1.000000;2.000000", "<none>", nullptr},
        {SKED_GEO_VALUE, ";", SKED_NO_VALUE, "<none>", "Failed to parse value: ';'", nullptr},
        {SKED_GEO_VALUE, "1,2", SKED_NO_VALUE, "<none>", "Failed to parse value: '1,2'", nullptr},
        {SKED_GEO_VALUE, "1.;2", SKED_NO_VALUE, "<none>", "Failed to parse value: '1.;2'", nullptr},
        {SKED_GEO_VALUE, "1;2;3", SKED_NO_VALUE, "<none>", "Failed to parse value: '1;2;3'", nullptr},
        {SKED_BOOLEAN_VALUE, "TRUE", SKED_BOOLEAN_VALUE, "TRUE", "<none>", nullptr},
        {SKED_BOOLEAN_VALUE, "false", SKED_BOOLEAN_VALUE, "FALSE", "<none>", nullptr},
        {SKED_BOOLEAN_VALUE, "yes", SKED_NO_VALUE, "<none>", "Failed to parse value: 'yes'", nullptr},
        {SKED_ATTACH_VALUE, "http://x", SKED_URI_VALUE, "http://x", "<none>", nullptr},
        {SKED_BINARY_VALUE, "QUJD", SKED_BINARY_VALUE, "QUJD", "<none>", nullptr},
        {SKED_BINARY_VALUE, "QUI=", SKED_BINARY_VALUE, "QUI=", "<none>", nullptr},
        {SKED_BINARY_VALUE, "QU=I", SKED_NO_VALUE, "<none>", "Failed to parse value: 'QU=I'", nullptr},
        {SKED_BINARY_VALUE, "QUJ", SKED_NO_VALUE, "<none>", "Failed to parse value: 'QUJ'", nullptr},
        {SKED_TRIGGER_VALUE, "-PT15M", SKED_DURATION_VALUE, "-PT15M", "<none>", nullptr},
        {SKED_TRIGGER_VALUE, "19980312T083000Z", SKED_DATETIME_VALUE, "19980312T083000Z", "<none>", nullptr},
        {SKED_TRIGGER_VALUE, "19980312", SKED_NO_VALUE, "<none>", "Failed to parse value: '19980312'", nullptr},
        // kinds without a reading: an error, and nothing on standard error
        {SKED_QUERY_VALUE, "q", SKED_NO_VALUE, "<none>", "Unknown type for 'q'", nullptr},
        {SKED_XNAME_VALUE, "x", SKED_NO_VALUE, "<none>", "Unknown type for 'x'", nullptr},
        {SKED_NO_VALUE, "", SKED_NO_VALUE, "<none>", "Unknown type for ''", nullptr},
        {99, "n", SKED_NO_VALUE, "<none>", "Unknown type for 'n'", nullptr},
    };
    for (const auto &c : cases) {
        // Names the row in a failure message. The kind shows up as its number, since the table
        // stores it as an int.
        SCOPED_TRACE(std::to_string(c.kind) + " <- " + c.in);
        Outcome out = read_value(c.kind, c.in);
        EXPECT_EQ(out.kind, c.want_kind);
        EXPECT_EQ(out.text, c.want_text);
        EXPECT_EQ(out.error, c.want_error);
        // A null expectation becomes the empty string, so a row without a diagnostic demands
        // silence and does not merely skip the check.
        EXPECT_EQ(without_line(out.diagnostics), c.want_diagnostic ? diagnostic(c.want_diagnostic) : "");
    }
}

// The variant without an error handle has no way to hand back a property, so null is the whole
// report of a failure.
TEST(ValueFromText, WithoutErrorHandleNoPropertyIsMadeAndNothingIsWritten) {
    EXPECT_EQ(skedvalue_new_from_string(SKED_DATETIME_VALUE, "tomorrow"), nullptr);
    EXPECT_EQ(skedvalue_new_from_string(SKED_GEO_VALUE, "1;x"), nullptr);
    // QUERY takes the unknown-kind path, unlike the two parse failures above, and that path has to
    // stay silent too.
    CaptureStderr();
    EXPECT_EQ(skedvalue_new_from_string(SKED_QUERY_VALUE, "q"), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "");
    skedvalue v = skedvalue_new_from_string(SKED_INTEGER_VALUE, "9");
    // ASSERT and not EXPECT, because the next line reads from the value and cannot go on with
    // null.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(skedvalue_get_integer(v), 9);
    skedvalue_free(v);
}

TEST(ValueFromText, FloatsAreDecimalsThatFitAFloat) {
    // FLT_MAX is about 3.40282347e38 and the midpoint to the next power of two, 2^128, about
    // 3.40282357e38. This decimal, 3.4028235e38, lies below the midpoint and rounds to FLT_MAX.
    // The refused row with 3.4028236e38 lies above it and would round out of range.
    const std::string flt_max = "340282350000000000000000000000000000000";
    const struct {
        std::string in;
        bool ok;
        // Not looked at when `ok` is false; the 0 in those rows is a filler.
        float want;
    } cases[] = {
        {flt_max, true, FLT_MAX},  // the shortest decimal of FLT_MAX rounds to it, not beyond
        {"-" + flt_max, true, -FLT_MAX},
        {"0.000001", true, 0.000001f},
        {"340282360000000000000000000000000000000", false, 0},  // beyond the float range
        {"1e39", false, 0},                                      // no exponents in RFC 5545
        {"-1e300", false, 0},
        {"1.5.2", false, 0},
    };
    for (const auto &c : cases) {
        skedvalue v = skedvalue_new_from_string(SKED_FLOAT_VALUE, c.in.c_str());
        EXPECT_EQ(v != nullptr, c.ok) << c.in;
        // A refused text leaves nothing to read or free. If the refusal was unexpected, the line
        // above has already reported it.
        if (v == nullptr) continue;
        // Exact comparison is intended: the reader has to yield the very float the compiler makes
        // of the constant, without tolerance.
        EXPECT_EQ(skedvalue_get_float(v), c.want) << c.in;
        skedvalue_free(v);
    }
}

// TEXT escapes are undone when read, so that reading what the renderer wrote gives the
// original text back.
TEST(ValueFromText, TextIsUnescaped) {
    // The C++ literals double each backslash, so "\\\\n" is the three characters backslash,
    // backslash, n. Read from the left, the first two form one escaped backslash and the n stays a
    // letter. Replacing the escapes in separate passes could pair the second backslash with the n
    // and produce a line feed. An unknown escape, or a backslash at the very end, keeps its
    // backslash.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"a\\nb\\Nc", "a\nb\nc"},
        {"\\\\", "\\"},
        {"\\;\\,\\\"", ";,\""},
        {"\\t\\r\\b\\f", "\t\r\b\f"},
        {"keep \\x and \\:", "keep \\x and \\:"},
        {"ends with \\", "ends with \\"},
        {"\\\\n", "\\n"},  // an escaped backslash, then the letter
        {"", ""},
    };
    for (const auto &c : cases) {
        skedvalue v = skedvalue_new_from_string(SKED_TEXT_VALUE, c.in);
        // The empty text must give a value as well, one holding "", so null is a failure in each
        // of these rows.
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(skedvalue_get_text(v), c.out) << c.in;
        skedvalue_free(v);
    }

    // Mixes characters the renderer escapes (backslash, semicolon, comma, line feed) with ones it
    // writes as they are (double quote, tab), so the round trip covers both ways through.
    const char *original = "C:\\dir; \"quoted\", two\nlines\tand more";
    skedvalue first = skedvalue_new_text(original);
    std::string rendered = skedvalue_as_sked_string(first);
    skedvalue again = skedvalue_new_from_string(SKED_TEXT_VALUE, rendered.c_str());
    EXPECT_STREQ(skedvalue_get_text(again), original);
    // Rendering the value that was read back must give the same text again, so repeated reading
    // and writing does not pile up backslashes.
    EXPECT_EQ(rendered, skedvalue_as_sked_string(again));
    skedvalue_free(first);
    skedvalue_free(again);
}

TEST(ValueFromText, LongTextsAreCutInMessages) {
    // The lengths sit on both sides of the limit: 265 characters are quoted whole, while 266 are
    // cut to the first 256 plus "...", 259 in all. The 5000 characters show that the message stops
    // growing with its input.
    const std::string at_limit(265, 'x'), over(266, 'y'), long_text(5000, 'z');
    EXPECT_EQ(read_value(SKED_DATETIME_VALUE, at_limit).error, "Failed to parse value: '" + at_limit + "'");
    EXPECT_EQ(read_value(SKED_DATETIME_VALUE, over).error,
              "Failed to parse value: '" + over.substr(0, 256) + "...'");
    EXPECT_EQ(read_value(SKED_DATETIME_VALUE, long_text).error,
              "Failed to parse value: '" + long_text.substr(0, 256) + "...'");
    // The message for an unknown kind shortens its quote by the same rule as the one for a failed
    // parse.
    EXPECT_EQ(read_value(SKED_QUERY_VALUE, over).error, "Unknown type for '" + over.substr(0, 256) + "...'");
}

// Out of memory while reporting: either the kind's own error property, whole, or none at all.
TEST(ValueFromText, ErrorPropertyIsWholeOrAbsentWhenMemoryRunsOut) {
    // The text "q" is unreadable for all four kinds, so each call heads for an error report. QUERY
    // is the one that gets there by the unknown-kind message.
    const struct {
        skedvalue_kind kind;
        const char *message;
    } cases[] = {
        {SKED_GEO_VALUE, "Failed to parse value: 'q'"},
        {SKED_BOOLEAN_VALUE, "Failed to parse value: 'q'"},
        {SKED_QUERY_VALUE, "Unknown type for 'q'"},
        {SKED_DATETIME_VALUE, "Failed to parse value: 'q'"},
    };
    for (const auto &c : cases) {
        // Moves the failure one allocation further on each round, so that it strikes at different
        // stages of building the report. Rounds in which the property still gets finished are fine
        // as well.
        for (long n = 1; n <= 6; ++n) {
            SCOPED_TRACE(std::string(c.message) + " failing allocation " + std::to_string(n));
            skedproperty error = nullptr;
            CaptureStderr();
            sked::alloc_fail_at(n, false);
            skedvalue v = skedvalue_new_from_string_with_error(c.kind, "q", &error);
            // Switched off straight after the call, which confines the failure to the code under
            // test.
            sked::alloc_fail_at(0, false);
            // Closes the capture and drops its text: what is written while memory runs out is left
            // open by this test.
            GetCapturedStderr();
            EXPECT_EQ(v, nullptr);
            // No property at all is an allowed outcome. A property that does exist must pass both
            // checks below, message and error type, since a half-built one is what this test rules
            // out.
            if (!error) continue;
            EXPECT_STREQ(skedproperty_get_xskderror(error), c.message);
            EXPECT_NE(skedproperty_get_first_parameter(error, SKED_XSKDERRORTYPE_PARAMETER), nullptr);
            skedproperty_free(error);
        }
    }
}

TEST(ValueFromTextDeathTest, MisuseStops) {
    // A null text is a broken precondition and ends the process, unlike unreadable text, which
    // gives null. googletest runs the statement in a child process and matches the pattern against
    // its stderr, hence the escaped parentheses.
    EXPECT_DEATH(skedvalue_new_from_string(SKED_TEXT_VALUE, nullptr), "\\(str!=0\\)");
}

}  // namespace
