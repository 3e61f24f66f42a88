// Parsing from a stream, a buffer with a length and a line source with a user pointer: the
// same trees as skedparser_parse_string; and the bad input of each: a length that cuts a
// line or a character, NUL bytes, a directory or a closed stream, a source that writes
// more than it was asked for, memory running out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sked.h"
#include "sked_test.h"
#include "skedinternal.h"

namespace {

namespace fs = std::filesystem;
using sked_test::render;

const std::string kRich =
    "\xEF\xBB\xBF"  // a byte order mark at the start
    "BEGIN:VCALENDAR\r\n"
    "METHOD:REQUEST\r\n"
    "BEGIN:VEVENT\r\n"
    "DTSTART;TZID=Europe/Berlin:20240105T120000\r\n"
    "SUMMARY:caf\xC3\xA9 au lait\r\n"
    "DESCRIPTION:a long description that goes on and on and on and on and on and on and on and\r\n"
    "  on over the fold\r\n"
    "ATTENDEE;ROLE=CHAIR;PARTSTAT=NEEDS-ACTION:mailto:a@example.com\r\n"
    "BOGUS PROP:nothing\r\n"
    "BEGIN:VALARM\r\n"
    "TRIGGER:-PT15M\r\n"
    "END:VALARM\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

std::string render_or_null(skedcomponent c) {
    if (c == nullptr) return "<null>";
    std::string out = render(c);
    skedcomponent_free(c);
    return out;
}

std::string via_string(const std::string &text) { return render_or_null(skedparser_parse_string(text.c_str())); }

// The text in a heap block of exactly its size, so that a read past the end shows under ASan.
std::string via_buffer(const std::string &text) {
    std::vector<char> exact(text.begin(), text.end());
    return render_or_null(skedparser_parse_buffer(exact.data(), exact.size()));
}

std::string temp_path(const char *name) {
    return (fs::temp_directory_path() / (std::string("sked_input_") + std::to_string(::getpid()) + "_" + name)).string();
}

std::string via_file(const std::string &text) {
    const std::string path = temp_path("text.ics");
    { std::ofstream(path, std::ios::binary) << text; }
    std::FILE *f = std::fopen(path.c_str(), "rb");
    std::string out = render_or_null(skedparser_parse_file(f));
    std::fclose(f);
    fs::remove(path);
    return out;
}

// A line source over a text: each piece is the rest of a physical line, or as much of it as
// fits; it counts the calls that reached it through its own pointer.
struct PieceSource {
    const std::string *text;
    std::size_t pos = 0;
    int calls = 0;

    static char *next(char *buf, std::size_t size, void *user) {
        auto *s = static_cast<PieceSource *>(user);
        ++s->calls;
        if (s->pos >= s->text->size()) return nullptr;
        std::size_t n = 0;
        while (n < size - 1 && s->pos < s->text->size()) {
            const char c = (*s->text)[s->pos++];
            buf[n++] = c;
            if (c == '\n') break;
        }
        buf[n] = '\0';
        return buf;
    }
};

std::string via_source(const std::string &text, PieceSource *out = nullptr) {
    PieceSource src;
    src.text = &text;
    std::string result = render_or_null(skedparser_parse_with(&PieceSource::next, &src));
    if (out != nullptr) *out = src;
    return result;
}

std::vector<std::string> corpus_texts() {
    std::vector<std::string> out{kRich, "", "no calendar here\n", "BEGIN:VCALENDAR\nEND:VCALENDAR"};
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(SKED_CORPUS_DIR, ec))
        if (e.is_regular_file() && e.path().extension() == ".ics") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path &p : files) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        if (s.str().find('\0') == std::string::npos) out.push_back(s.str());
    }
    return out;
}

// ---- The same tree from every entry point ---------------------------------------------------

TEST(Input, EveryEntryPointGivesTheTreeOfParseString) {
    const std::vector<std::string> texts = corpus_texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string want = via_string(texts[i]);
        EXPECT_EQ(via_buffer(texts[i]), want);
        EXPECT_EQ(via_file(texts[i]), want);
        EXPECT_EQ(via_source(texts[i]), want);
    }
}

// The rendering of a tree and the input line of each of its properties, in order.
void add_linenos(skedcomponent c, std::string &out) {
    for (skedproperty p = skedcomponent_get_first_property(c, SKED_ANY_PROPERTY); p != nullptr;
         p = skedcomponent_get_next_property(c, SKED_ANY_PROPERTY))
        out += std::to_string(skedproperty_get_lineno(p)) + " ";
    for (skedcomponent k = skedcomponent_get_first_component(c, SKED_ANY_COMPONENT); k != nullptr;
         k = skedcomponent_get_next_component(c, SKED_ANY_COMPONENT))
        add_linenos(k, out);
}

