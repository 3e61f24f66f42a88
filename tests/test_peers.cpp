// Our RFC 5545 rendering as two independent Python readers see it (python icalendar and
// vobject, Debian's python3-icalendar and python3-vobject in /usr/bin/python3): they must
// read it without error, and read the same property and parameter values that the tree
// holds. tests/peer_read.py does the reading and the comparison; each test skips when the
// reader is not installed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sked.h"
#include "skedparameter_internal.h"

namespace {

namespace fs = std::filesystem;

const char *const kPython = "/usr/bin/python3";

std::string script() { return (fs::path(__FILE__).parent_path() / "peer_read.py").string(); }

bool peer_installed(const std::string &peer) {
    if (!fs::exists(kPython) || !fs::exists(script())) return false;
    const std::string cmd = std::string(kPython) + " -c 'import " + peer + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// ---- what the tree holds, as the readers would report it --------------------------------

// The length of the valid UTF-8 sequence at s[i], or 0 when none starts there.
std::size_t utf8_length(const std::string &s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// A JSON string of the bytes of `s`: UTF-8 passes through, control characters become
// \u00XX, and a byte that is not UTF-8 becomes \udcXX, as Python's "surrogateescape" reads
// it (the reader opens the renderings that way).
std::string json(const std::string &s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = utf8_length(s, i);
        char buf[8];
        if (n == 0) {
            std::snprintf(buf, sizeof buf, "\\u%04x", 0xDC00 | c);
            out += buf;
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out + "\"";
}

// Neither reader decodes RFC 6868 (the versions in Debian leave the caret escapes in the
// value): what they report for a parameter value is its encoded form.
std::string caret_encoded(const std::string &s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        switch (s[i]) {
            case '"': out += "^'"; break;
            case '^': out += "^^"; break;
            case '\r':
                if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
                out += "^n";
                break;
            case '\n': out += "^n"; break;
            default: out += s[i];
        }
    }
    return out;
}

// The name a property renders with.
std::string name_of(skedproperty p) {
    const char *x = skedproperty_isa(p) == SKED_X_PROPERTY ? skedproperty_get_x_name(p) : nullptr;
    const char *name = x ? x : skedenum_property_kind_to_string(skedproperty_isa(p));
    return name ? name : "";
}

// The properties the readers are asked about (see peer_read.py): text whose value is
// compared as it stands.
bool compared(const std::string &name) {
    static const char *const names[] = {"SUMMARY", "DESCRIPTION", "LOCATION", "COMMENT",
                                        "CONTACT", "ORGANIZER",   "ATTENDEE"};
    for (const char *n : names)
        if (name == n) return true;
    return name.rfind("X-", 0) == 0;
}

// The text a compared property holds: "" without a value (it renders as an empty value),
// null for a value of a kind that is not text.
const char *stored_text(skedvalue v) {
    switch (skedvalue_isa(v)) {
        case SKED_NO_VALUE: return "";
        case SKED_TEXT_VALUE: return skedvalue_get_text(v);
        case SKED_CALADDRESS_VALUE: return skedvalue_get_caladdress(v);
        case SKED_URI_VALUE: return skedvalue_get_uri(v);
        default: return nullptr;
    }
}

// Appends [NAME, VALUE, {PARAM: VALUE}] for every compared property of `c` and below.
void collect(skedcomponent c, std::vector<std::string> &out) {
    for (skedproperty p = skedcomponent_get_first_property(c, SKED_ANY_PROPERTY); p != nullptr;
         p = skedcomponent_get_next_property(c, SKED_ANY_PROPERTY)) {
        const std::string name = name_of(p);
        if (!compared(name)) continue;
        const char *text = stored_text(skedproperty_get_value(p));
        if (text == nullptr) continue;  // a value of another kind: not compared
        std::string params;
        for (skedparameter q = skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER); q != nullptr;
             q = skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER)) {
            const sked::parameter_parts parts = sked::parameter_parts_of(q);
            if (parts.name == nullptr) continue;
            if (!params.empty()) params += ", ";
            params += json(parts.name) + ": " + json(caret_encoded(parts.text ? parts.text : ""));
        }
        out.push_back("[" + json(name) + ", " + json(text) + ", {" + params + "}]");
    }
    for (skedcomponent k = skedcomponent_get_first_component(c, SKED_ANY_COMPONENT); k != nullptr;
         k = skedcomponent_get_next_component(c, SKED_ANY_COMPONENT))
        collect(k, out);
}

struct Case {
    std::string name;           // for messages
    std::string rendering;      // our RFC 5545 rendering
    std::string original;       // the file it came from, or "" for a built calendar
    int errors = 0;             // error properties in the tree
    std::vector<std::string> expected;
};

// Writes each case's rendering (and original) and the expectations, runs the reader over
// them and returns its report; *status receives its exit status.
std::string run_peer(const std::string &peer, const std::vector<Case> &cases, int *status) {
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("sked_peers_" + std::to_string(getpid()) + "_" + peer + "_" + testing::UnitTest::GetInstance()->current_test_info()->name() +
                          "_" + std::to_string(getpid()));  // runs of other checkouts share the directory
    fs::create_directories(dir);
    std::string list = "[";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path rendered = dir / ("r" + std::to_string(i) + ".ics");
        write_file(rendered, cases[i].rendering);
        std::string original = "null";
        if (!cases[i].original.empty()) {
            const fs::path o = dir / ("o" + std::to_string(i) + ".ics");
            write_file(o, cases[i].original);
            original = json(o.string());
        }
        std::string props;
        for (const std::string &e : cases[i].expected) props += (props.empty() ? "" : ", ") + e;
        list += std::string(i ? ",\n" : "") + "{\"name\": " + json(cases[i].name) + ", \"rendered\": " +
                json(rendered.string()) + ", \"original\": " + original + ", \"errors\": " +
                std::to_string(cases[i].errors) + ", \"props\": [" + props + "]}";
    }
    write_file(dir / "cases.json", list + "]\n");
    const std::string cmd = std::string(kPython) + " '" + script() + "' " + peer + " '" + (dir / "cases.json").string() +
                            "' >'" + (dir / "report").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::string report = read_file(dir / "report");
    fs::remove_all(dir);
    return report;
}

