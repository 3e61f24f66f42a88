// Parameters: rendering, creation from text, the typed families, copies, refused frees,
// allocation failures and argument checks.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sked.h"
#include "sked_test.h"
#include "skedinternal.h"
#include "skedparameter_internal.h"

namespace {

// Drives the skedparameter interface, and the internal readers beneath it, through GoogleTest.
// Most tests make a parameter from text or from a typed value, then look at it from three sides:
// its kind and member, its extension text and its rendered form. Handles usually sit in a Param,
// so a test that an ASSERT_ ends early still gives them back. Two pieces of shared state run
// through the tests: skederrno, which is given a known value before the call whose effect on it is
// checked, and the allocation failure switch, which has to be turned off again before the results
// are examined. A parameter whose parent link is set refuses to be freed, so tests that set one
// clear it before the owner lets go.
struct ParamFree {
    // unique_ptr does not call its deleter for a null pointer. That matters because
    // skedparameter_free aborts on null, as ArgumentChecks shows, while a refused text or a failed
    // allocation regularly leaves a Param empty.
    void operator()(skedparameter_impl *p) const { skedparameter_free(p); }
};
using Param = std::unique_ptr<skedparameter_impl, ParamFree>;

using sked_test::render;

// The enumerated member through the kind's own typed getter.
int member_of(skedparameter p) {
    // Kinds without an enumerated member, such as CN or TZID, all give -100. Two text parameters
    // therefore compare equal here, and their difference has to be found through the extension
    // text and the rendering. The getters return different enum types, which the int return value
    // brings together.
    switch (skedparameter_isa(p)) {
    case SKED_CUTYPE_PARAMETER: return skedparameter_get_cutype(p);
    case SKED_ENCODING_PARAMETER: return skedparameter_get_encoding(p);
    case SKED_FBTYPE_PARAMETER: return skedparameter_get_fbtype(p);
    case SKED_PARTSTAT_PARAMETER: return skedparameter_get_partstat(p);
    case SKED_RANGE_PARAMETER: return skedparameter_get_range(p);
    case SKED_RELATED_PARAMETER: return skedparameter_get_related(p);
    case SKED_RELTYPE_PARAMETER: return skedparameter_get_reltype(p);
    case SKED_ROLE_PARAMETER: return skedparameter_get_role(p);
    case SKED_RSVP_PARAMETER: return skedparameter_get_rsvp(p);
    case SKED_VALUE_PARAMETER: return skedparameter_get_value(p);
    case SKED_XSKDERRORTYPE_PARAMETER: return skedparameter_get_xskderrortype(p);
    case SKED_XSKDCOMPARETYPE_PARAMETER: return skedparameter_get_xskdcomparetype(p);
    default: return -100;
    }
}

// What render gives for a parameter that has a name but nothing to write after it. Such a
// rendering leaves skederrno alone, whereas a parameter without a name gives a null string and
// SKED_BADARG_ERROR.
const char *const no_parameter = "Error: No Parameter";

// The parameter the parser's road makes of `text` where it stands in a line: terminated for
// the moment and followed by the rest of the line, as in the parser's line buffer. It must be
// the one skedparameter_new_from_string makes (both null when the text is refused).
void expect_same_from_line(skedparameter_kind kind, const char *text, skedparameter expected) {
    // The tail begins with letters, a hyphen and an underscore, characters that also occur in
    // known texts, so a reader that runs past the given length finds plausible input there. For
    // "CHAI" the buffer ends up as CHAI, a zero byte, then ED-AND_MORE;ROLE=CHAIR and so on.
    std::string line = std::string(text) + "_ED-AND_MORE;ROLE=CHAIR:mailto:someone@example.com";
    // The zero overwrites the underscore that directly followed the text, so the length passed
    // below and the terminator agree while the rest of the line stays in the buffer behind them.
    line[std::strlen(text)] = '\0';
    skedparameter made = nullptr;
    // The handle starts out null, so a refusal that writes nothing to it still leaves the owner
    // below empty.
    const sked::Status status = sked::parameter_from_line_text(kind, line.data(), std::strlen(text), &made);
    Param p(made);
    if (expected == nullptr) {
        EXPECT_NE(status, sked::Status::ok);
        EXPECT_EQ(p, nullptr);
        return;
    }
    // An ASSERT_ here leaves this helper and not the test that called it. The caller goes on to
    // its own checks, with the failure already recorded.
    ASSERT_EQ(status, sked::Status::ok);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(skedparameter_isa(p.get()), skedparameter_isa(expected));
    EXPECT_EQ(member_of(p.get()), member_of(expected));
    const char *x = skedparameter_get_xvalue(p.get());
    const char *want = skedparameter_get_xvalue(expected);
    // Null and empty are different answers: null means that no extension text is kept, while a
    // ROLE read from "" keeps an empty one. Whether each side is null is therefore compared before
    // the contents are.
    EXPECT_EQ(x == nullptr, want == nullptr);
    if (x != nullptr && want != nullptr) {
        EXPECT_STREQ(x, want);
    }
    EXPECT_EQ(render(p.get()), render(expected));
}

}  // namespace

// Texts and extension names of every length around the widths they are copied in, each read
// back whole: by the parser's road (a text that the rest of its line follows), the general
// one, an open kind's unknown text and an extension parameter.
TEST(Parameter, TextsOfEveryLengthAreCopiedWhole) {
    // The letters run through the alphabet and start again, so a byte copied to the wrong place
    // changes the result. With n = 28 the text is a to z followed by "ab". The names built from it
    // are two bytes longer, which makes their lengths run from 2 to 42.
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
        // No terminator follows the text in this buffer, so n alone says where it ends. The next
        // byte is an upper case Z, which the lower case text cannot contain, and a copy one byte
        // too long therefore shows.
        const std::string line = text + "Z;ROLE=CHAIR:mailto:someone@example.com";
        skedparameter made = nullptr;
        ASSERT_EQ(sked::parameter_from_line_text(SKED_CN_PARAMETER, line.data(), n, &made), sked::Status::ok);
        // The same handle variable receives the result of four calls. Each result has to move into
        // an owner of its own before the next call overwrites the variable.
        Param in_line(made);
        EXPECT_EQ(std::string(skedparameter_get_cn(in_line.get())), text) << n;
        ASSERT_EQ(sked::parameter_from_text(SKED_CN_PARAMETER, text.c_str(), n, &made), sked::Status::ok);
        Param plain(made);
        EXPECT_EQ(std::string(skedparameter_get_cn(plain.get())), text) << n;
        // The prefix keeps the text from matching a known CUTYPE, even at n = 0 where it is just
        // "X-", so the whole string must come back as the extension text.
        const std::string unknown = "X-" + text;
        ASSERT_EQ(sked::parameter_from_text(SKED_CUTYPE_PARAMETER, unknown.c_str(), unknown.size(), &made),
                  sked::Status::ok);
        Param open(made);
        EXPECT_EQ(std::string(skedparameter_get_xvalue(open.get())), unknown) << n;
        // For n = 3 this is "X-abc=abcZ;ROLE=CHAIR:" and onward. The name is its first five bytes
        // and the value the first three bytes of the other buffer, so both are bounded by length
        // and not by a terminator.
        const std::string named = unknown + "=" + line;  // the name as it stands in a line
        ASSERT_EQ(sked::parameter_new_x(named.data(), unknown.size(), line.data(), n, &made), sked::Status::ok);
        Param x(made);
        EXPECT_EQ(std::string(skedparameter_get_xname(x.get())), unknown) << n;
        EXPECT_EQ(std::string(skedparameter_get_xvalue(x.get())), text) << n;
    }
}

