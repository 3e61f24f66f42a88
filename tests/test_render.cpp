// Content lines as the renderers write them: the two layouts, folding at 75 octets without
// cutting a UTF-8 sequence or an escape, parameter values that survive a reader, and the
// refusal of texts that would start a line of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "sked.h"
#include "sked_test.h"

namespace {

std::string rep(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string text_of(const char *s) { return s ? s : "<null>"; }

std::string rfc(skedproperty p) { return text_of(skedproperty_as_sked_string_with(p, SKED_RENDER_RFC5545)); }
std::string classic(skedproperty p) { return text_of(skedproperty_as_sked_string(p)); }

// Whether `s` is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_utf8(const std::string &s) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        unsigned c = *p;
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || end - p <= more) return false;
        unsigned cp = more == 0 ? c : c & (0x3F >> more);
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

// The physical lines of `text`, split at `eol`; a text that does not end in `eol` adds its
// tail as a last line marked by a leading "<no eol>".
std::vector<std::string> physical_lines(const std::string &text, const std::string &eol) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(eol, at);
        if (end == std::string::npos) {
            lines.push_back("<no eol>" + text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + eol.size();
    }
    return lines;
}

// Every physical line at most 75 octets, valid UTF-8 on its own, and ended by `eol` (with no
// other CR or LF in it).
void expect_well_formed(const std::string &text, const std::string &eol, const std::string &what) {
    for (const std::string &line : physical_lines(text, eol)) {
        EXPECT_LE(line.size(), 75u) << what << ": " << line;
        EXPECT_TRUE(valid_utf8(line)) << what << ": " << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << what << ": " << line;
        EXPECT_NE(line.rfind("<no eol>", 0), 0u) << what << ": text does not end in its line end";
    }
}

// The text after unfolding (line end + one space removed).
std::string unfold(std::string text, const std::string &eol) {
    const std::string fold = eol + " ";
    std::string out;
    std::size_t at = 0;
    for (std::size_t f; (f = text.find(fold, at)) != std::string::npos; at = f + fold.size())
        out += text.substr(at, f - at);
    return out + text.substr(at);
}

skedtriggertype fifteen_minutes_before() {
    skedtriggertype t;
    std::memset(&t, 0, sizeof t);
    t.duration.minutes = 15;
    t.duration.is_neg = 1;
    return t;
}

// ---- layouts ----------------------------------------------------------------------------------

TEST(Render, BothLayoutsOfOneProperty) {
    skedproperty p = skedproperty_vanew_attendee("mailto:a@example.com", skedparameter_new_role(SKED_ROLE_CHAIR),
                                                 skedparameter_new_rsvp(1), nullptr);
    EXPECT_EQ(classic(p), "ATTENDEE\n ;ROLE=CHAIR\n ;RSVP=TRUE\n :mailto:a@example.com\n");
    EXPECT_EQ(text_of(skedproperty_as_sked_string_with(p, SKED_RENDER_CLASSIC)), classic(p));
    EXPECT_EQ(rfc(p), "ATTENDEE;ROLE=CHAIR;RSVP=TRUE:mailto:a@example.com\r\n");
    skedproperty_free(p);
}

TEST(Render, ComponentInTheRfc5545Layout) {
    skedcomponent cal = skedcomponent_vanew(
        SKED_VCALENDAR_COMPONENT, skedproperty_new_version("2.0"),
        skedcomponent_vanew(SKED_VEVENT_COMPONENT, skedproperty_new_summary("Lunch, with Bob"),
                            skedcomponent_vanew(SKED_VALARM_COMPONENT,
                                                skedproperty_new_trigger(fifteen_minutes_before()),
                                                nullptr),
                            nullptr),
        nullptr);
    EXPECT_EQ(text_of(skedcomponent_as_sked_string_with(cal, SKED_RENDER_RFC5545)),
              "BEGIN:VCALENDAR\r\n"
              "VERSION:2.0\r\n"
              "BEGIN:VEVENT\r\n"
              "SUMMARY:Lunch\\, with Bob\r\n"
              "BEGIN:VALARM\r\n"
              "TRIGGER:-PT15M\r\n"
              "END:VALARM\r\n"
              "END:VEVENT\r\n"
              "END:VCALENDAR\r\n");
    EXPECT_EQ(text_of(skedcomponent_as_sked_string_with(cal, SKED_RENDER_CLASSIC)),
              text_of(skedcomponent_as_sked_string(cal)));
    skedcomponent_free(cal);
}

TEST(RenderDeathTest, UnknownFlagsStop) {
    skedproperty p = skedproperty_new_summary("x");
    EXPECT_DEATH(skedproperty_as_sked_string_with(p, 2u), "known_flags");
    skedcomponent c = skedcomponent_new(SKED_VEVENT_COMPONENT);
    EXPECT_DEATH(skedcomponent_as_sked_string_with(c, 0x80u), "SKED_RENDER_RFC5545");
    skedcomponent_free(c);
    skedproperty_free(p);
}

// ---- folding ----------------------------------------------------------------------------------

struct FoldCase {
    const char *name;
    std::string summary;   // the SUMMARY text
    std::string rfc5545;   // its rendering, "" to check only the well-formedness
    std::string classic;
};

TEST(Render, FoldsAt75OctetsBetweenCharacters) {
    const std::string e = "\xC3\xA9";          // é, 2 octets
    const std::string han = "\xE4\xB8\xAD";    // 中, 3 octets
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, 4 octets
    const std::vector<FoldCase> cases = {
        // "SUMMARY:" is 8 octets: 67 letters fill the line, 68 fold the last one over
        {"exactly 75", rep("a", 67), "SUMMARY:" + rep("a", 67) + "\r\n", "SUMMARY\n :" + rep("a", 67) + "\n"},
        {"76 folds", rep("a", 68), "SUMMARY:" + rep("a", 67) + "\r\n a\r\n", "SUMMARY\n :" + rep("a", 68) + "\n"},
        {"continuation lines hold 74", rep("a", 67 + 74 + 1),
         "SUMMARY:" + rep("a", 67) + "\r\n " + rep("a", 74) + "\r\n a\r\n", ""},
        // a fold falls before the first byte of a character that would cross octet 75
        {"two-octet character at the edge", rep("a", 66) + e + "b",
         "SUMMARY:" + rep("a", 66) + "\r\n " + e + "b\r\n", ""},
        {"two-octet character that fits", rep("a", 65) + e + "b",
         "SUMMARY:" + rep("a", 65) + e + "\r\n b\r\n", ""},
        {"three-octet characters", rep(han, 30),
         "SUMMARY:" + rep(han, 22) + "\r\n " + rep(han, 8) + "\r\n", ""},
        {"four-octet character at the edge", rep("a", 64) + emoji,
         "SUMMARY:" + rep("a", 64) + "\r\n " + emoji + "\r\n", ""},
        {"80 CJK characters", rep(han, 80), "", ""},
        // an escape is never split by a fold
        {"escape at the edge", rep("a", 66) + ",b", "SUMMARY:" + rep("a", 66) + "\r\n \\,b\r\n", ""},
        {"escape that fits", rep("a", 65) + ",b", "SUMMARY:" + rep("a", 65) + "\\,\r\n b\r\n", ""},
        {"a long run of escapes", rep(";", 200), "", ""},
        {"a long run of line breaks", rep("\n", 200), "", ""},
        // the classic layout counts its " :" prefix
        {"classic prefix", rep("a", 73), "", "SUMMARY\n :" + rep("a", 73) + "\n"},
        {"classic fold", rep("a", 74), "", "SUMMARY\n :" + rep("a", 73) + "\n a\n"},
        {"zero-length text", "", "SUMMARY:\r\n", "SUMMARY\n :\n"},
    };
    for (const FoldCase &c : cases) {
        skedproperty p = skedproperty_new_summary(c.summary.c_str());
        const std::string r = rfc(p), k = classic(p);
        if (!c.rfc5545.empty()) {
            EXPECT_EQ(r, c.rfc5545) << c.name;
        }
        if (!c.classic.empty()) {
            EXPECT_EQ(k, c.classic) << c.name;
        }
        expect_well_formed(r, "\r\n", c.name);
        expect_well_formed(k, "\n", c.name);
        skedproperty_free(p);
    }
}

// Long parameter values and long names fold too, in both layouts.
TEST(Render, EveryPartOfALineFolds) {
    const std::string cn = rep("\xD0\x96", 100);  // Ж, 2 octets each
    skedparameter x = skedparameter_new_x(rep("v", 90).c_str());
    skedparameter_set_xname(x, ("X-" + rep("N", 80)).c_str());
    skedproperty p = skedproperty_vanew_attendee(("mailto:" + rep("m", 90) + "@example.com").c_str(),
                                                 skedparameter_new_cn(cn.c_str()), x, nullptr);
    const std::string r = rfc(p), k = classic(p);
    expect_well_formed(r, "\r\n", "rfc5545");
    expect_well_formed(k, "\n", "classic");
    EXPECT_EQ(unfold(r, "\r\n"), "ATTENDEE;CN=" + cn + ";X-" + rep("N", 80) + "=" + rep("v", 90) + ":mailto:" +
                                     rep("m", 90) + "@example.com\r\n");
    skedproperty_free(p);
}

// The folding and escaping rules stated one character at a time: a fold goes before any
// character that would pass octet 75, an escape or a quote is one piece that a fold goes
// before, never inside. The renderer copies whole runs and whole parameters where they fit;
// over texts of every length and mix, it must give what this writer gives.
class PieceByPiece {
public:
    explicit PieceByPiece(std::string eol) : eol_(std::move(eol)) {}