std::string lines_and_tree(skedcomponent c) {
    if (c == nullptr) return "<null>";
    std::string out;
    add_linenos(c, out);
    out += "\n" + render(c);
    skedcomponent_free(c);
    return out;
}

// Texts in memory are read line by line, not in the pieces of a line source: the trees and
// the line numbers must still be those of the piece protocol, for every mix of line ends,
// folds, stray CRs, byte order marks and lines around the piece size.
TEST(Input, MemoryTextsGiveTheLinesOfTheLineSource) {
    const std::string fragments[] = {
        "BEGIN:VCALENDAR", "BEGIN:VEVENT", "END:VEVENT", "SUMMARY:s", "X-A;P=\"q:;\":v",
        "DESCRIPTION:" + std::string(66, 'd'),  // 78 characters: with CR LF just past a piece
        "DESCRIPTION:" + std::string(67, 'e'), "DESCRIPTION:" + std::string(68, 'f'),
        "COMMENT:" + std::string(170, 'c'), "\n", "\r\n", "\r", " ", "\t", "  ", "\xEF\xBB\xBF", ":",
    };
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const std::size_t count = sizeof fragments / sizeof fragments[0];
    for (int round = 0; round < 400; ++round) {
        std::string text = round % 3 == 0 ? "\xEF\xBB\xBF" : "";
        const int parts = 5 + static_cast<int>(next() % 40);
        for (int i = 0; i < parts; ++i) {
            text += fragments[next() % count];
            if (next() % 2 == 0) text += next() % 3 == 0 ? "\n" : "\r\n";
        }
        SCOPED_TRACE(text);
        PieceSource src;
        src.text = &text;
        const std::string want = lines_and_tree(skedparser_parse_with(&PieceSource::next, &src));
        EXPECT_EQ(lines_and_tree(skedparser_parse_string(text.c_str())), want);
        std::vector<char> exact(text.begin(), text.end());
        EXPECT_EQ(lines_and_tree(skedparser_parse_buffer(exact.data(), exact.size())), want);
        if (round % 20 == 0) {
            EXPECT_EQ(via_file(text), render_or_null(skedparser_parse_string(text.c_str())));
        }
    }
}

TEST(Input, TheSourceGetsItsPointerOnEveryCall) {
    PieceSource seen;
    via_source(kRich, &seen);
    // Every piece came through the pointer: one call per piece and one for the end.
    EXPECT_EQ(seen.pos, kRich.size());
    EXPECT_GT(seen.calls, 15);
}

// A source that starts a parse of its own, through its pointer, while it is being read.
TEST(Input, ASourceMayParseAnotherText) {
    struct Nested {
        PieceSource outer;
        std::string inner_rendering;
        static char *next(char *buf, std::size_t size, void *user) {
            auto *n = static_cast<Nested *>(user);
            if (n->inner_rendering.empty()) n->inner_rendering = via_buffer(kRich);
            return PieceSource::next(buf, size, &n->outer);
        }
    } nested;
    nested.outer.text = &kRich;
    EXPECT_EQ(render_or_null(skedparser_parse_with(&Nested::next, &nested)), via_string(kRich));
    EXPECT_EQ(nested.inner_rendering, via_string(kRich));
}

// ---- Buffers --------------------------------------------------------------------------------

TEST(InputBuffer, ALengthThatCutsReadsTheTextUpToTheCut) {
    const std::size_t cuts[] = {
        kRich.find("BEGIN:VEVENT") + 3,    // inside the BEGIN line of the event
        kRich.find("caf") + 4,             // between the two bytes of the e with acute accent
        kRich.find("  on over"),           // before a continuation line
        kRich.find("END:VCALENDAR"),       // the last END missing
        kRich.size() - 2,                  // inside the last line end
        1,                                 // inside the byte order mark
    };
    for (std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(via_buffer(kRich.substr(0, cut)), via_string(kRich.substr(0, cut)));
    }
    // The cut character keeps its first byte, unconverted.
    const std::string half = kRich.substr(0, kRich.find("caf") + 4) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    skedcomponent cal = skedparser_parse_buffer(half.data(), half.size());
    ASSERT_NE(cal, nullptr);
    EXPECT_STREQ(skedcomponent_get_summary(skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT)),
                 "caf\xC3");
    skedcomponent_free(cal);
}

TEST(InputBuffer, EmptyAndNullBuffers) {
    EXPECT_EQ(skedparser_parse_buffer(nullptr, 0), nullptr);
    EXPECT_EQ(skedparser_parse_buffer("BEGIN:VCALENDAR\n", 0), nullptr);
}

// The error properties of the event (their texts), and the other properties' names.
struct Seen {
    std::vector<std::string> errors;
    std::vector<std::string> others;
};