// Every rendered text of every enumerated kind, read back to its member and written again.
TEST(Parameter, EnumeratedTextsRoundTrip) {
    // The member is an int because the kinds use different enum types, and RSVP has plain 1 and 0.
    // A text added here must be the spelling that rendering produces, since the loop expects it
    // back unchanged; other accepted spellings belong in FromStringFallbacksAndRefusals.
    struct Row { skedparameter_kind kind; const char *text; int member; };
    const Row rows[] = {
        {SKED_CUTYPE_PARAMETER, "INDIVIDUAL", SKED_CUTYPE_INDIVIDUAL},
        {SKED_CUTYPE_PARAMETER, "GROUP", SKED_CUTYPE_GROUP},
        {SKED_CUTYPE_PARAMETER, "RESOURCE", SKED_CUTYPE_RESOURCE},
        {SKED_CUTYPE_PARAMETER, "ROOM", SKED_CUTYPE_ROOM},
        {SKED_CUTYPE_PARAMETER, "UNKNOWN", SKED_CUTYPE_UNKNOWN},
        {SKED_ENCODING_PARAMETER, "8BIT", SKED_ENCODING_8BIT},
        {SKED_ENCODING_PARAMETER, "BASE64", SKED_ENCODING_BASE64},
        {SKED_FBTYPE_PARAMETER, "FREE", SKED_FBTYPE_FREE},
        {SKED_FBTYPE_PARAMETER, "BUSY", SKED_FBTYPE_BUSY},
        {SKED_FBTYPE_PARAMETER, "BUSY-UNAVAILABLE", SKED_FBTYPE_BUSYUNAVAILABLE},
        {SKED_FBTYPE_PARAMETER, "BUSY-TENTATIVE", SKED_FBTYPE_BUSYTENTATIVE},
        {SKED_PARTSTAT_PARAMETER, "NEEDS-ACTION", SKED_PARTSTAT_NEEDSACTION},
        {SKED_PARTSTAT_PARAMETER, "ACCEPTED", SKED_PARTSTAT_ACCEPTED},
        {SKED_PARTSTAT_PARAMETER, "DECLINED", SKED_PARTSTAT_DECLINED},
        {SKED_PARTSTAT_PARAMETER, "TENTATIVE", SKED_PARTSTAT_TENTATIVE},
        {SKED_PARTSTAT_PARAMETER, "DELEGATED", SKED_PARTSTAT_DELEGATED},
        {SKED_PARTSTAT_PARAMETER, "COMPLETED", SKED_PARTSTAT_COMPLETED},
        {SKED_PARTSTAT_PARAMETER, "IN-PROCESS", SKED_PARTSTAT_INPROCESS},
        {SKED_RANGE_PARAMETER, "THISANDPRIOR", SKED_RANGE_THISANDPRIOR},
        {SKED_RANGE_PARAMETER, "THISANDFUTURE", SKED_RANGE_THISANDFUTURE},
        {SKED_RELATED_PARAMETER, "START", SKED_RELATED_START},
        {SKED_RELATED_PARAMETER, "END", SKED_RELATED_END},
        {SKED_RELTYPE_PARAMETER, "PARENT", SKED_RELTYPE_PARENT},
        {SKED_RELTYPE_PARAMETER, "CHILD", SKED_RELTYPE_CHILD},
        {SKED_RELTYPE_PARAMETER, "SIBLING", SKED_RELTYPE_SIBLING},
        {SKED_ROLE_PARAMETER, "CHAIR", SKED_ROLE_CHAIR},
        {SKED_ROLE_PARAMETER, "REQ-PARTICIPANT", SKED_ROLE_REQPARTICIPANT},
        {SKED_ROLE_PARAMETER, "OPT-PARTICIPANT", SKED_ROLE_OPTPARTICIPANT},
        {SKED_ROLE_PARAMETER, "NON-PARTICIPANT", SKED_ROLE_NONPARTICIPANT},
        {SKED_RSVP_PARAMETER, "TRUE", 1},
        {SKED_RSVP_PARAMETER, "FALSE", 0},
        {SKED_VALUE_PARAMETER, "BINARY", SKED_VALUE_BINARY},
        {SKED_VALUE_PARAMETER, "BOOLEAN", SKED_VALUE_BOOLEAN},
        {SKED_VALUE_PARAMETER, "CAL-ADDRESS", SKED_VALUE_CALADDRESS},
        {SKED_VALUE_PARAMETER, "DATE", SKED_VALUE_DATE},
        {SKED_VALUE_PARAMETER, "DATE-TIME", SKED_VALUE_DATETIME},
        {SKED_VALUE_PARAMETER, "DURATION", SKED_VALUE_DURATION},
        {SKED_VALUE_PARAMETER, "FLOAT", SKED_VALUE_FLOAT},
        {SKED_VALUE_PARAMETER, "INTEGER", SKED_VALUE_INTEGER},
        {SKED_VALUE_PARAMETER, "PERIOD", SKED_VALUE_PERIOD},
        {SKED_VALUE_PARAMETER, "RECUR", SKED_VALUE_RECUR},
        {SKED_VALUE_PARAMETER, "TEXT", SKED_VALUE_TEXT},
        {SKED_VALUE_PARAMETER, "TIME", SKED_VALUE_TIME},
        {SKED_VALUE_PARAMETER, "URI", SKED_VALUE_URI},
        {SKED_VALUE_PARAMETER, "UTC-OFFSET", SKED_VALUE_UTCOFFSET},
        {SKED_XSKDERRORTYPE_PARAMETER, "COMPONENT_PARSE_ERROR", SKED_XSKDERRORTYPE_COMPONENTPARSEERROR},
        {SKED_XSKDERRORTYPE_PARAMETER, "PARAMETER_PARSE_ERROR", SKED_XSKDERRORTYPE_PARAMETERPARSEERROR},
        {SKED_XSKDERRORTYPE_PARAMETER, "PROPERTY_PARSE_ERROR", SKED_XSKDERRORTYPE_PROPERTYPARSEERROR},
        {SKED_XSKDERRORTYPE_PARAMETER, "VALUE_PARSE_ERROR", SKED_XSKDERRORTYPE_VALUEPARSEERROR},
        {SKED_XSKDERRORTYPE_PARAMETER, "INVALID_ITIP", SKED_XSKDERRORTYPE_INVALIDITIP},
        {SKED_XSKDCOMPARETYPE_PARAMETER, "LESS", SKED_XSKDCOMPARETYPE_LESS},
        {SKED_XSKDCOMPARETYPE_PARAMETER, "EQUAL", SKED_XSKDCOMPARETYPE_EQUAL},
        {SKED_XSKDCOMPARETYPE_PARAMETER, "GREATER", SKED_XSKDCOMPARETYPE_GREATER},
        {SKED_XSKDCOMPARETYPE_PARAMETER, "LESSEQUAL", SKED_XSKDCOMPARETYPE_LESSEQUAL},
        {SKED_XSKDCOMPARETYPE_PARAMETER, "GREATEREQUAL", SKED_XSKDCOMPARETYPE_GREATEREQUAL},
        {SKED_XSKDCOMPARETYPE_PARAMETER, "NOTEQUAL", SKED_XSKDCOMPARETYPE_NOTEQUAL},
        {SKED_XSKDCOMPARETYPE_PARAMETER, "REGEX", SKED_XSKDCOMPARETYPE_REGEX},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        // An old error is planted first, so finding SKED_NO_ERROR afterwards shows that a
        // successful read clears it. Starting from a clear value would not tell clearing from
        // leaving alone.
        skederrno = SKED_PARSE_ERROR;
        Param p(skedparameter_new_from_string(r.kind, r.text));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(skederrno, SKED_NO_ERROR);
        EXPECT_EQ(skedparameter_isa(p.get()), r.kind);
        EXPECT_EQ(member_of(p.get()), r.member);
        // A known text is stored as its member alone. If the text were kept as well, an open kind
        // would answer its extension member instead.
        EXPECT_EQ(skedparameter_get_xvalue(p.get()), nullptr);
        // The expected string is put together from the kind's own name, so NEEDS-ACTION under
        // PARTSTAT has to give PARTSTAT=NEEDS-ACTION. This works because none of the texts holds a
        // character that calls for quoting or escaping.
        EXPECT_EQ(render(p.get()), std::string(skedenum_parameter_kind_to_string(r.kind)) + "=" + r.text);
        EXPECT_EQ(skederrno, SKED_NO_ERROR);
        expect_same_from_line(r.kind, r.text, p.get());
    }
}