    // The bytes of the UTF-8 character that starts at s[i]: it and its continuation bytes.
    static std::size_t character_length(const std::string &s, std::size_t i) {
        std::size_t k = 1;
        while (i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) ++k;
        return k;
    }

    void text(const std::string &s) {
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t k = character_length(s, i);
            if (col_ + k > 75) fold();
            out_ += s.substr(i, k);
            col_ += k;
            i += k;
        }
    }
    void atom(const std::string &s) {
        if (col_ + s.size() > 75 && col_ > 1) fold();
        out_ += s;
        col_ += s.size();
    }
    void end_line() {
        out_ += eol_;
        col_ = 0;
    }
    // A TEXT value: backslash, ';', ',' and line breaks (LF, CR LF, CR) escaped.
    void text_value(const std::string &s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '\\' || c == ';' || c == ',') {
                atom(std::string("\\") + c);
            } else if (c == '\n' || c == '\r') {
                atom("\\n");
                if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            } else {
                const std::size_t k = character_length(s, i);
                text(s.substr(i, k));
                i += k - 1;
            }
        }
    }
    // A parameter value: quoted when it holds ':', ';' or ',' or is empty; '"', line breaks
    // and '^' as ^', ^n and ^^.
    void parameter_value(const std::string &s) {
        const bool quote = s.empty() || s.find_first_of(":;,") != std::string::npos;
        if (quote) atom("\"");
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '"') {
                atom("^'");
            } else if (c == '^') {
                atom("^^");
            } else if (c == '\n' || c == '\r') {
                atom("^n");
                if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            } else {
                const std::size_t k = character_length(s, i);
                text(s.substr(i, k));
                i += k - 1;
            }
        }
        if (quote) atom("\"");
    }
    const std::string &out() const { return out_; }