Case case_of(const std::string &name, skedcomponent root, const std::string &original) {
    Case c;
    c.name = name;
    c.original = original;
    c.rendering = skedcomponent_as_sked_string_with(root, SKED_RENDER_RFC5545);
    c.errors = skedcomponent_count_errors(root);
    collect(root, c.expected);
    return c;
}

// ---- an invitation with every parameter family ---------------------------------------------

std::string rep(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

skedparameter x_parameter(const char *name, const char *value) {
    skedparameter p = skedparameter_new_x(value);
    skedparameter_set_xname(p, name);
    return p;
}

skedcomponent invitation() {
    const std::string every_special = "q\"uote: semi; comma, line\nbreak ^caret\ttab";
    skedcomponent event = skedcomponent_vanew(
        SKED_VEVENT_COMPONENT, skedproperty_new_uid("invite-1@example.com"),
        skedproperty_new_dtstamp(skedtimetype{2024, 1, 2, 3, 4, 5, 1, 0}),
        skedproperty_new_dtstart(skedtimetype{2024, 2, 1, 9, 0, 0, 1, 0}),
        skedproperty_vanew_summary("Design review", skedparameter_new_language("en-GB"), nullptr),
        skedproperty_vanew_organizer("mailto:alice@example.com", skedparameter_new_cn("Dr. Alice: Ops; Lead"),
                                     skedparameter_new_sentby("mailto:assistant@example.com"),
                                     skedparameter_new_dir("ldap://example.com/cn=Alice,o=Example"), nullptr),
        skedproperty_vanew_attendee("mailto:carol@example.com", skedparameter_new_cn("Carol, PhD"),
                                    skedparameter_new_role(SKED_ROLE_REQPARTICIPANT),
                                    skedparameter_new_partstat(SKED_PARTSTAT_NEEDSACTION), skedparameter_new_rsvp(1),
                                    skedparameter_new_cutype(SKED_CUTYPE_INDIVIDUAL),
                                    skedparameter_new_member("mailto:team@example.com,mailto:ops@example.com"),
                                    nullptr),
        skedproperty_vanew_attendee("mailto:dave@example.com", skedparameter_new_cn("Say \"hi\""),
                                    skedparameter_new_delegatedfrom("mailto:erin@example.com"),
                                    skedparameter_new_delegatedto("mailto:frank@example.com,mailto:grace@example.com"),
                                    skedparameter_new_role(SKED_ROLE_OPTPARTICIPANT), nullptr),
        skedproperty_vanew_attendee("mailto:heidi@example.com", skedparameter_new_cn(""),
                                    x_parameter("X-EVERYTHING", every_special.c_str()), nullptr),
        skedproperty_vanew_description(
            "Agenda:\n1. \"Quotes\", commas; semicolons\\backslashes\n\t2. tabs",
            skedparameter_new_altrep("http://example.com/agenda?a=1;b=2"), nullptr),
        skedproperty_vanew_comment("related parameters", skedparameter_new_reltype(SKED_RELTYPE_PARENT),
                                   skedparameter_new_related(SKED_RELATED_END), skedparameter_new_range(SKED_RANGE_THISANDFUTURE),
                                   skedparameter_new_fbtype(SKED_FBTYPE_BUSY), skedparameter_new_tzid("America/New_York"),
                                   skedparameter_new_fmttype("text/plain"), nullptr),
        skedproperty_new_comment(rep("\\;,\n", 500).c_str()),     // one long run of escapes
        skedproperty_new_location(""),                           // a zero-length text
        skedproperty_new_contact(rep("\xF0\x9F\x93\x85", 1 << 18).c_str()),  // 1 MB of 4-byte characters
        nullptr);
    skedproperty x = skedproperty_new_from_string("X-ROOM-DETAILS");
    skedproperty_set_value(x, skedvalue_new_text("{\"room\": \"4.01\", \"seats\": [1, 2]}"));
    skedcomponent_add_property(event, x);
    return skedcomponent_vanew(SKED_VCALENDAR_COMPONENT, skedproperty_new_version("2.0"),
                               skedproperty_new_prodid("-//Example//Planner//EN"),
                               skedproperty_new_method(SKED_METHOD_REQUEST), event, nullptr);
}

class Peers : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        if (!peer_installed(GetParam()))
            GTEST_SKIP() << "python3 module " << GetParam() << " is not installed in " << kPython;
    }
};