// Texts outside the table: open kinds keep them as their extension value, closed kinds and
// VALUE refuse them without touching skederrno. No trimming, no unquoting; the texts of the
// table match in any case (RFC 5545 section 2) and are written in upper case.
TEST(Parameter, FromStringFallbacksAndRefusals) {
    // The same number is what member_of answers for kinds without a member, but the two uses do
    // not meet: the loop leaves a refused row before it asks for a member, and skips the member
    // check for text kinds.
    constexpr int refused = -100;
    constexpr int text_kind = -200;  // no member to compare
    struct Row {
        skedparameter_kind kind;
        const char *text;
        int member;            // expected member, or `refused` for a null result
        bool extension;        // the text is kept as the x value
        const char *rendered;  // expected rendering when not refused
    };
    // Several rows are near misses of a known text. "ACCEPTE" is one letter short, and
    // "BUSY-UNAVAILABLEX" has a complete known text as its first 16 bytes. "COMPONENT_PARSE_" is
    // exactly the first 16 bytes of a longer one, and "COMPONENT_PARSE_ERRXR" goes wrong at byte
    // 20. An open kind keeps such a text as its extension, while a closed kind gives null, so a
    // comparison that stops early would show up as the wrong member.
    const Row rows[] = {
        // run-together spellings are still read, and written the RFC 2445 way
        {SKED_PARTSTAT_PARAMETER, "NEEDSACTION", SKED_PARTSTAT_NEEDSACTION, false, "PARTSTAT=NEEDS-ACTION"},
        {SKED_PARTSTAT_PARAMETER, "INPROCESS", SKED_PARTSTAT_INPROCESS, false, "PARTSTAT=IN-PROCESS"},
        {SKED_FBTYPE_PARAMETER, "BUSYUNAVAILABLE", SKED_FBTYPE_BUSYUNAVAILABLE, false, "FBTYPE=BUSY-UNAVAILABLE"},
        {SKED_FBTYPE_PARAMETER, "BUSYTENTATIVE", SKED_FBTYPE_BUSYTENTATIVE, false, "FBTYPE=BUSY-TENTATIVE"},
        // open kinds: extension values, written back unchanged
        {SKED_ROLE_PARAMETER, "req-participant", SKED_ROLE_REQPARTICIPANT, false, "ROLE=REQ-PARTICIPANT"},
        {SKED_PARTSTAT_PARAMETER, "Accepted", SKED_PARTSTAT_ACCEPTED, false, "PARTSTAT=ACCEPTED"},
        {SKED_ROLE_PARAMETER, " CHAIR", SKED_ROLE_XNAME, true, "ROLE= CHAIR"},
        {SKED_ROLE_PARAMETER, "\"CHAIR\"", SKED_ROLE_XNAME, true, "ROLE=^'CHAIR^'"},
        {SKED_ROLE_PARAMETER, "CHAI", SKED_ROLE_XNAME, true, "ROLE=CHAI"},
        {SKED_ROLE_PARAMETER, "REQ-PARTICIPANT-AND-LONGER-THAN-ANY-TEXT", SKED_ROLE_XNAME, true,
         "ROLE=REQ-PARTICIPANT-AND-LONGER-THAN-ANY-TEXT"},
        {SKED_ROLE_PARAMETER, "", SKED_ROLE_XNAME, true, "ROLE=\"\""},
        {SKED_ROLE_PARAMETER, "GROUP", SKED_ROLE_XNAME, true, "ROLE=GROUP"},  // another kind's text
        {SKED_CUTYPE_PARAMETER, "BOARD", SKED_CUTYPE_XNAME, true, "CUTYPE=BOARD"},
        {SKED_RELTYPE_PARAMETER, "X-TWIN", SKED_RELTYPE_XNAME, true, "RELTYPE=X-TWIN"},
        {SKED_PARTSTAT_PARAMETER, "X-MAYBE", SKED_PARTSTAT_XNAME, true, "PARTSTAT=X-MAYBE"},
        {SKED_FBTYPE_PARAMETER, "busy", SKED_FBTYPE_BUSY, false, "FBTYPE=BUSY"},
        {SKED_FBTYPE_PARAMETER, "busyish", SKED_FBTYPE_XNAME, true, "FBTYPE=busyish"},
        // text kinds take any text
        {SKED_CN_PARAMETER, "A Common Name", text_kind, true, "CN=A Common Name"},
        {SKED_TZID_PARAMETER, "", text_kind, true, "TZID=\"\""},
        // closed kinds and VALUE
        {SKED_VALUE_PARAMETER, "X-FOO", refused, false, nullptr},
        {SKED_VALUE_PARAMETER, "uri", SKED_VALUE_URI, false, "VALUE=URI"},
        {SKED_VALUE_PARAMETER, "urx", refused, false, nullptr},
        {SKED_VALUE_PARAMETER, "", refused, false, nullptr},
        {SKED_RSVP_PARAMETER, "YES", refused, false, nullptr},
        {SKED_RSVP_PARAMETER, "true", 1, false, "RSVP=TRUE"},
        {SKED_RSVP_PARAMETER, "truly", refused, false, nullptr},
        {SKED_RANGE_PARAMETER, "THISANDPRIOR ", refused, false, nullptr},
        {SKED_RELATED_PARAMETER, "MIDDLE", refused, false, nullptr},
        {SKED_XSKDERRORTYPE_PARAMETER, "VALUE-PARSE-ERROR", refused, false, nullptr},
        {SKED_XSKDCOMPARETYPE_PARAMETER, "less", SKED_XSKDCOMPARETYPE_LESS, false, "X-SKD-COMPARETYPE=LESS"},
        {SKED_XSKDCOMPARETYPE_PARAMETER, "lesser", refused, false, nullptr},
        // texts longer than 16 bytes, and ones that differ from a known text after its 16th
        {SKED_XSKDERRORTYPE_PARAMETER, "component_parse_error", SKED_XSKDERRORTYPE_COMPONENTPARSEERROR, false,
         "X-SKD-ERRORTYPE=COMPONENT_PARSE_ERROR"},
        {SKED_XSKDERRORTYPE_PARAMETER, "Value_Parse_Error", SKED_XSKDERRORTYPE_VALUEPARSEERROR, false,
         "X-SKD-ERRORTYPE=VALUE_PARSE_ERROR"},
        {SKED_XSKDERRORTYPE_PARAMETER, "COMPONENT_PARSE_ERRXR", refused, false, nullptr},
        {SKED_XSKDERRORTYPE_PARAMETER, "COMPONENT_PARSE_", refused, false, nullptr},
        {SKED_XSKDERRORTYPE_PARAMETER, "COMPONENT_PARSE_ERRORS", refused, false, nullptr},
        {SKED_FBTYPE_PARAMETER, "BUSY-UNAVAILABLEX", SKED_FBTYPE_XNAME, true, "FBTYPE=BUSY-UNAVAILABLEX"},
        {SKED_FBTYPE_PARAMETER, "Busy-Unavailable", SKED_FBTYPE_BUSYUNAVAILABLE, false, "FBTYPE=BUSY-UNAVAILABLE"},
        {SKED_PARTSTAT_PARAMETER, "ACCEPTE", SKED_PARTSTAT_XNAME, true, "PARTSTAT=ACCEPTE"},
        // kinds without texts
        {SKED_NO_PARAMETER, "CHAIR", refused, false, nullptr},
        {SKED_ANY_PARAMETER, "CHAIR", refused, false, nullptr},
        {static_cast<skedparameter_kind>(SKED_X_PARAMETER + 1), "CHAIR", refused, false, nullptr},
    };
    for (const Row &r : rows) {
        // The quotes around the text make an empty string, or the blank at the end of
        // "THISANDPRIOR ", visible in a failure message.
        SCOPED_TRACE(std::to_string(r.kind) + " '" + r.text + "'");
        // One planted value serves both outcomes: a text that is accepted must replace it with
        // SKED_NO_ERROR, and a refused one must leave it as it is.
        skederrno = SKED_PARSE_ERROR;
        Param p(skedparameter_new_from_string(r.kind, r.text));
        // This runs before the skederrno checks, so for a refused row the planted SKED_PARSE_ERROR
        // has to survive the parser's road as well as the call above.
        expect_same_from_line(r.kind, r.text, p.get());
        if (r.member == refused) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(skederrno, SKED_PARSE_ERROR);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(skederrno, SKED_NO_ERROR);
        EXPECT_EQ(skedparameter_isa(p.get()), r.kind);
        if (r.member != text_kind) {
            EXPECT_EQ(member_of(p.get()), r.member);
        }
        const char *x = skedparameter_get_xvalue(p.get());
        if (r.extension) {
            ASSERT_NE(x, nullptr);
            EXPECT_STREQ(x, r.text);
            EXPECT_NE(x, r.text);  // a copy
        } else {
            // The spelling that was read is not remembered once it matches. "busy" becomes the
            // BUSY member with no extension text, which is why it is written back as FBTYPE=BUSY.
            EXPECT_EQ(x, nullptr);
        }
        EXPECT_EQ(render(p.get()), r.rendered);
    }
}