private:
    void fold() {
        out_ += eol_ + " ";
        col_ = 1;
    }
    std::string eol_, out_;
    std::size_t col_ = 0;
};

TEST(Render, AgreesWithAPieceByPieceWriter) {
    const char *const pieces[] = {"a", "b", " ", "\t", ":", "\"", "^", ";", ",", "\\", "\n", "\r\n", "\r",
                                  "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
    std::uint32_t seed = 19;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    // Mostly letters, so that runs of every length meet the line's end.
    auto random_text = [&](std::uint32_t most) {
        std::string t;
        for (std::uint32_t n = next(most + 1); n > 0; --n)
            t += next(3) != 0 ? "a" : pieces[next(std::size(pieces))];
        return t;
    };
    for (int i = 0; i < 3000; ++i) {
        const std::string summary = random_text(i % 3 == 0 ? 400 : 90);
        const std::string x_name = "X-" + rep("N", static_cast<int>(next(40)));
        const std::string x_value = random_text(60), language = random_text(12);
        skedparameter x = skedparameter_new_x(x_value.c_str());
        skedparameter_set_xname(x, x_name.c_str());
        skedproperty p = skedproperty_vanew_summary(summary.c_str(), x, skedparameter_new_language(language.c_str()),
                                                    skedparameter_new_role(SKED_ROLE_CHAIR), nullptr);
        PieceByPiece r("\r\n"), k("\n");
        r.text("SUMMARY");
        k.text("SUMMARY");
        k.end_line();
        const std::pair<std::string, std::string> params[] = {{x_name, x_value}, {"LANGUAGE", language}};
        for (const auto &[name, value] : params) {
            r.atom(";");
            k.atom(" ;");
            for (PieceByPiece *w : {&r, &k}) {
                w->text(name);
                w->atom("=");
                w->parameter_value(value);
            }
            k.end_line();
        }
        r.atom(";");
        k.atom(" ;");
        for (PieceByPiece *w : {&r, &k}) w->text("ROLE=CHAIR");
        k.end_line();
        r.atom(":");
        k.atom(" :");
        for (PieceByPiece *w : {&r, &k}) {
            w->text_value(summary);
            w->end_line();
        }
        ASSERT_EQ(rfc(p), r.out()) << "case " << i;
        ASSERT_EQ(classic(p), k.out()) << "case " << i;
        skedproperty_free(p);
    }
}

// A component's rendering writes a run of enumerated parameters (an attendee's CUTYPE, ROLE,
// PARTSTAT and RSVP) from pieces it made for the first such run: every run, at every column
// and with the shapes mixed, is written as the property alone writes it.
TEST(Render, RunsOfEnumeratedParametersAsEachPropertyAlone) {
    const char *const members[] = {"CUTYPE=INDIVIDUAL", "CUTYPE=ROOM",     "ROLE=CHAIR",      "ROLE=REQ-PARTICIPANT",
                                   "PARTSTAT=ACCEPTED", "PARTSTAT=NEEDS-ACTION", "RSVP=TRUE", "RSVP=FALSE",
                                   "RELATED=END",       "CUTYPE=X-OWN",    "CN=\"B, C\"",     "X-N=1"};
    std::uint32_t seed = 5;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    std::string text = "BEGIN:VEVENT\r\nUID:1\r\n";
    for (int i = 0; i < 2000; ++i) {
        text += i % 2 == 0 ? "ATTENDEE" : "X-" + rep("A", i % 90);
        for (std::uint32_t n = 1 + next(6); n > 0; --n) text += std::string(";") + members[next(std::size(members))];
        text += ":mailto:a@example.com\r\n";
    }
    text += "END:VEVENT\r\n";
    skedcomponent event = skedparser_parse_string(text.c_str());
    ASSERT_NE(event, nullptr);
    for (unsigned flags : {unsigned{SKED_RENDER_RFC5545}, unsigned{SKED_RENDER_CLASSIC}}) {
        const std::string end = flags == SKED_RENDER_RFC5545 ? "\r\n" : "\n";
        std::string alone = "BEGIN:VEVENT" + end;
        for (skedproperty p = skedcomponent_get_first_property(event, SKED_ANY_PROPERTY); p != nullptr;
             p = skedcomponent_get_next_property(event, SKED_ANY_PROPERTY))
            alone += text_of(skedproperty_as_sked_string_with(p, flags));
        alone += "END:VEVENT" + end;
        EXPECT_EQ(text_of(skedcomponent_as_sked_string_with(event, flags)), alone) << "flags " << flags;
    }
    skedcomponent_free(event);
}

// One megabyte of four-octet characters: linear, every line whole.
TEST(Render, AMegabyteOfFourOctetCharacters) {
    const std::string big = rep("\xF0\x9F\x98\x80", 1 << 18);
    skedproperty p = skedproperty_new_description(big.c_str());
    const std::string r = rfc(p);
    expect_well_formed(r, "\r\n", "1 MB");
    EXPECT_EQ(unfold(r, "\r\n"), "DESCRIPTION:" + big + "\r\n");
    skedproperty_free(p);
}

// A rendering of megabytes goes through every growth of the output buffer: read back, it
// gives the tree it was written from, and the same text again, in both layouts.
TEST(Render, ATenMegabyteCalendarReadsBack) {
    const std::string text = sked_test::generated_calendar(7600);
    if (text.empty()) GTEST_SKIP() << "no generator (python3)";
    skedcomponent root = skedparser_parse_string(text.c_str());
    ASSERT_NE(root, nullptr);
    for (unsigned flags : {static_cast<unsigned>(SKED_RENDER_CLASSIC), static_cast<unsigned>(SKED_RENDER_RFC5545)}) {
        const std::string first = text_of(skedcomponent_as_sked_string_with(root, flags));
        EXPECT_GT(first.size(), text.size() * 9 / 10) << flags;
        skedcomponent back = skedparser_parse_string(first.c_str());
        ASSERT_NE(back, nullptr) << flags;
        EXPECT_EQ(skedcomponent_count_errors(back), skedcomponent_count_errors(root)) << flags;
        EXPECT_TRUE(text_of(skedcomponent_as_sked_string_with(back, flags)) == first) << flags;
        skedcomponent_free(back);
        skedmemory_free_ring();
    }
    skedcomponent_free(root);
}

// ---- parameter values ---------------------------------------------------------------------------

struct ParamCase {
    const char *name;
    std::string cn;        // the CN value as stored
    std::string written;   // how it is written after "CN="
};

TEST(Render, ParameterValuesAreQuotedAndCaretEscaped) {
    const std::vector<ParamCase> cases = {
        // bare where nothing needs quoting
        {"plain", "Alice", "Alice"},
        {"space and dot", "Dr. Alice Smith", "Dr. Alice Smith"},
        {"non-ASCII", "Jos\xC3\xA9", "Jos\xC3\xA9"},
        {"tab", "a\tb", "a\tb"},
        {"backslash", "C:\\x", "\"C:\\x\""},
        // ':', ';' and ',' make a quoted-string
        {"colon and semicolon", "Dr. Alice: Ops; Lead", "\"Dr. Alice: Ops; Lead\""},
        {"comma", "Carol, PhD", "\"Carol, PhD\""},
        // RFC 6868: '"' as ^', a line break as ^n, '^' as ^^
        {"double quote", "Say \"hi\"", "Say ^'hi^'"},
        {"line feed", "one\ntwo", "one^ntwo"},
        {"CR LF is one line break", "one\r\ntwo", "one^ntwo"},
        {"lone CR", "one\rtwo", "one^ntwo"},
        {"caret", "^_^", "^^_^^"},
        {"every special character", "\":;,\n^\t", "\"^':;,^n^^\t\""},
        // an empty value is quoted: some readers drop a bare empty one
        {"empty", "", "\"\""},
    };
    for (const ParamCase &c : cases) {
        skedproperty p = skedproperty_vanew_attendee("mailto:a@example.com", skedparameter_new_cn(c.cn.c_str()), nullptr);
        EXPECT_EQ(rfc(p), "ATTENDEE;CN=" + c.written + ":mailto:a@example.com\r\n") << c.name;
        EXPECT_EQ(classic(p), "ATTENDEE\n ;CN=" + c.written + "\n :mailto:a@example.com\n") << c.name;
        EXPECT_EQ(text_of(skedparameter_as_sked_string(skedproperty_get_first_parameter(p, SKED_CN_PARAMETER))),
                  "CN=" + c.written)
            << c.name;

        // ... and reads back as it was stored.
        skedcomponent back = skedparser_parse_string(("BEGIN:VEVENT\r\n" + rfc(p) + "END:VEVENT\r\n").c_str());
        ASSERT_NE(back, nullptr) << c.name;
        skedproperty q = skedcomponent_get_first_property(back, SKED_ATTENDEE_PROPERTY);
        ASSERT_NE(q, nullptr) << c.name;
        skedparameter cn = skedproperty_get_first_parameter(q, SKED_CN_PARAMETER);
        ASSERT_NE(cn, nullptr) << c.name;
        const std::string expected = c.name == std::string("CR LF is one line break") || c.name == std::string("lone CR")
                                         ? "one\ntwo"
                                         : c.cn;
        EXPECT_EQ(std::string(skedparameter_get_cn(cn)), expected) << c.name;
        EXPECT_STREQ(skedproperty_get_attendee(q), "mailto:a@example.com") << c.name;
        EXPECT_EQ(skedcomponent_count_errors(back), 0) << c.name;
        skedcomponent_free(back);
        skedproperty_free(p);
    }
}

// Each item of a list-valued parameter is quoted on its own; other parameters are one value.
TEST(Render, ListParametersQuoteEachItem) {
    skedproperty p = skedproperty_vanew_attendee(
        "mailto:a@example.com", skedparameter_new_member("mailto:team@example.com,mailto:ops@example.com"),
        skedparameter_new_delegatedto("mailto:b@example.com"), skedparameter_new_role(SKED_ROLE_CHAIR),
        skedparameter_new_tzid("Canberra, Melbourne, Sydney"), nullptr);
    const std::string r = rfc(p);
    expect_well_formed(r, "\r\n", "list parameters");
    EXPECT_EQ(unfold(r, "\r\n"),
              "ATTENDEE;MEMBER=\"mailto:team@example.com\",\"mailto:ops@example.com\";DELEGATED-TO=\"mailto:b@"
              "example.com\";ROLE=CHAIR;TZID=\"Canberra, Melbourne, Sydney\":mailto:a@example.com\r\n");
    skedproperty_free(p);
}

// A calendar file with several calendars comes back as several calendars, not wrapped in the
// root that gathers them.
TEST(Render, SeveralCalendarsStaySeveral) {
    const std::string two = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"
                            "BEGIN:VCALENDAR\r\nPRODID:x\r\nEND:VCALENDAR\r\n";
    skedcomponent root = skedparser_parse_string(two.c_str());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(skedcomponent_isa(root), SKED_XROOT_COMPONENT);
    EXPECT_EQ(text_of(skedcomponent_as_sked_string_with(root, SKED_RENDER_RFC5545)), two);
    skedcomponent_free(root);
}

// ---- texts that would start a line of their own ----------------------------------------------

TEST(Render, LineBreaksOutsideTextAreRefused) {
    const char *const injected[] = {
        "mailto:m@example.com\nATTACH:http://evil.example/payload",
        "mailto:m@example.com\r\nATTACH:http://evil.example/payload",
        "mailto:m@example.com\r",
    };
    for (const char *bad : injected) {
        SCOPED_TRACE(bad);
        skederror_clear_errno();
        EXPECT_EQ(skedproperty_new_attendee(bad), nullptr);
        EXPECT_EQ(skederrno, SKED_BADARG_ERROR);
        EXPECT_EQ(skedproperty_new_url(bad), nullptr);
        EXPECT_EQ(skedvalue_new_caladdress(bad), nullptr);
        EXPECT_EQ(skedvalue_new_uri(bad), nullptr);
        EXPECT_EQ(skedvalue_new_binary(bad), nullptr);

        // A setter leaves the property as it was.
        skedproperty p = skedproperty_new_organizer("mailto:o@example.com");
        skederror_clear_errno();
        skedproperty_set_organizer(p, bad);
        EXPECT_EQ(skederrno, SKED_BADARG_ERROR);
        EXPECT_STREQ(skedproperty_get_organizer(p), "mailto:o@example.com");
        skedvalue v = skedvalue_new_uri("http://ok.example/");
        skedvalue_set_uri(v, bad);
        EXPECT_STREQ(skedvalue_get_uri(v), "http://ok.example/");
        skedvalue_free(v);
        skedproperty_free(p);

        // TEXT has an escape for it: the line break is kept and written as \n.
        skedproperty t = skedproperty_new_summary(bad);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(rfc(t).find_first_of("\r\n"), rfc(t).size() - 2);
        skedproperty_free(t);
    }
}

// An attachment's url is refused with a line break; its base64 content, the caller's own
// text, is written without its line breaks.
TEST(Render, AttachmentsWriteNoLineBreak) {
    skedattachtype *a = skedattachtype_new();
    skedattachtype_set_url(a, "http://ok.example/f");
    skederror_clear_errno();
    skedattachtype_set_url(a, "http://x.example/\nATTACH:http://evil.example/");
    EXPECT_EQ(skederrno, SKED_BADARG_ERROR);
    EXPECT_STREQ(skedattachtype_get_url(a), "http://ok.example/f");
    char base64[] = "QUJD\r\nREVG\nR0hJ";
    skedattachtype_set_base64(a, base64, 1);
    skedproperty p = skedproperty_new_attach(*a);
    EXPECT_EQ(rfc(p), "ATTACH:QUJDREVGR0hJ\r\n");
    skedproperty_free(p);
    skedattachtype_free(a);
}

// Names are written as they are stored, so a name that is not a token is refused.
TEST(Render, NamesThatWouldBreakTheLineAreRefused) {
    const char *const bad[] = {"X-A\nEND:VEVENT", "X-A\r\nX-B", "X-A:B", "X-A;B=C", "X-A B", "X-A\"", ""};
    for (const char *name : bad) {
        SCOPED_TRACE(name);
        skederror_clear_errno();
        if (name[0] != '\0') {
            EXPECT_EQ(skedproperty_new_from_string(name), nullptr);
        }
        skedproperty p = skedproperty_new_from_string("X-GOOD");
        skederror_clear_errno();
        skedproperty_set_x_name(p, name);
        EXPECT_EQ(skederrno, SKED_BADARG_ERROR);
        EXPECT_STREQ(skedproperty_get_x_name(p), "X-GOOD");
        skedparameter q = skedparameter_new_x("v");
        skedparameter_set_xname(q, "X-FINE");
        skederror_clear_errno();
        skedparameter_set_xname(q, name);
        EXPECT_EQ(skederrno, SKED_BADARG_ERROR);
        EXPECT_STREQ(skedparameter_get_xname(q), "X-FINE");
        skedproperty_add_parameter(p, q);
        EXPECT_EQ(rfc(p), "X-GOOD;X-FINE=v:\r\n");
        skedproperty_free(p);
    }
}

// The bad inputs of a caller, each rendered and read back by our own reader: the tree that
// comes back is the tree that was written.
TEST(Render, HardTextsReadBackAsTheyWere) {
    skedparameter x = skedparameter_new_x("\":;,\n^\tand more");
    skedparameter_set_xname(x, "X-EVERY");
    skedcomponent event = skedcomponent_vanew(
        SKED_VEVENT_COMPONENT,
        skedproperty_vanew_attendee("mailto:a@example.com", x, skedparameter_new_cn(""), nullptr),
        skedproperty_new_description(rep("\xF0\x9F\x98\x80", 1 << 18).c_str()),
        skedproperty_new_comment(rep("\\;,\n", 5000).c_str()),
        skedproperty_new_summary(""),
        skedproperty_new_location("tab\there, \"quotes\", caret ^ and colon: kept"),
        nullptr);
    const std::string classic_text = text_of(skedcomponent_as_sked_string(event));
    const std::string rendered = text_of(skedcomponent_as_sked_string_with(event, SKED_RENDER_RFC5545));
    expect_well_formed(rendered, "\r\n", "hard texts");
    skedcomponent back = skedparser_parse_string(rendered.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text_of(skedcomponent_as_sked_string(back)), classic_text);
    EXPECT_EQ(skedcomponent_count_errors(back), 0);
    skedcomponent_free(back);
    skedcomponent_free(event);
}

}  // namespace