TEST_P(Peers, ReadAnInvitationWithEveryParameterFamily) {
    skedcomponent cal = invitation();
    ASSERT_NE(cal, nullptr);
    std::vector<Case> cases = {case_of("invitation", cal, "")};
    skedcomponent_free(cal);
    int status = 0;
    const std::string report = run_peer(GetParam(), cases, &status);
    EXPECT_EQ(status, 0) << report;
}

// Every corpus file our reader makes a tree of, rendered in the RFC 5545 layout: the peer
// reads the rendering wherever it reads the original, and finds the values of the tree.
TEST_P(Peers, ReadTheCorpusRenderings) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto &entry : fs::recursive_directory_iterator(SKED_CORPUS_DIR, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".ics") files.push_back(entry.path());
    if (files.empty()) GTEST_SKIP() << "no corpus at " << SKED_CORPUS_DIR;
    std::sort(files.begin(), files.end());
    // Files whose tree differs from what they say because of our reader, not our writer: the
    // rendering repeats what was read, and a peer that reads the original well reads it as
    // a different calendar. Each is named with its reason; they are left out here.
    const std::vector<std::pair<std::string, std::string>> misread = {};
    std::vector<Case> cases;
    for (const fs::path &file : files) {
        const std::string rel = fs::relative(file, SKED_CORPUS_DIR).string();
        if (std::any_of(misread.begin(), misread.end(), [&](const auto &m) { return m.first == rel; })) continue;
        const std::string original = read_file(file);
        skedcomponent root = skedparser_parse_string(original.c_str());
        if (root == nullptr) continue;
        cases.push_back(case_of(rel, root, original));
        skedcomponent_free(root);
    }
    int status = 0;
    const std::string report = run_peer(GetParam(), cases, &status);
    EXPECT_EQ(status, 0) << report;
}