TEST(Parameter, ExtensionParameterTakesTextAndRendersUnderItsName) {
    // Creation from a string supplies the value and no name, so an extension parameter made this
    // way cannot be rendered until skedparameter_set_xname has been called.
    Param p(skedparameter_new_from_string(SKED_X_PARAMETER, "0"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(skedparameter_get_xname(p.get()), nullptr);
    EXPECT_STREQ(skedparameter_get_x(p.get()), "0");

    skederrno = SKED_NO_ERROR;
    // The library function is called directly, without the render helper, because the null pointer
    // itself is the result under test.
    EXPECT_EQ(skedparameter_as_sked_string(p.get()), nullptr);  // no name yet
    EXPECT_EQ(skederrno, SKED_BADARG_ERROR);

    skedparameter_set_xname(p.get(), "X-NUM-GUESTS");
    EXPECT_STREQ(skedparameter_get_xname(p.get()), "X-NUM-GUESTS");
    EXPECT_EQ(render(p.get()), "X-NUM-GUESTS=0");

    // The typed x family and the x value reach the same text.
    skedparameter_set_x(p.get(), "12");
    EXPECT_STREQ(skedparameter_get_xvalue(p.get()), "12");
    skedparameter_set_xvalue(p.get(), "13");
    EXPECT_STREQ(skedparameter_get_x(p.get()), "13");
    EXPECT_EQ(render(p.get()), "X-NUM-GUESTS=13");

    // The reverse case has a name but no value. That is not an error with a null string, as the
    // missing name was, but the placeholder text.
    Param bare(skedparameter_new(SKED_X_PARAMETER));
    skedparameter_set_xname(bare.get(), "X-EMPTY");
    EXPECT_EQ(render(bare.get()), no_parameter);
}

TEST(Parameter, RenderingOfTypedParameters) {
    struct Row { Param p; const char *expected; };
    const std::string long_text(5000, 'q');
    // Row holds a move-only Param, so the rows are pushed one at a time. A vector filled from a
    // braced list would have to copy its elements.
    std::vector<Row> rows;
    rows.push_back({Param(skedparameter_new_cn("A Common Name")), "CN=A Common Name"});
    // ':', ';' or ',' makes the value quoted; '"', a newline and '^' are written with RFC 6868
    rows.push_back({Param(skedparameter_new_cn("a;b:c,\"d\"")), "CN=\"a;b:c,^'d^'\""});
    // The caret becomes ^^ and the newline ^n, giving x^^y^nz. Escaping alone does not bring
    // quotes; those depend on a colon, semicolon or comma in the text, and this one has none.
    rows.push_back({Param(skedparameter_new_cn("x^y\nz")), "CN=x^^y^nz"});
    // The colon in the address is what causes the quotes. The same holds for the mailto: and ldap:
    // rows below, while text/plain and en-US contain none of the three characters and stay bare.
    rows.push_back({Param(skedparameter_new_altrep("http://x/")), "ALTREP=\"http://x/\""});
    rows.push_back({Param(skedparameter_new_delegatedfrom("mailto:a@b")), "DELEGATED-FROM=\"mailto:a@b\""});
    rows.push_back({Param(skedparameter_new_delegatedto("mailto:c@d")), "DELEGATED-TO=\"mailto:c@d\""});
    rows.push_back({Param(skedparameter_new_dir("ldap://x")), "DIR=\"ldap://x\""});
    rows.push_back({Param(skedparameter_new_fmttype("text/plain")), "FMTTYPE=text/plain"});
    rows.push_back({Param(skedparameter_new_language("en-US")), "LANGUAGE=en-US"});
    rows.push_back({Param(skedparameter_new_member("mailto:g@h")), "MEMBER=\"mailto:g@h\""});
    rows.push_back({Param(skedparameter_new_sentby("mailto:s@t")), "SENT-BY=\"mailto:s@t\""});
    rows.push_back({Param(skedparameter_new_tzid("US-Eastern")), "TZID=US-Eastern"});
    rows.push_back({Param(skedparameter_new_role(SKED_ROLE_REQPARTICIPANT)), "ROLE=REQ-PARTICIPANT"});
    rows.push_back({Param(skedparameter_new_rsvp(1)), "RSVP=TRUE"});
    rows.push_back({Param(skedparameter_new_rsvp(0)), "RSVP=FALSE"});
    rows.push_back({Param(skedparameter_new_partstat(SKED_PARTSTAT_NEEDSACTION)), "PARTSTAT=NEEDS-ACTION"});
    rows.push_back({Param(skedparameter_new_fbtype(SKED_FBTYPE_BUSYTENTATIVE)), "FBTYPE=BUSY-TENTATIVE"});
    rows.push_back({Param(skedparameter_new_value(SKED_VALUE_URI)), "VALUE=URI"});
    rows.push_back({Param(skedparameter_new_xskderrortype(SKED_XSKDERRORTYPE_VALUEPARSEERROR)),
                    "X-SKD-ERRORTYPE=VALUE_PARSE_ERROR"});
    rows.push_back({Param(skedparameter_new_xskdcomparetype(SKED_XSKDCOMPARETYPE_LESS)), "X-SKD-COMPARETYPE=LESS"});
    rows.push_back({Param(skedparameter_new_related(SKED_RELATED_END)), "RELATED=END"});
    rows.push_back({Param(skedparameter_new_range(SKED_RANGE_THISANDFUTURE)), "RANGE=THISANDFUTURE"});
    rows.push_back({Param(skedparameter_new_encoding(SKED_ENCODING_BASE64)), "ENCODING=BASE64"});
    // a bare text parameter has no text to write, and not even its name is written
    rows.push_back({Param(skedparameter_new(SKED_CN_PARAMETER)), no_parameter});
    // open kind at its extension member without extension text
    rows.push_back({Param(skedparameter_new_role(SKED_ROLE_XNAME)), no_parameter});
    rows.push_back({Param(skedparameter_new_value(SKED_VALUE_XNAME)), no_parameter});
    for (const Row &r : rows) {
        SCOPED_TRACE(r.expected);
        ASSERT_NE(r.p, nullptr);
        skederrno = SKED_NO_ERROR;
        EXPECT_EQ(render(r.p.get()), r.expected);
        // This also covers the rows that give the placeholder text: having nothing to write is not
        // reported as an error.
        EXPECT_EQ(skederrno, SKED_NO_ERROR);
    }
    // The result is 5003 characters long, three for "CN=" and 5000 for the text, and must arrive
    // without being cut off.
    Param big(skedparameter_new_cn(long_text.c_str()));
    EXPECT_EQ(render(big.get()), "CN=" + long_text);
}

// Values that have no text of their own: SKED_BADARG_ERROR (but for the error type), and
// the extension text, if any, after "=".
TEST(Parameter, RenderingOfValuesWithoutText) {
    // The handles are made while the table is built and have no owner until the loop reaches their
    // row and puts them into one.
    struct Row {
        skedparameter p;
        const char *xvalue;  // set before rendering when not null
        const char *expected;
        bool flagged;
    };
    // The setters and constructors store numbers outside the enum as given, so the trouble first
    // appears on rendering. ROLE with member 6 is written as an empty quoted value, or as
    // ROLE=X-ODD once that text is set, and is flagged both times. That differs from ROLE at its
    // extension member without text, which gives the placeholder and no error. QUOTED-PRINTABLE is
    // kept as extension text by the read itself, and its rendering is flagged even though the text
    // is written.
    const Row rows[] = {
        {skedparameter_new_encoding(SKED_ENCODING_XNAME), nullptr, "ENCODING=\"\"", true},
        {skedparameter_new_from_string(SKED_ENCODING_PARAMETER, "QUOTED-PRINTABLE"), nullptr,
         "ENCODING=QUOTED-PRINTABLE", true},
        {skedparameter_new_role(static_cast<skedparameter_role>(6)), nullptr, "ROLE=\"\"", true},
        {skedparameter_new_role(static_cast<skedparameter_role>(6)), "X-ODD", "ROLE=X-ODD", true},
        {skedparameter_new_cutype(static_cast<skedparameter_cutype>(7)), nullptr, "CUTYPE=\"\"", true},
        {skedparameter_new_rsvp(2), nullptr, "RSVP=\"\"", true},
        {skedparameter_new_value(SKED_VALUE_ERROR), nullptr, "VALUE=\"\"", true},
        {skedparameter_new_xskdcomparetype(static_cast<skedparameter_xskdcomparetype>(7)), nullptr,
         "X-SKD-COMPARETYPE=\"\"", true},
        {skedparameter_new_xskderrortype(static_cast<skedparameter_xskderrortype>(7)), nullptr,
         "X-SKD-ERRORTYPE=\"\"", false},
    };
    for (const Row &r : rows) {
        Param owner(r.p);
        SCOPED_TRACE(r.expected);
        ASSERT_NE(r.p, nullptr);
        if (r.xvalue) skedparameter_set_xvalue(r.p, r.xvalue);
        // Cleared after the creation and the optional setter, so an error found below comes from
        // rendering.
        skederrno = SKED_NO_ERROR;
        EXPECT_EQ(render(r.p), r.expected);
        EXPECT_EQ(skederrno, r.flagged ? SKED_BADARG_ERROR : SKED_NO_ERROR);
    }
}

TEST(Parameter, KindsWithoutNameDoNotRender) {
    // The braces turn the enumerators into int, because the list needs a single element type and
    // SKED_X_PARAMETER + 3 is already an int.
    for (int kind : {int{SKED_NO_PARAMETER}, int{SKED_ANY_PARAMETER}, int{SKED_X_PARAMETER}, SKED_X_PARAMETER + 3}) {
        SCOPED_TRACE(kind);
        Param p(skedparameter_new(static_cast<skedparameter_kind>(kind)));
        ASSERT_NE(p, nullptr);
        // With a value in place, the missing name is what is left to explain the null result.
        skedparameter_set_xvalue(p.get(), "v");
        skederrno = SKED_NO_ERROR;
        EXPECT_EQ(skedparameter_as_sked_string(p.get()), nullptr);
        EXPECT_EQ(skederrno, SKED_BADARG_ERROR);
        EXPECT_EQ(skedparameter_isa(p.get()), kind);
    }
}

// Open kinds answer their extension member while an extension text is present; setting
// one of their own members drops that text, so getter and rendering agree again. Closed
// kinds always answer the stored member.
TEST(Parameter, GettersAndSettersOfEnumeratedKinds) {
    Param cutype(skedparameter_new_from_string(SKED_CUTYPE_PARAMETER, "BOARD"));
    EXPECT_EQ(skedparameter_get_cutype(cutype.get()), SKED_CUTYPE_XNAME);
    // Before this call the getter answers the extension member because "BOARD" is present. If the
    // setter stored the new member but kept the text, the getter would go on answering the
    // extension member.
    skedparameter_set_cutype(cutype.get(), SKED_CUTYPE_GROUP);
    EXPECT_EQ(skedparameter_get_cutype(cutype.get()), SKED_CUTYPE_GROUP);
    EXPECT_EQ(skedparameter_get_xvalue(cutype.get()), nullptr);
    EXPECT_EQ(render(cutype.get()), "CUTYPE=GROUP");
    // Setting the extension member keeps the text: it is the value.
    Param partstat(skedparameter_new_from_string(SKED_PARTSTAT_PARAMETER, "X-MAYBE"));
    skedparameter_set_partstat(partstat.get(), SKED_PARTSTAT_XNAME);
    EXPECT_EQ(skedparameter_get_partstat(partstat.get()), SKED_PARTSTAT_XNAME);
    EXPECT_EQ(render(partstat.get()), "PARTSTAT=X-MAYBE");
    skedparameter_set_partstat(partstat.get(), SKED_PARTSTAT_ACCEPTED);
    EXPECT_EQ(skedparameter_get_partstat(partstat.get()), SKED_PARTSTAT_ACCEPTED);
    EXPECT_EQ(render(partstat.get()), "PARTSTAT=ACCEPTED");

    Param range(skedparameter_new_range(SKED_RANGE_THISANDFUTURE));
    // A closed kind accepts an extension text but neither its getter nor its rendering uses it, so
    // the parameter is still written as RANGE=THISANDFUTURE.
    skedparameter_set_xvalue(range.get(), "X-WHENEVER");
    EXPECT_EQ(skedparameter_get_range(range.get()), SKED_RANGE_THISANDFUTURE);
    EXPECT_EQ(render(range.get()), "RANGE=THISANDFUTURE");

    Param role(skedparameter_new_role(SKED_ROLE_CHAIR));
    EXPECT_EQ(skedparameter_get_role(role.get()), SKED_ROLE_CHAIR);
    skedparameter_set_role(role.get(), static_cast<skedparameter_role>(7));  // stored unchecked
    EXPECT_EQ(static_cast<int>(skedparameter_get_role(role.get())), 7);

    Param value(skedparameter_new(SKED_VALUE_PARAMETER));
    EXPECT_EQ(skedparameter_get_value(value.get()), SKED_VALUE_ERROR);  // data 0 at creation
    // Member and text are set by hand because VALUE cannot be read from an unknown text:
    // skedparameter_new_from_string gives null for "X-FOO" in the table above. With both in place
    // the text is what follows the equals sign.
    skedparameter_set_value(value.get(), SKED_VALUE_XNAME);
    skedparameter_set_xvalue(value.get(), "X-BLOB");
    EXPECT_EQ(skedparameter_get_value(value.get()), SKED_VALUE_XNAME);
    EXPECT_EQ(render(value.get()), "VALUE=X-BLOB");
}

TEST(Parameter, TextSettersReplaceAndCopy) {
    char text[] = "first";
    Param p(skedparameter_new_cn(text));
    // Changing the caller's array after creation shows that the parameter holds its own copy; a
    // stored pointer would now read "First".
    text[0] = 'F';
    EXPECT_STREQ(skedparameter_get_cn(p.get()), "first");
    skedparameter_set_cn(p.get(), "second");
    EXPECT_STREQ(skedparameter_get_cn(p.get()), "second");
    // the parameter's own text handed back in
    skedparameter_set_cn(p.get(), skedparameter_get_cn(p.get()));
    EXPECT_STREQ(skedparameter_get_cn(p.get()), "second");
    skedparameter_set_xname(p.get(), "X-A");
    // The argument points to the very name being replaced. The setter has to copy it before
    // letting the old one go, or it would read released memory.
    skedparameter_set_xname(p.get(), skedparameter_get_xname(p.get()));
    EXPECT_STREQ(skedparameter_get_xname(p.get()), "X-A");
    // The typed CN text and the extension value are the same stored text, so the "second" set
    // through skedparameter_set_cn is what comes back here.
    skedparameter_set_xvalue(p.get(), skedparameter_get_xvalue(p.get()));
    EXPECT_STREQ(skedparameter_get_xvalue(p.get()), "second");
}

// Every family function clears an error recorded earlier, getters included.
TEST(Parameter, FamilyFunctionsClearSkederrno) {
    Param cn(skedparameter_new_cn("x"));
    Param role(skedparameter_new_role(SKED_ROLE_CHAIR));
    Param rsvp(skedparameter_new_rsvp(1));
    // Receives what the creating calls return, since a std::function<void()> cannot hand it back.
    // The loop frees it after its check.
    skedparameter extra = nullptr;
    const std::vector<std::pair<const char *, std::function<void()>>> calls = {
        {"new_cn", [&] { extra = skedparameter_new_cn("y"); }},
        {"new_role", [&] { extra = skedparameter_new_role(SKED_ROLE_CHAIR); }},
        {"get_cn", [&] { (void)skedparameter_get_cn(cn.get()); }},
        {"set_cn", [&] { skedparameter_set_cn(cn.get(), "z"); }},
        {"get_role", [&] { (void)skedparameter_get_role(role.get()); }},
        {"set_role", [&] { skedparameter_set_role(role.get(), SKED_ROLE_OPTPARTICIPANT); }},
        {"get_rsvp", [&] { (void)skedparameter_get_rsvp(rsvp.get()); }},
        {"set_rsvp", [&] { skedparameter_set_rsvp(rsvp.get(), 0); }},
    };
    for (const auto &[name, call] : calls) {
        SCOPED_TRACE(name);
        // Planted again on each pass, because the call before it has just cleared it.
        skederrno = SKED_BADARG_ERROR;
        call();
        EXPECT_EQ(skederrno, SKED_NO_ERROR);
        // Freed after the check, so the release cannot influence the value being tested. Setting
        // the handle back to null keeps later passes, which create nothing, from freeing it a
        // second time.
        if (extra) skedparameter_free(extra), extra = nullptr;
    }
}

TEST(Parameter, CloneIsIndependent) {
    Param source(skedparameter_new_from_string(SKED_X_PARAMETER, "0"));
    skedparameter_set_xname(source.get(), "X-NUM-GUESTS");
    int dummy = 0;
    // The address of a local int stands in for a property. The test needs a distinct non-null link
    // to store and compare, and there is no real property behind it.
    skedparameter_set_parent(source.get(), reinterpret_cast<skedproperty>(&dummy));

    Param clone(skedparameter_new_clone(source.get()));
    ASSERT_NE(clone, nullptr);
    // The copy starts without a parent although its source has one, so it can be freed
    // independently.
    EXPECT_EQ(skedparameter_get_parent(clone.get()), nullptr);
    EXPECT_EQ(render(clone.get()), "X-NUM-GUESTS=0");
    EXPECT_NE(skedparameter_get_xname(clone.get()), skedparameter_get_xname(source.get()));

    skedparameter_set_xname(clone.get(), "X-OTHER");
    skedparameter_set_x(clone.get(), "1");
    EXPECT_EQ(render(source.get()), "X-NUM-GUESTS=0");
    // The link has to go first. With it still set the free would be refused, and reset() would
    // drop the pointer to a parameter that still exists.
    skedparameter_set_parent(source.get(), nullptr);
    source.reset();
    // Reading the copy after its source is gone shows that it borrows neither name nor text from
    // it.
    EXPECT_EQ(render(clone.get()), "X-OTHER=1");

    // The same check for an open kind: the extension text must be copied along with the member, or
    // the copy would have nothing to write after ROLE=.
    Param role(skedparameter_new_from_string(SKED_ROLE_PARAMETER, "X-OBSERVER"));
    Param role_copy(skedparameter_new_clone(role.get()));
    role.reset();
    EXPECT_EQ(skedparameter_get_role(role_copy.get()), SKED_ROLE_XNAME);
    EXPECT_EQ(render(role_copy.get()), "ROLE=X-OBSERVER");
}

TEST(Parameter, FreeIsRefusedWhileParentIsSet) {
    int dummy = 0;
    auto parent = reinterpret_cast<skedproperty>(&dummy);
    // A plain handle is used because the test calls free on it twice, and the first call is
    // expected to do nothing.
    skedparameter p = skedparameter_new_cn("kept");
    skedparameter_set_parent(p, parent);
    skederrno = SKED_NO_ERROR;
    skedparameter_free(p);
    // The refusal is silent: a caller learns nothing from skederrno. The reads that follow are
    // valid just because the parameter was not released.
    EXPECT_EQ(skederrno, SKED_NO_ERROR);
    EXPECT_EQ(skedparameter_get_parent(p), parent);
    EXPECT_TRUE(skedparameter_isa_parameter(p));
    EXPECT_STREQ(skedparameter_get_cn(p), "kept");
    skedparameter_set_parent(p, nullptr);
    skedparameter_free(p);  // now released; the sanitizers check that nothing is left
}

TEST(Parameter, TypeChecks) {
    // The two type checks accept null and answer "no kind" and 0, unlike the functions in
    // ArgumentChecks, which abort on it.
    EXPECT_EQ(skedparameter_isa(nullptr), SKED_NO_PARAMETER);
    EXPECT_EQ(skedparameter_isa_parameter(nullptr), 0);
    // A value record: a 32-bit kind followed by the tag "val".
    struct { int kind; char id[5]; int rest[4]; } value_like = {SKED_TEXT_VALUE, "val", {0}};
    EXPECT_EQ(skedparameter_isa_parameter(&value_like), 0);
    // All five tag bytes are letters and no zero ends them. The tag is written as a list of
    // characters because a five-letter string literal needs a sixth byte in C++.
    struct { int kind; char id[5]; int rest[4]; } longer_tag = {0, {'p', 'a', 'r', 'a', 's'}, {0}};
    EXPECT_EQ(skedparameter_isa_parameter(&longer_tag), 0);
    Param p(skedparameter_new(SKED_TZID_PARAMETER));
    EXPECT_EQ(skedparameter_isa_parameter(p.get()), 1);
    EXPECT_EQ(skedparameter_isa(p.get()), SKED_TZID_PARAMETER);
}

// A parameter record holds a text or an enumerated value. A parent link, a value beside a
// text or a kind that 16 bits do not hold go into a block of the parameter's own, made when
// first needed: such a change happens whole or, when the block cannot be had, not at all
// (skederrno SKED_ALLOCATION_ERROR for the setters, which return nothing).
TEST(Parameter, DataThatNeedsABlockOfItsOwn) {
    // These values lie outside -32768 to 32767. Cut to 16 signed bits, 40000 would come back as
    // -25536, INT_MAX as -1 and INT_MIN as 0, so a lost upper half cannot go unnoticed.
    for (int kind : {INT_MAX, INT_MIN, 40000, -40000}) {
        Param odd(skedparameter_new(static_cast<skedparameter_kind>(kind)));
        ASSERT_NE(odd, nullptr);
        EXPECT_EQ(static_cast<int>(skedparameter_isa(odd.get())), kind);
        Param copy(skedparameter_new_clone(odd.get()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(static_cast<int>(skedparameter_isa(copy.get())), kind);
    }

    int dummy = 0;
    auto parent = reinterpret_cast<skedproperty>(&dummy);
    Param cn(skedparameter_new_cn("Ann"));
    // The text goes in while the range value is still 0, which leaves the value as the part to be
    // added later. The range parameter below is the mirror image, with a value and no text.
    Param closed(skedparameter_new(SKED_RANGE_PARAMETER));
    skedparameter_set_xvalue(closed.get(), "X-BLOB");
    Param range(skedparameter_new_range(SKED_RANGE_THISANDFUTURE));
    // The change is run twice, first with the allocation failing and then normally, so it must be
    // repeatable. The two predicates describe the state expected after each run, read through the
    // public getters.
    struct Change {
        const char *what;
        std::function<void()> run;
        std::function<bool()> done;    // the change is there
        std::function<bool()> before;  // the parameter is as it was
    };
    const Change changes[] = {
        {"parent link", [&] { skedparameter_set_parent(cn.get(), parent); },
         [&] { return skedparameter_get_parent(cn.get()) == parent; },
         [&] { return skedparameter_get_parent(cn.get()) == nullptr && render(cn.get()) == "CN=Ann"; }},
        {"value beside a text", [&] { skedparameter_set_range(closed.get(), SKED_RANGE_THISANDFUTURE); },
         [&] { return skedparameter_get_range(closed.get()) == SKED_RANGE_THISANDFUTURE &&
                      std::string(skedparameter_get_xvalue(closed.get())) == "X-BLOB"; },
         [&] { return static_cast<int>(skedparameter_get_range(closed.get())) == 0 &&
                      std::string(skedparameter_get_xvalue(closed.get())) == "X-BLOB"; }},
        {"text beside a value", [&] { skedparameter_set_xvalue(range.get(), "X-W"); },
         [&] { return std::string(skedparameter_get_xvalue(range.get()) ? skedparameter_get_xvalue(range.get()) : "") == "X-W" &&
                      render(range.get()) == "RANGE=THISANDFUTURE"; },
         [&] { return skedparameter_get_xvalue(range.get()) == nullptr &&
                      skedparameter_get_range(range.get()) == SKED_RANGE_THISANDFUTURE; }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        skederrno = SKED_NO_ERROR;
        // Makes the next allocation fail; passing 0 turns this off again. It is set right before
        // the change so that the block made for the change is the allocation that is hit.
        sked::alloc_fail_at(1, false);
        c.run();
        // Turned off before the checks, because these render and read parameters and must not meet
        // the planned failure.
        sked::alloc_fail_at(0, false);
        if (std::string(c.what) != "text beside a value") {  // the x value setter does not say
            EXPECT_EQ(skederrno, SKED_ALLOCATION_ERROR);
        }
        // A failed change must leave the old state complete. For the closed RANGE that means value
        // 0 and "X-BLOB" both still there.
        EXPECT_TRUE(c.before());
        c.run();
        EXPECT_TRUE(c.done());
    }
    // The first entry of the table left cn with a parent, so this call is refused and the text can
    // still be read. Clearing the link afterwards lets the owner release the parameter when the
    // test ends.
    skedparameter_free(cn.get());  // refused: the parent link is set
    EXPECT_STREQ(skedparameter_get_cn(cn.get()), "Ann");
    skedparameter_set_parent(cn.get(), nullptr);
}

// Each allocation of an operation is made to fail in turn: the operation reports it and
// leaves nothing allocated (the leak checker watches), until it finally succeeds.
TEST(Parameter, AllocationFailures) {
    struct Op { const char *name; std::function<bool()> run; };  // run: true on success
    // The source carries both a name and a text, so that cloning has to reproduce both. It also
    // serves the two setter checks at the end of the test.
    Param source(skedparameter_new_cn("source"));
    skedparameter_set_xname(source.get(), "X-N");
    const Op ops[] = {
        {"new_cn", [] { Param p(skedparameter_new_cn("text")); return p != nullptr; }},
        {"new_role", [] { Param p(skedparameter_new_role(SKED_ROLE_CHAIR)); return p != nullptr; }},
        {"from_string open", [] {
             Param p(skedparameter_new_from_string(SKED_ROLE_PARAMETER, "X-SPARE"));
             if (p) {
                 EXPECT_STREQ(skedparameter_get_xvalue(p.get()), "X-SPARE");
             }
             return p != nullptr;
         }},
        {"from_string text", [] { Param p(skedparameter_new_from_string(SKED_CN_PARAMETER, "n")); return p != nullptr; }},
        {"clone", [&] { Param p(skedparameter_new_clone(source.get())); return p != nullptr; }},
    };
    for (const Op &op : ops) {
        SCOPED_TRACE(op.name);
        bool done = false;
        // n says which allocation fails. An operation that makes k of them fails for n = 1 to k
        // and succeeds at k + 1, where the planned failure is no longer reached: with two
        // allocations, the third pass succeeds. The bound leaves room for eight; an operation that
        // needs more ends the loop with done still false and fails the check after it.
        for (long n = 1; n < 10 && !done; ++n) {
            sked::alloc_fail_at(n, false);
            // Library calls do not reset errno on success, so it is cleared by hand before each
            // attempt. Otherwise an ENOMEM from the previous pass could satisfy the check.
            errno = 0;
            skederrno = SKED_NO_ERROR;
            done = op.run();
            // This call stands between the operation and the errno check, so it must leave errno
            // and skederrno unchanged.
            sked::alloc_fail_at(0, false);
            if (!done) {
                // Failed creation reports itself in both places. The code differs from the
                // SKED_ALLOCATION_ERROR that the setters give when their extra block cannot be
                // had.
                EXPECT_EQ(errno, ENOMEM);
                EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
            } else {
                EXPECT_GT(n, 1);  // the first allocation did fail
            }
        }
        EXPECT_TRUE(done);
    }

    // Rendering: null when its scratch buffer cannot be had. The text is longer than any
    // buffer the ring could reuse, so the ring must allocate.
    const std::string huge(1 << 20, 'h');
    // The text has 1,048,576 characters. The parameter is made before the failure is switched on,
    // so that copying the text succeeds and the rendering is what fails.
    Param big(skedparameter_new_tzid(huge.c_str()));
    sked::alloc_fail_at(1, true);
    const char *s = skedparameter_as_sked_string(big.get());
    sked::alloc_fail_at(0, false);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
    // A second rendering with allocation working again gives the whole text, which shows that the
    // failure did no harm to the parameter.
    EXPECT_EQ(render(big.get()), "TZID=" + huge);

    // A text setter that cannot copy keeps the old text and says so.
    sked::alloc_fail_at(1, false);
    skedparameter_set_cn(source.get(), "replacement");
    sked::alloc_fail_at(0, false);
    EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
    EXPECT_STREQ(skedparameter_get_cn(source.get()), "source");

    // The x name setter leaves the name null, sets errno and leaves skederrno alone.
    skederrno = SKED_PARSE_ERROR;
    errno = 0;
    sked::alloc_fail_at(1, false);
    skedparameter_set_xname(source.get(), "X-M");
    sked::alloc_fail_at(0, false);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(skederrno, SKED_PARSE_ERROR);
    // The old name "X-N" is gone as well, whereas the failed text setter above kept "source". As
    // skederrno says nothing, a caller has to look at errno or read the name back.
    EXPECT_EQ(skedparameter_get_xname(source.get()), nullptr);
}

TEST(ParameterDeathTest, ArgumentChecks) {
    // In this style the child process starts the test program anew and runs this test up to the
    // statement that should die, so the code before each check is executed again for it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Param p(skedparameter_new_cn("x"));
    skedparameter h = p.get();
    // The pattern is a regular expression matched against what the dying process writes to
    // standard error, hence the escaped parentheses. The condition is printed as it is spelled in
    // the library, which ties these checks to the argument names there: renaming param, value, v
    // or p in an assertion breaks them.
    EXPECT_DEATH(skedparameter_free(nullptr), "\\(param!=0\\)");
    EXPECT_DEATH(skedparameter_new_clone(nullptr), "\\(param!=0\\)");
    EXPECT_DEATH(skedparameter_as_sked_string(nullptr), "\\(param!=0\\)");
    EXPECT_DEATH(skedparameter_new_from_string(SKED_CN_PARAMETER, nullptr), "\\(value!=0\\)");
    EXPECT_DEATH(skedparameter_set_xname(h, nullptr), "\\(v!=0\\)");
    EXPECT_DEATH(skedparameter_set_xvalue(nullptr, "v"), "\\(param!=0\\)");
    EXPECT_DEATH(skedparameter_get_parent(nullptr), "\\(param!=0\\)");
    // The longer pattern also fixes the function name in the message, so the assertion must be
    // reported under skedparameter_new_cn itself and not under a helper shared by the family. The
    // check on skedparameter_get_role does the same for a getter.
    EXPECT_DEATH(skedparameter_new_cn(nullptr), "skedparameter_new_cn: Assertion `\\(v!=0\\)' failed");
    EXPECT_DEATH(skedparameter_set_tzid(h, nullptr), "\\(v!=0\\)");
    EXPECT_DEATH(skedparameter_get_x(nullptr), "\\(p!=0\\)");
    EXPECT_DEATH(skedparameter_get_role(nullptr), "skedparameter_get_role: Assertion `\\(p!=0\\)' failed");
    EXPECT_DEATH(skedparameter_set_rsvp(nullptr, 1), "\\(p!=0\\)");
}