Seen event_of(const std::string &text) {
    Seen seen;
    skedcomponent cal = skedparser_parse_buffer(text.data(), text.size());
    if (cal == nullptr) return seen;
    skedcomponent ev = skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT);
    if (ev == nullptr) ev = cal;
    for (skedproperty p = skedcomponent_get_first_property(ev, SKED_ANY_PROPERTY); p != nullptr;
         p = skedcomponent_get_next_property(ev, SKED_ANY_PROPERTY)) {
        if (skedproperty_isa(p) == SKED_XSKDERROR_PROPERTY)
            seen.errors.push_back(skedproperty_get_xskderror(p));
        else
            seen.others.push_back(skedenum_property_kind_to_string(skedproperty_isa(p)));
    }
    skedcomponent_free(cal);
    return seen;
}

TEST(InputBuffer, ANulByteMakesItsWholeLineAnError) {
    using namespace std::string_literals;
    const std::string head = "BEGIN:VCALENDAR\nBEGIN:VEVENT\n";
    const std::string tail = "LOCATION:Roof\nEND:VEVENT\nEND:VCALENDAR\n";
    const std::string long_line = "DESCRIPTION:" + std::string(150, 'x');
    struct Case {
        const char *what;
        std::string lines;
        std::string shown;  // the line as the error quotes it
    };
    const Case cases[] = {
        {"in a value", "SUMMARY:a\0b\n"s, "SUMMARY:a\xEF\xBF\xBD" "b"},
        {"at the start of a line", "\0SUMMARY:a\n"s, "\xEF\xBF\xBDSUMMARY:a"},
        {"last before the line end", "SUMMARY:a\0\r\n"s, "SUMMARY:a\xEF\xBF\xBD"},
        {"two in one line", "SUMMARY:\0\0\n"s, "SUMMARY:\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"in a continuation", "SUMMARY:a\n b\0c\n"s, "SUMMARY:ab\xEF\xBF\xBD" "c"},
        {"far into a long line", long_line + "\0y\n"s, long_line + "\xEF\xBF\xBDy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Seen seen = event_of(head + c.lines + tail);
        ASSERT_EQ(seen.errors.size(), 1u);
        EXPECT_NE(seen.errors[0].find("NUL"), std::string::npos) << seen.errors[0];
        EXPECT_NE(seen.errors[0].find(c.shown), std::string::npos) << seen.errors[0];
        // The lines around it are read as usual.
        EXPECT_EQ(seen.others, (std::vector<std::string>{"LOCATION"}));
    }
    // Outside any component a NUL line is ignored like any other text there.
    EXPECT_EQ(via_buffer("junk\0\n"s + head + tail), via_string(head + tail));
    // A NUL in a BEGIN line: that line is an error of the calendar, and what follows it
    // belongs to the calendar.
    const Seen begin = event_of("BEGIN:VCALENDAR\nBEGIN:VEV\0ENT\nSUMMARY:s\nEND:VEVENT\nEND:VCALENDAR\n"s);
    ASSERT_FALSE(begin.errors.empty());
    EXPECT_NE(begin.errors[0].find("BEGIN:VEV\xEF\xBF\xBD"), std::string::npos);
}

// ---- Streams --------------------------------------------------------------------------------

struct FileError {
    skedcomponent result;
    skederrorenum sked_error;
    int error;
};

FileError parse_stream(std::FILE *f) {
    skederror_clear_errno();
    errno = 0;
    FileError out;
    out.result = skedparser_parse_file(f);
    out.error = errno;
    out.sked_error = skederrno;
    return out;
}

TEST(InputFile, StreamsThatCannotBeReadGiveAFileError) {
    // A directory opens for reading, and each read of it fails.
    std::FILE *dir = std::fopen(fs::temp_directory_path().c_str(), "rb");
    ASSERT_NE(dir, nullptr);
    FileError e = parse_stream(dir);
    EXPECT_EQ(e.result, nullptr);
    EXPECT_EQ(e.sked_error, SKED_FILE_ERROR);
    EXPECT_EQ(e.error, EISDIR);
    std::fclose(dir);

    // A stream whose descriptor was closed, and one open only for writing.
    const std::string path = temp_path("closed.ics");
    { std::ofstream(path, std::ios::binary) << kRich; }
    std::FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ::close(::fileno(f));
    e = parse_stream(f);
    EXPECT_EQ(e.result, nullptr);
    EXPECT_EQ(e.sked_error, SKED_FILE_ERROR);
    EXPECT_EQ(e.error, EBADF);
    std::fclose(f);  // the descriptor is gone already; the stream itself is still to release
    std::FILE *w = std::fopen(path.c_str(), "ab");
    ASSERT_NE(w, nullptr);
    e = parse_stream(w);
    EXPECT_EQ(e.result, nullptr);
    EXPECT_EQ(e.sked_error, SKED_FILE_ERROR);
    EXPECT_EQ(e.error, EBADF);
    std::fclose(w);

    // The null stream of a failed fopen keeps fopen's errno.
    std::FILE *missing = std::fopen(temp_path("missing.ics").c_str(), "rb");
    ASSERT_EQ(missing, nullptr);
    const int fopen_error = errno;
    skederror_clear_errno();
    EXPECT_EQ(skedparser_parse_file(missing), nullptr);
    EXPECT_EQ(errno, fopen_error);
    EXPECT_EQ(skederrno, SKED_FILE_ERROR);
    fs::remove(path);
}

TEST(InputFile, ReadsFromTheCurrentPositionAndLeavesTheStreamOpen) {
    const std::string path = temp_path("offset.ics");
    const std::string junk = "BEGIN:VCALENDAR\nSUMMARY:skipped\nEND:VCALENDAR\n";
    { std::ofstream(path, std::ios::binary) << junk << kRich; }
    std::FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, static_cast<long>(junk.size()), SEEK_SET), 0);
    EXPECT_EQ(render_or_null(skedparser_parse_file(f)), via_string(kRich));
    EXPECT_NE(std::feof(f), 0);  // read to its end, still open
    std::fclose(f);
    // NUL bytes in a file are read as in a buffer.
    using namespace std::string_literals;
    const std::string with_nul = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:a\0b\nEND:VEVENT\nEND:VCALENDAR\n"s;
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << with_nul; }
    EXPECT_EQ(via_file(with_nul), via_buffer(with_nul));
    fs::remove(path);
}