// The CN values of an invitation's event, sorted (a peer may write properties in another order).
std::vector<std::string> cn_values(skedcomponent root) {
    std::vector<std::string> out;
    skedcomponent event = skedcomponent_get_first_component(root, SKED_VEVENT_COMPONENT);
    if (event == nullptr) return out;
    for (skedproperty p = skedcomponent_get_first_property(event, SKED_ANY_PROPERTY); p != nullptr;
         p = skedcomponent_get_next_property(event, SKED_ANY_PROPERTY)) {
        skedparameter cn = skedproperty_get_first_parameter(p, SKED_CN_PARAMETER);
        if (cn != nullptr) out.push_back(skedparameter_get_cn(cn));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// sked writes, the peer reads and writes back, sked reads: the names come back unchanged.
TEST_P(Peers, InvitationRoundTripsThroughThePeer) {
    const char *const names[] = {"Dr. Alice: Ops; Lead", "Carol, PhD", "Say \"hi\"", "line one\nline two ^_^"};
    skedcomponent event = skedcomponent_vanew(SKED_VEVENT_COMPONENT, skedproperty_new_uid("rt@example.com"),
                                              skedproperty_new_dtstamp(skedtimetype{2024, 1, 2, 3, 4, 5, 1, 0}),
                                              nullptr);
    skedcomponent_add_property(event, skedproperty_vanew_organizer("mailto:alice@example.com",
                                                                   skedparameter_new_cn(names[0]), nullptr));
    for (std::size_t i = 1; i < std::size(names); ++i)
        skedcomponent_add_property(event, skedproperty_vanew_attendee(("mailto:a" + std::to_string(i) + "@example.com").c_str(),
                                                                      skedparameter_new_cn(names[i]), nullptr));
    skedcomponent cal = skedcomponent_vanew(SKED_VCALENDAR_COMPONENT, skedproperty_new_version("2.0"),
                                            skedproperty_new_prodid("-//Example//Planner//EN"), event, nullptr);
    std::vector<std::string> want(std::begin(names), std::end(names));
    std::sort(want.begin(), want.end());
    ASSERT_EQ(cn_values(cal), want);

    const fs::path dir = fs::path(testing::TempDir()) / ("sked_rewrite_" + std::to_string(getpid()) + "_" + std::string(GetParam()));
    fs::create_directories(dir);
    write_file(dir / "ours.ics", skedcomponent_as_sked_string_with(cal, SKED_RENDER_RFC5545));
    skedcomponent_free(cal);
    const std::string cmd = std::string(kPython) + " '" + script() + "' " + GetParam() + " --rewrite '" +
                            (dir / "ours.ics").string() + "' '" + (dir / "theirs.ics").string() + "' 2>'" +
                            (dir / "err").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir / "err");
    const std::string theirs = read_file(dir / "theirs.ics");
    fs::remove_all(dir);

    skedcomponent back = skedparser_parse_string(theirs.c_str());
    ASSERT_NE(back, nullptr) << theirs;
    EXPECT_EQ(cn_values(back), want) << theirs;
    EXPECT_EQ(skedcomponent_count_errors(back), 0) << theirs;
    skedcomponent_free(back);
}

INSTANTIATE_TEST_SUITE_P(Python, Peers, testing::Values("icalendar", "vobject"));

}  // namespace