// ---- Line sources that break the protocol -----------------------------------------------------

// Writes its whole line without a terminator into the buffer when it fits exactly, the way a
// source built on strncpy(buf, line, size) does: `size` characters, no NUL.
struct Unterminated {
    std::vector<std::string> lines;
    std::size_t next = 0;
    static char *source(char *buf, std::size_t size, void *user) {
        auto *u = static_cast<Unterminated *>(user);
        if (u->next == u->lines.size()) return nullptr;
        std::strncpy(buf, u->lines[u->next++].c_str(), size);
        return buf;
    }
};

// Nothing beyond the buffer is read; the piece counts as filling it, so its physical line
// runs on to the next LF the source delivers (here the LOCATION line's), and that logical
// line is one error property. Nothing of it is misread as a property.
TEST(InputSource, ASourceThatWritesMoreThanAskedSpoilsItsLine) {
    Unterminated u;
    u.lines = {"BEGIN:VCALENDAR\n", "BEGIN:VEVENT\n", "SUMMARY:" + std::string(120, 's') + "\n",
               "LOCATION:Roof\n", "UID:u\n", "END:VEVENT\n", "END:VCALENDAR\n"};
    skedcomponent cal = skedparser_parse_with(&Unterminated::source, &u);
    ASSERT_NE(cal, nullptr);
    skedcomponent ev = skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(skedcomponent_get_summary(ev), nullptr);
    EXPECT_EQ(skedcomponent_get_location(ev), nullptr);
    EXPECT_STREQ(skedcomponent_get_uid(ev), "u");
    ASSERT_EQ(skedcomponent_count_errors(ev), 1);
    const std::string error =
        skedproperty_get_xskderror(skedcomponent_get_property(ev, SKED_XSKDERROR_PROPERTY));
    EXPECT_NE(error.find("more than it was asked for"), std::string::npos) << error;
    EXPECT_NE(error.find("SUMMARY:" + std::string(71, 's') + "LOCATION:Roof"), std::string::npos) << error;
    skedcomponent_free(cal);
}

// ---- Memory running out ---------------------------------------------------------------------

TEST(InputAlloc, EveryFailurePointGivesTheTreeOrNothing) {
    using namespace std::string_literals;
    const std::string text = kRich + "BEGIN:VTODO\nSUMMARY:a\0b\nEND:VTODO\n"s;
    const std::string want = via_buffer(text);
    int failed = 0;
    for (long n = 1;; ++n) {
        skedmemory_free_ring();
        const long live = sked::alloc_live();
        sked::alloc_fail_at(n, false);
        skederror_clear_errno();
        skedcomponent c = skedparser_parse_buffer(text.data(), text.size());
        const long used = sked::alloc_count();
        sked::alloc_fail_at(0, false);
        if (c == nullptr) {
            ++failed;
            EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR) << n;
            EXPECT_EQ(errno, ENOMEM) << n;
        } else {
            EXPECT_EQ(render_or_null(c), want) << n;
        }
        skedmemory_free_ring();
        EXPECT_EQ(sked::alloc_live(), live) << "leak at failure point " << n;
        if (used < n) break;  // the failure point lies past the parse: it ran unfailed
        ASSERT_LT(n, 100000);
    }
    EXPECT_GT(failed, 10) << "the injected failures were never reached";
}

}  // namespace
