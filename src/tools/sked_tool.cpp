// sked: a command-line tool over the sked library for checking, re-rendering and
// summarising iCalendar files.
//
//   sked check FILE...   report every error property the parser records, by file and
//                        component path; exit 1 when any file has errors
//   sked fmt FILE        print the calendar as the library renders it
//   sked stats FILE      counts of components, properties and errors, bytes, parse time
//   sked recur RULE DTSTART [--count N] [--until T]
//                        print the instances of a recurrence rule, one per line
//   sked expand FILE --from T --to T [--tz ZONE]
//                        every instance in a window, in UTC, one a line
//
// Input is read through the C++ interface's line source, a fixed-size chunk at a time, so
// files of any size can be handled. Exit codes: 0 success, 1 errors found (or no component
// in the input), 2 bad arguments, unreadable input, a write failure or memory running out
// (reported as "out of memory"; whatever was printed before that is incomplete).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sked.hpp"

#ifndef SKED_TOOL_VERSION
// Stands in when the build does not define the macro; `sked --version` prints this text after the
// program name.
#define SKED_TOOL_VERSION "unknown"
#endif

namespace {

constexpr int exit_ok = 0;
constexpr int exit_found = 1;
constexpr int exit_trouble = 2;

// Goes to standard output with status 0 when help is asked for, and to standard error with status
// 2 when no command is given (see `run`).
const char main_usage[] =
    "Usage: sked COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Check, re-render and summarise iCalendar (RFC 2445) files.\n"
    "\n"
    "Commands:\n"
    "  check FILE...   report the errors the parser records in each file\n"
    "  fmt FILE        print the calendar as the library renders it\n"
    "  stats FILE      count components, properties and errors; bytes and parse time\n"
    "  recur RULE DTSTART  print the instances of a recurrence rule\n"
    "  expand FILE --from T --to T [--tz ZONE]\n"
    "                  list every instance in a window, in UTC\n"
    "\n"
    "FILE may be '-' for standard input. 'sked COMMAND --help' describes a command.\n"
    "Options: -h, --help (this text), --version.\n"
    "Exit status: 0 success, 1 errors found, 2 bad arguments or unreadable input.\n";

// The line forms described here are assembled in `FileCheck::run`, `collect` and `warn`, so a
// change to the text or to those methods has to be made in both places.
const char check_usage[] =
    "Usage: sked check [--] FILE...\n"
    "\n"
    "Parses each FILE ('-' for standard input) and prints every error the parser\n"
    "records, one line each, in the form editors and compilers use:\n"
    "  FILE:LINE: COMPONENT: message\n"
    "where LINE is the input line on which the content line starts and COMPONENT the\n"
    "path of the component that holds the error, such as VCALENDAR/VEVENT[3] (the\n"
    "third VEVENT of the calendar). Invalid UTF-8 is read byte for byte; the line of\n"
    "the first invalid sequence in each property is reported as a warning:\n"
    "  FILE:LINE: COMPONENT: warning: invalid UTF-8 in NAME\n"
    "A file that holds no complete component is reported too. A summary line follows.\n"
    "\n"
    "Exit status: 0 when no file has errors or warnings, 1 when any has, 2 when a file\n"
    "cannot be read (the other files are still checked).\n";

const char fmt_usage[] =
    "Usage: sked fmt [--strip-errors] [--classic] [--] FILE\n"
    "\n"
    "Parses FILE ('-' for standard input) and prints the calendar as the library\n"
    "renders it, in the RFC 5545 layout that calendar clients write: one line per\n"
    "property, CR LF line ends, lines folded at 75 octets. Whatever the parser could not\n"
    "read appears as X-SKD-ERROR properties.\n"
    "\n"
    "Options:\n"
    "  --strip-errors   leave the X-SKD-ERROR properties out\n"
    "  --classic        the library's classic layout (name, parameter and value lines,\n"
    "                   LF line ends)\n"
    "\n"
    "Exit status: 0 printed, 1 no complete component in the input, 2 unreadable input.\n";

const char stats_usage[] =
    "Usage: sked stats [--] FILE\n"
    "\n"
    "Parses FILE ('-' for standard input) and prints the number of input bytes, the\n"
    "time spent reading and parsing, the components by kind, the properties by name\n"
    "and the error properties by error type.\n"
    "\n"
    "Exit status: 0 success, 2 unreadable input.\n";

bool is_help(std::string_view a) { return a == "-h" || a == "--help"; }

// One command's arguments: the options it knows, then operands. "-" is an operand
// (standard input); "--" ends the options.
struct Args {
    std::vector<std::string> files;
    bool help = false;
    // Set just for commands that call `parse_args` with `allow_strip`, which is fmt; elsewhere
    // both spellings end as unknown options.
    bool strip_errors = false;
    bool classic = false;
};

// Sorts the arguments after the command name into flags and operands, in one pass from index 0. A
// help flag is only recorded, so the rest is still checked: `--help --bogus` fails on the second
// word and the caller returns status 2 before it looks at `help`. The number of operands is left
// to the callers, since check takes many and fmt and stats take one.
bool parse_args(const char *cmd, int argc, char **argv, bool allow_strip, Args &out) {
    bool options = true;
    for (int i = 0; i < argc; ++i) {
        std::string_view a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && is_help(a)) {
            out.help = true;
        } else if (options && allow_strip && a == "--strip-errors") {
            out.strip_errors = true;
        } else if (options && allow_strip && a == "--classic") {
            // The size test lets a lone "-" through as an operand, and an empty argument too.
            // After "--" `options` is false, so a file named "-x" reaches the last branch.
            out.classic = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "sked %s: unknown option '%s'\nTry 'sked %s --help'.\n", cmd, argv[i], cmd);
            return false;
        } else {
            out.files.emplace_back(a);
        }
    }
    return true;
}

// Parses one operand. On failure prints a message naming the file and returns false.
struct Input {
    std::string label;  // how messages name the input
    sked::Component root;
    sked::ParseStatus status;
    double seconds = 0;
};

// Lets the library read the source itself, so the tool holds no copy of the input; fmt, stats and
// expand use it. An input that can be read but has no component still returns true with an empty
// `root`, which each caller must test for.
bool read_input(const char *cmd, const std::string &file, Input &in) {
    const bool use_stdin = file == "-";
    in.label = use_stdin ? "<stdin>" : file;
    // The clock covers reading as well as parsing, because the parse call pulls its input as it
    // goes. A steady clock is used so that a change of the system time cannot distort the
    // difference.
    auto start = std::chrono::steady_clock::now();
    in.root = use_stdin ? sked::parse(stdin, &in.status) : sked::parse_file(file, &in.status);
    in.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Memory failure is turned into the exception that `main` handles, so it must be tested before
    // the general branch, which would report it as an unreadable file and let the command go on.
    if (in.status.error == std::errc::not_enough_memory) throw std::bad_alloc();
    if (in.status.error) {
        std::fprintf(stderr, "sked %s: cannot read '%s': %s\n", cmd, in.label.c_str(),
                     in.status.error.message().c_str());
        return false;
    }
    return true;
}

// As read_input, keeping the bytes of the input in `text` as well (sked check looks at
// them for invalid UTF-8).
bool read_input_text(const char *cmd, const std::string &file, Input &in, std::string &text) {
    const bool use_stdin = file == "-";
    in.label = use_stdin ? "<stdin>" : file;
    // The caller passes the same string for each file, so the old bytes must go first; the string
    // may keep its capacity for the next file.
    text.clear();
    // Binary mode keeps CR LF pairs as they are in the file, where text mode may translate them on
    // some platforms.
    std::FILE *f = use_stdin ? stdin : std::fopen(file.c_str(), "rb");
    // `errno` is copied at once, before a later library call can change it. From here on `error`
    // being zero means that the whole input was read.
    int error = f == nullptr ? errno : 0;
    if (f != nullptr) {
        char buf[1 << 16];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        // `fread` returns 0 both at end of file and on failure, so the stream's error flag
        // decides. EIO is the fallback that keeps a failure from looking like success when `errno`
        // is zero. This is done before `fclose`, which may change `errno` and ends the stream.
        if (std::ferror(f)) error = errno != 0 ? errno : EIO;
        // Standard input was not opened here, so it is left open.
        if (!use_stdin) std::fclose(f);
    }
    if (error == ENOMEM) throw std::bad_alloc();
    if (error != 0) {
        std::fprintf(stderr, "sked %s: cannot read '%s': %s\n", cmd, in.label.c_str(), std::strerror(error));
        return false;
    }
    auto start = std::chrono::steady_clock::now();
    // `text` holds the same bytes that were parsed, so line numbers from `invalid_utf8_lines` can
    // be matched with the parser's property lines.
    in.root = sked::parse(std::string_view(text), &in.status);
    in.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (in.status.error == std::errc::not_enough_memory) throw std::bad_alloc();
    return true;
}

// The input lines (1-based) on which an invalid UTF-8 sequence starts, in order, each once.
// Lines are read as the parser reads them: a fold (a line end and then a space or a tab)
// does not break a sequence, so a character split by a fold is no error.
std::vector<long> invalid_utf8_lines(std::string_view text) {
    // A small state machine: `need` counts the continuation bytes still due, and `lo` and `hi`
    // bound the next one. The result is in ascending order, which `FileCheck::warn` relies on. For
    // example E2 82, CR LF, space, AC gives no entry: `need` goes 2, 1, is left alone by the fold,
    // then reaches 0.
    std::vector<long> lines;
    // `seq_line` remembers where the current sequence began, since folds may carry it onto later
    // lines and the report names the starting line.
    long line = 1, seq_line = 1;
    int need = 0;                            // continuation bytes still expected
    unsigned char lo = 0x80, hi = 0xBF;      // the range of the next continuation byte
    auto invalid = [&](long at) {
        // Comparing with the last entry is enough to drop duplicates, because the lines passed in
        // never decrease.
        if (lines.empty() || lines.back() != at) lines.push_back(at);
        need = 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            std::size_t j = i;
            // After this `j` is the last byte of the line end: the LF of a CR LF pair, or `i`
            // itself for a bare LF. A pair therefore counts as one line.
            if (c == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
            if (c == '\r' && j == i) continue;  // a lone CR is no line end
            ++line;
            if (j + 1 < text.size() && (text[j + 1] == ' ' || text[j + 1] == '\t')) {
                // `i` now stands on the space or tab and the loop's own increment steps past it,
                // so the fold character is not taken for a continuation byte. `need`, `lo` and
                // `hi` keep their values.
                i = j + 1;  // a fold: the sequence goes on after it
                continue;
            }
            // A line end without a fold closes the content line, so a sequence still waiting for
            // bytes is cut short here.
            if (need > 0) invalid(seq_line);
            i = j;
            continue;
        }
        if (need > 0) {
            if (c >= lo && c <= hi) {
                --need;
                // The narrowed ranges apply to the second byte of a sequence alone; later ones may
                // be anything from 80 to BF.
                lo = 0x80;
                hi = 0xBF;
                continue;
            }
            // The byte that broke the sequence may start a valid character itself, so it falls
            // through to the checks below. With E0 80, the 80 is below `lo` (A0) and is reported;
            // read afresh it is a stray continuation byte and is invalid again, on the same line,
            // so one entry results.
            invalid(seq_line);  // and read this byte afresh
        }
        if (c < 0x80) continue;
        seq_line = line;
        lo = 0x80;
        hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) lo = 0xA0;  // no overlong form
            if (c == 0xED) hi = 0x9F;  // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
        } else {
            // Reached by bytes that cannot start a sequence: stray continuation bytes 80 to BF, C0
            // and C1, which could only begin overlong forms, and F5 to FF.
            invalid(line);
        }
    }
    // The text may end in the middle of a character with no line end after it.
    if (need > 0) invalid(seq_line);
    return lines;
}

// Commands call this last and let its result decide the exit status, because they ignore the
// results of their own `printf` and `fwrite` calls. Output is buffered, so a full disk may show
// only at the flush; `ferror` also catches a write that failed earlier, as the flag stays set.
bool flush_stdout(const char *cmd) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "sked %s: error writing to standard output: %s\n", cmd, std::strerror(errno));
        return false;
    }
    return true;
}

// Appends `text` to `out` on one line: control characters are written as escapes, so a
// quoted newline or carriage return does not break the line.
void append_one_line(std::string &out, std::string_view text) {
    for (char ch : text) {
        // Plain `char` may be signed, and then bytes from 80 up would be negative and pass the `<
        // 0x20` test below. As unsigned values they are copied unchanged, so UTF-8 text stays
        // readable.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            // The escape is four characters, such as \x1b for byte 1B, plus the terminating NUL,
            // so eight bytes are enough.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
}

// Walks a tree in document order (each component before its children) without recursion,
// keeping the path from the root: a stack of components with, for each, its position among
// the earlier siblings of the same name. The walk uses the components' own child cursors,
// so `visit` must not walk the children of the components on the path (walking their
// properties is fine).
class TreeWalk {
public:
    struct Frame {
        skedcomponent comp;
        std::string_view name;
        std::size_t index;         // 1-based among siblings of the same name; 0 for the root
        std::size_t counts_begin;  // this frame's entries in `counts_`
        // False until the first child has been asked for; it selects between `first_component` and
        // `next_component`.
        bool started;
    };

    // Each turn takes one step at the top frame: go down into its next child, or pop it when there
    // is none left. The explicit stack lets nesting depth use heap memory instead of the call
    // stack. `visit` runs after the component's own frame is pushed, so `path()` called from it
    // includes that component.
    template <class Visit>
    void run(sked::ComponentRef root, Visit &&visit) {
        stack_.clear();
        counts_.clear();
        // The root has no siblings to be told apart from, so its index is 0 and `path` prints its
        // name without brackets.
        stack_.push_back({root.get(), name_of(root), 0, 0, false});
        visit(*this, root);
        while (!stack_.empty()) {
            Frame &top = stack_.back();
            sked::ComponentRef parent(top.comp);
            sked::ComponentRef child = top.started ? parent.next_component() : parent.first_component();
            // Must be set before the push below: `push_back` may move the frames, after which
            // `top` no longer refers to a live element.
            top.started = true;
            if (!child) {
                // Drops the counters of this frame's children. The parent's counters lie before
                // `counts_begin`, so they become the end of the vector again and counting goes on
                // where it stopped.
                counts_.resize(top.counts_begin);
                stack_.pop_back();
                continue;
            }
            std::string_view name = name_of(child);
            std::size_t index = 0;
            // Entries from `counts_begin` to the end belong to the children of `top` alone, since
            // deeper frames removed theirs when popped. For children VEVENT, VTODO, VEVENT the
            // indexes are 1, 1 and 2. The search is linear in the number of distinct names, not of
            // children.
            for (std::size_t i = top.counts_begin; i < counts_.size(); ++i) {
                if (counts_[i].first == name) {
                    index = ++counts_[i].second;
                    break;
                }
            }
            if (index == 0) {
                counts_.emplace_back(name, 1);
                index = 1;
            }
            // `counts_.size()` is taken after the child's own name has been counted, so the
            // child's range starts empty, just behind its parent's entries.
            stack_.push_back({child.get(), name, index, counts_.size(), false});
            visit(*this, child);
        }
    }

    // "VCALENDAR/VEVENT[3]/VALARM[1]"; the middle of a very deep path is elided.
    std::string path() const {
        // Up to nine levels are printed in full, as eliding a single one would gain nothing. With
        // ten, the first four and the last four are kept and the middle reads "...(2 levels)...".
        constexpr std::size_t head = 4, tail = 4;
        std::string out;
        auto add = [&](const Frame &f) {
            if (!out.empty()) out += '/';
            out.append(f.name.data(), f.name.size());
            if (f.index) {
                out += '[';
                out += std::to_string(f.index);
                out += ']';
            }
        };
        if (stack_.size() <= head + tail + 1) {
            for (const Frame &f : stack_) add(f);
        } else {
            for (std::size_t i = 0; i < head; ++i) add(stack_[i]);
            out += "/...(" + std::to_string(stack_.size() - head - tail) + " levels)...";
            for (std::size_t i = stack_.size() - tail; i < stack_.size(); ++i) add(stack_[i]);
        }
        return out;
    }

private:
    // The view points into the component's name, so the tree must stay alive and its names
    // unchanged while the walk holds frames and counters. A missing name becomes "?", which keeps
    // path segments from being empty.
    static std::string_view name_of(sked::ComponentRef c) {
        std::string_view n = c.name();
        return n.empty() ? std::string_view("?") : n;
    }

    // The path from the root to the current component, root first.
    std::vector<Frame> stack_;
    // Sibling counters of all open frames in one vector, used as a stack: each frame owns the
    // stretch from its `counts_begin` up to that of the next frame.
    std::vector<std::pair<std::string_view, std::size_t>> counts_;
};

// ---- check -------------------------------------------------------------------------------

// The messages of one checked file, in input-line order: its error properties and a warning
// for the first invalid UTF-8 sequence in each property.
class FileCheck {
public:
    // Checks `in` (read from `text`) and prints its messages; the counts are kept.
    void run(const Input &in, std::string_view text) {
        // One object serves every file of a check run, so counts and lists are reset here; the
        // strings and vectors can keep their memory between files.
        errors = warnings = 0;
        messages_.clear();
        properties_.clear();
        const std::vector<long> bad_utf8 = invalid_utf8_lines(text);
        if (!in.root) {
            // Empty input, no BEGIN line, or text that is no calendar at all.
            std::printf("%s: -: no complete component found in the input\n", in.label.c_str());
            errors = 1;
        } else {
            // Paths and names of all properties are collected only when there is a bad line to
            // assign, which spares clean files a string or two per property.
            collect(in.root, !bad_utf8.empty());
        }
        // Runs without a root as well: `properties_` is then empty, and the warning is given for
        // "the input" with "-" as its path.
        warn(bad_utf8);
        // Must be stable: errors were added before warnings, so on the same line the errors come
        // first, each kind in the order found.
        std::stable_sort(messages_.begin(), messages_.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[at, message] : messages_) {
            line_.assign(in.label);
            line_ += ':';
            line_ += std::to_string(at);
            line_ += ": ";
            line_ += message;
            line_ += '\n';
            std::fwrite(line_.data(), 1, line_.size(), stdout);
        }
    }

    std::size_t errors = 0, warnings = 0;

private:
    struct Where {
        long lineno;
        std::string path, name;
    };

    // The error properties, and where every property starts when `places` is set.
    void collect(const sked::Component &root, bool places) {
        walk_.run(root, [&](const TreeWalk &w, sked::ComponentRef comp) {
            for (sked::PropertyRef p = comp.first_property(SKED_ANY_PROPERTY); p;
                 p = comp.next_property(SKED_ANY_PROPERTY)) {
                const int lineno = skedproperty_get_lineno(p.get());
                if (places) properties_.push_back({lineno, w.path(), std::string(p.name())});
                // Past this point only the parser's error records count. Ordinary properties were
                // needed for their places alone.
                if (skedproperty_isa(p.get()) != SKED_XSKDERROR_PROPERTY) continue;
                line_.assign(w.path());
                line_ += ": ";
                // The text may contain line breaks from the input, and each message has to stay on
                // one line for editors to pick it up.
                append_one_line(line_, p.text());
                messages_.emplace_back(lineno, line_);
                ++errors;
            }
        });
    }

    // Each invalid sequence belongs to the property whose content line starts last at or
    // before its line; only the first one of each property is reported.
    void warn(const std::vector<long> &bad_utf8) {
        // `upper_bound` needs ascending line numbers, and the walk gives document order by
        // component, where a property written after a nested component is collected before that
        // component's own.
        std::stable_sort(properties_.begin(), properties_.end(),
                         [](const Where &a, const Where &b) { return a.lineno < b.lineno; });
        // Two values no real index can take: SIZE_MAX means nothing reported yet, SIZE_MAX - 1
        // means a bad line before the first property. They differ so that the first such line is
        // still reported.
        std::size_t reported = SIZE_MAX;
        for (long at : bad_utf8) {
            auto after = std::upper_bound(properties_.begin(), properties_.end(), at,
                                          [](long l, const Where &w) { return l < w.lineno; });
            const std::size_t owner = after == properties_.begin()
                                          ? SIZE_MAX - 1
                                          : static_cast<std::size_t>(after - properties_.begin()) - 1;
            // Both lists ascend, so owners never go backwards, and comparing with the last one
            // reported is enough to warn once per property.
            if (owner == reported) continue;
            reported = owner;
            const bool known = owner < properties_.size();
            line_.assign(known ? properties_[owner].path : "-");
            line_ += ": warning: invalid UTF-8 in ";
            line_ += known ? properties_[owner].name : "the input";
            messages_.emplace_back(at, line_);
            ++warnings;
        }
    }

    TreeWalk walk_;
    std::string line_;
    std::vector<Where> properties_;
    std::vector<std::pair<long, std::string>> messages_;  // by input line, then as found
};

// Goes on after a file that cannot be read, so that one bad name does not hide the results for the
// others, and settles the exit status at the end from the totals.
int cmd_check(int argc, char **argv) {
    Args args;
    if (!parse_args("check", argc, argv, false, args)) return exit_trouble;
    if (args.help) {
        std::fputs(check_usage, stdout);
        return exit_ok;
    }
    if (args.files.empty()) {
        std::fprintf(stderr, "sked check: no FILE given\nTry 'sked check --help'.\n");
        return exit_trouble;
    }

    std::size_t total_errors = 0, total_warnings = 0, files_with_errors = 0, unreadable = 0;
    std::string text;
    FileCheck check;
    for (const std::string &file : args.files) {
        // Declared inside the loop, so each parsed tree is released before the next file is read.
        Input in;
        if (!read_input_text("check", file, in, text)) {
            ++unreadable;
            continue;
        }
        check.run(in, text);
        total_errors += check.errors;
        total_warnings += check.warnings;
        if (check.errors + check.warnings) ++files_with_errors;
    }

    // The total includes unreadable files: with one bad file, one clean and one missing the
    // summary says "in 1 of 3 files; 1 file could not be read".
    const std::size_t nfiles = args.files.size();
    std::printf("%zu error%s", total_errors, total_errors == 1 ? "" : "s");
    if (total_warnings)
        std::printf(" and %zu warning%s", total_warnings, total_warnings == 1 ? "" : "s");
    std::printf(" in %zu of %zu file%s", files_with_errors, nfiles, nfiles == 1 ? "" : "s");
    if (unreadable) std::printf("; %zu file%s could not be read", unreadable, unreadable == 1 ? "" : "s");
    std::printf("\n");
    if (!flush_stdout("check")) return exit_trouble;
    // An unreadable file outranks errors found: the status is 2 even when other files had errors.
    if (unreadable) return exit_trouble;
    return total_errors || total_warnings ? exit_found : exit_ok;
}

// ---- fmt ---------------------------------------------------------------------------------

bool one_file(const char *cmd, const Args &args) {
    if (args.files.size() == 1) return true;
    if (args.files.empty())
        std::fprintf(stderr, "sked %s: no FILE given\n", cmd);
    else
        std::fprintf(stderr, "sked %s: expected one FILE, got %zu\n", cmd, args.files.size());
    std::fprintf(stderr, "Try 'sked %s --help'.\n", cmd);
    return false;
}

int cmd_fmt(int argc, char **argv) {
    Args args;
    if (!parse_args("fmt", argc, argv, true, args)) return exit_trouble;
    if (args.help) {
        std::fputs(fmt_usage, stdout);
        return exit_ok;
    }
    if (!one_file("fmt", args)) return exit_trouble;
    Input in;
    if (!read_input("fmt", args.files[0], in)) return exit_trouble;
    if (!in.root) {
        std::fprintf(stderr, "sked fmt: %s: no complete component found in the input\n", in.label.c_str());
        return exit_found;
    }
    // Changes the parsed tree in place, so it has to come before rendering.
    if (args.strip_errors) in.root.strip_errors();
    // Written straight from the library's buffer: a large calendar is not copied again.
    const unsigned layout = args.classic ? SKED_RENDER_CLASSIC : SKED_RENDER_RFC5545;
    const char *text = in.root.name().empty() ? nullptr : skedcomponent_as_sked_string_with(in.root.get(), layout);
    // A named component renders unless memory runs out.
    if (!text) throw std::bad_alloc();
    std::fwrite(text, 1, std::strlen(text), stdout);
    return flush_stdout("fmt") ? exit_ok : exit_trouble;
}

// ---- stats -------------------------------------------------------------------------------

using Counts = std::unordered_map<std::string_view, std::size_t>;

// The map's iteration order is unspecified, so rows are sorted by count, largest first, and equal
// counts by name; the same input then gives the same table. The figure after the title is the sum
// of the counts, not the number of rows.
void print_table(const char *title, const Counts &counts) {
    std::vector<std::pair<std::string_view, std::size_t>> rows(counts.begin(), counts.end());
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::size_t total = 0, width = 0;
    for (const auto &r : rows) {
        total += r.second;
        width = std::max(width, r.first.size());
    }
    std::printf("%s: %zu\n", title, total);
    // The names are views that need not end in NUL, so the precision limits how much `printf`
    // reads, while the width pads the column.
    for (const auto &r : rows)
        std::printf("  %-*.*s  %zu\n", static_cast<int>(width), static_cast<int>(r.first.size()),
                    r.first.data(), r.second);
}

int cmd_stats(int argc, char **argv) {
    Args args;
    if (!parse_args("stats", argc, argv, false, args)) return exit_trouble;
    if (args.help) {
        std::fputs(stats_usage, stdout);
        return exit_ok;
    }
    if (!one_file("stats", args)) return exit_trouble;
    Input in;
    if (!read_input("stats", args.files[0], in)) return exit_trouble;

    // These maps hold views, not strings. Component and property names come from the tree in `in`,
    // which must therefore outlive the tables.
    Counts components, properties, errors;
    std::unordered_map<std::string, std::size_t> error_type_counts;  // owns the `errors` keys
    if (in.root) {
        TreeWalk walk;
        walk.run(in.root, [&](const TreeWalk &, sked::ComponentRef comp) {
            std::string_view cname = comp.name();
            // The same "?" as in `TreeWalk`, so nameless components are counted together.
            ++components[cname.empty() ? std::string_view("?") : cname];
            for (sked::PropertyRef p = comp.first_property(); p; p = comp.next_property()) {
                if (p.is_error()) {
                    // "X-SKD-ERRORTYPE=VALUE_PARSE_ERROR": count by the part after '='.
                    const sked::ParameterRef type = p.parameter(SKED_XSKDERRORTYPE_PARAMETER);
                    std::string t = type.to_string();
                    if (type && t.empty()) throw std::bad_alloc();  // a parameter renders unless memory runs out
                    std::size_t eq = t.find('=');
                    // Both a missing type parameter and a text without "=" are counted under "(no
                    // type)". The substring is a temporary, which is why this map owns its keys.
                    ++error_type_counts[eq == std::string::npos ? std::string("(no type)") : t.substr(eq + 1)];
                } else {
                    std::string_view pname = p.name();
                    ++properties[pname.empty() ? std::string_view("?") : pname];
                }
            }
        });
    }
    // Done after the walk, when no more keys are added. The views in `errors` point at the strings
    // inside `error_type_counts`, which is not changed again.
    for (const auto &e : error_type_counts) errors[e.first] = e.second;

    std::printf("file: %s\n", in.label.c_str());
    std::printf("bytes: %llu\n", static_cast<unsigned long long>(in.status.bytes));
    std::printf("parse time: %.3f ms\n", in.seconds * 1000.0);
    // Not a failure for stats: the tables follow with zero totals and the status stays 0, unlike
    // in fmt and expand.
    if (!in.root) std::printf("no complete component found in the input\n");
    print_table("components", components);
    print_table("properties", properties);
    print_table("error properties", errors);
    return flush_stdout("stats") ? exit_ok : exit_trouble;
}

// The default of 100 is stated here and applied in `cmd_recur`; the two must agree.
const char recur_usage[] =
    "Usage: sked recur RULE DTSTART [--count N] [--until T]\n"
    "\n"
    "Prints the instances of the recurrence rule RULE (the text of an RRULE value,\n"
    "such as 'FREQ=MONTHLY;BYDAY=-1FR') from DTSTART (19970902T090000, with a\n"
    "trailing Z for UTC, or a date 19970902), one per line in the same form. DTSTART\n"
    "is always the first instance. Times are wall-clock values; no zone is applied.\n"
    "\n"
    "Options:\n"
    "  --count N   print at most N instances (default 100 when the rule has neither\n"
    "              COUNT nor UNTIL and --until is not given)\n"
    "  --until T   print no instance after T\n"
    "\n"
    "Exit status: 0 printed, 2 bad arguments or a rule or start that cannot be read.\n";

// A DATE or DATE-TIME from its iCalendar text.
bool read_time(const char *text, sked::Time &out) {
    // The value type accepts either form, so the parsed kind has to be asked for below and read
    // with the matching getter. The value is owned here and is freed on the way out for every
    // kind, including one that is refused.
    skedvalue v = skedvalue_new_from_string(SKED_DATETIMEDATE_VALUE, text);
    if (!v) return false;
    bool ok = true;
    switch (skedvalue_isa(v)) {
    case SKED_DATE_VALUE: out = skedvalue_get_date(v); break;
    case SKED_DATETIME_VALUE: out = skedvalue_get_datetime(v); break;
    case SKED_DATETIMEDATE_VALUE: out = skedvalue_get_datetimedate(v); break;
    default: ok = false;
    }
    skedvalue_free(v);
    return ok;
}

void print_time(const sked::Time &t) {
    if (t.is_date)
        std::printf("%04d%02d%02d\n", t.year, t.month, t.day);
    else
        std::printf("%04d%02d%02dT%02d%02d%02d%s\n", t.year, t.month, t.day, t.hour, t.minute, t.second,
                    t.is_utc ? "Z" : "");
}

// Has its own argument loop because two of its options take values. Everything is checked before
// the first instance is printed, so a bad argument produces no partial list.
int cmd_recur(int argc, char **argv) {
    std::vector<const char *> operands;
    // -1 means that no count was given; negative numbers from the user are refused, so the two
    // cannot be confused. `--count 0` is valid and prints nothing.
    long long count = -1;
    const char *until_text = nullptr;
    for (int i = 0; i < argc; ++i) {
        std::string_view a = argv[i];
        if (is_help(a)) {
            std::fputs(recur_usage, stdout);
            return exit_ok;
        }
        if ((a == "--count" || a == "--until") && i + 1 < argc) {
            if (a == "--count") {
                char *end = nullptr;
                // `strtoll` reports overflow only through `errno` and does not clear it, so it
                // must be zero beforehand. The tests below also refuse an empty argument (`end`
                // has not moved) and trailing text such as "10x".
                errno = 0;
                count = std::strtoll(argv[++i], &end, 10);
                if (errno || !end || *end || end == argv[i] || count < 0) {
                    std::fprintf(stderr, "sked recur: --count needs a number, not '%s'\n", argv[i]);
                    return exit_trouble;
                }
            } else {
                until_text = argv[++i];
            }
        } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
            std::fprintf(stderr, "sked recur: unknown option '%s'\nTry 'sked recur --help'.\n", argv[i]);
            return exit_trouble;
        } else {
            operands.push_back(argv[i]);
        }
    }
    if (operands.size() != 2) {
        std::fputs(recur_usage, stderr);
        return exit_trouble;
    }
    sked::Time start{}, until{};
    if (!read_time(operands[1], start)) {
        std::fprintf(stderr, "sked recur: cannot read the start '%s'\n", operands[1]);
        return exit_trouble;
    }
    if (until_text && !read_time(until_text, until)) {
        std::fprintf(stderr, "sked recur: cannot read the time '%s'\n", until_text);
        return exit_trouble;
    }
    skedvalue rule_value = skedvalue_new_from_string(SKED_RECUR_VALUE, operands[0]);
    skedrecurrencetype rule;
    // `rec` below is built even when the rule text could not be read, so `rule` must hold defined
    // contents in that case too.
    skedrecurrencetype_clear(&rule);
    if (rule_value) {
        rule = skedvalue_get_recur(rule_value);
        skedvalue_free(rule_value);
    }
    sked::Recurrence rec(rule, start);
    if (!rule_value || !rec.valid()) {
        std::fprintf(stderr, "sked recur: cannot use the rule '%s'\n", operands[0]);
        return exit_trouble;
    }
    // Keeps an endless rule such as FREQ=DAILY from printing without end. The default applies only
    // when nothing else limits the output; a `count` or `until.year` of zero is read as the rule
    // having no such part.
    if (count < 0 && !until_text && rule.count == 0 && rule.until.year == 0) count = 100;
    long long printed = 0;
    for (auto it = rec.begin(); it != rec.end(); ++it) {
        if (count >= 0 && printed >= count) break;
        // An instance equal to T is still printed, as only those after it stop the loop. Stopping
        // at the first one relies on the instances coming in ascending order.
        if (until_text && sked::time_before(until, *it)) break;
        print_time(*it);
        ++printed;
    }
    return flush_stdout("recur") ? exit_ok : exit_trouble;
}

// ---- expand ---------------------------------------------------------------------------

const char expand_usage[] =
    "Usage: sked expand FILE --from T --to T [--tz ZONE]\n"
    "\n"
    "Parses FILE ('-' for standard input) and prints every instance of its events,\n"
    "to-dos and journal entries that overlaps [--from, --to), in start order, one a line:\n"
    "  START END UID SUMMARY\n"
    "START and END are UTC (ending in Z); a floating or all-day instance is printed as\n"
    "written (no Z) unless --tz gives the zone to read it in. T is YYYYMMDD or\n"
    "YYYYMMDDTHHMMSS, in UTC with a trailing Z or without, or in ZONE when --tz is given\n"
    "and there is no Z. ZONE is an IANA or Windows zone name.\n"
    "\n"
    "Exit status: 0 printed (a line on standard error counts the components whose times\n"
    "could not be resolved, such as an unknown TZID), 1 no complete component in the\n"
    "input, 2 bad arguments or unreadable input.\n";

// "YYYYMMDD" or "YYYYMMDDTHHMMSS" with an optional "Z"; false when it is neither.
bool parse_bound(std::string_view s, skedtimetype *t) {
    *t = skedtimetype{};
    // Reads exactly `n` digits at `at` and refuses a text that is too short, so the calls below
    // need no length checks. Only the digits are checked, not the range: 20241399 passes here.
    auto digits = [&](std::size_t at, std::size_t n, int *out) {
        if (at + n > s.size()) return false;
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        *out = v;
        return true;
    };
    if (!digits(0, 4, &t->year) || !digits(4, 2, &t->month) || !digits(6, 2, &t->day)) return false;
    // Eight date digits have been read. With a time, "T" is at 8 and the digits fill 9 to 14, so
    // the next position is 15; the "Z" is looked for at whichever of the two applies.
    std::size_t at = 8;
    if (at < s.size() && s[at] == 'T') {
        if (!digits(9, 2, &t->hour) || !digits(11, 2, &t->minute) || !digits(13, 2, &t->second)) return false;
        at = 15;
    }
    if (at < s.size() && s[at] == 'Z') {
        t->is_utc = 1;
        ++at;
    }
    // Refuses anything left over, such as a second "Z" or fractions of a second.
    return at == s.size();
}

// Prints no line end, unlike `print_time`, because two times and two texts share a line in
// `cmd_expand`.
void print_instance_time(const skedtimetype &t) {
    if (t.is_date)
        std::printf("%04d%02d%02d", t.year, t.month, t.day);
    else
        std::printf("%04d%02d%02dT%02d%02d%02d%s", t.year, t.month, t.day, t.hour, t.minute, t.second,
                    t.is_utc ? "Z" : "");
}

// Works in a fixed order: arguments, bounds, zone, bounds turned into UTC, and only then the file,
// so mistakes on the command line are reported before a possibly long parse.
int cmd_expand(int argc, char **argv) {
    std::string file, from_text, to_text, tz_name;
    bool have_file = false, options = true;
    for (int i = 0; i < argc; ++i) {
        std::string_view a = argv[i];
        // Advances `i` past the value, so a value is not itself examined as an option. On failure
        // `i` stays put, and the message below can name the option.
        auto value = [&](std::string *out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        if (options && is_help(a)) {
            std::fputs(expand_usage, stdout);
            return exit_ok;
        } else if (options && a == "--") {
            options = false;
        } else if (options && (a == "--from" || a == "--to" || a == "--tz")) {
            if (!value(a == "--from" ? &from_text : a == "--to" ? &to_text : &tz_name)) {
                std::fprintf(stderr, "sked expand: option '%s' needs a value\n", argv[i]);
                return exit_trouble;
            }
        } else if (options && a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "sked expand: unknown option '%s'\nTry 'sked expand --help'.\n", argv[i]);
            return exit_trouble;
        } else if (!have_file) {
            file = a;
            have_file = true;
        } else {
            std::fprintf(stderr, "sked expand: one FILE only\nTry 'sked expand --help'.\n");
            return exit_trouble;
        }
    }
    skedtimetype from{}, to{};
    // An option that was not given leaves its text empty, and `parse_bound` refuses that at the
    // first digit, so no separate flags are needed for `--from` and `--to`.
    if (!have_file || !parse_bound(from_text, &from) || !parse_bound(to_text, &to)) {
        std::fprintf(stderr, "sked expand: needs FILE, --from T and --to T (T: YYYYMMDD[THHMMSS][Z])\n"
                             "Try 'sked expand --help'.\n");
        return exit_trouble;
    }
    // Frees the zone on every return and also when `bad_alloc` passes through. The iterator is
    // given this zone and is freed explicitly before the function ends, so the zone outlives it.
    struct ZoneHolder {
        skedtimezone z = nullptr;
        ~ZoneHolder() { skedtimezone_free(z); }
    } zone;
    if (!tz_name.empty()) {
        zone.z = skedtimezone_new_builtin(tz_name.c_str());
        if (zone.z == nullptr) {
            // Separates memory running out from a name that is not known, as both give a null
            // zone.
            if (skederrno == SKED_NEWFAILED_ERROR) throw std::bad_alloc();
            std::fprintf(stderr, "sked expand: unknown zone '%s'\n", tz_name.c_str());
            return exit_trouble;
        }
    }
    // Without a zone a bound lacking "Z" is simply taken as UTC. With `--tz Europe/Paris`,
    // 20240101 is midnight there and becomes 20231231T230000Z, while a bound written with "Z" is
    // left as it is. Both end as UTC date-times, so the window has one form.
    for (skedtimetype *b : {&from, &to}) {
        if (zone.z != nullptr && !b->is_utc) *b = skedtimezone_to_utc(zone.z, *b);
        b->is_utc = 1;
        b->is_date = 0;
    }
    Input in;
    if (!read_input("expand", file, in)) return exit_trouble;
    if (!in.root) {
        std::fprintf(stderr, "sked expand: %s: no complete component found\n", in.label.c_str());
        return exit_found;
    }
    // The zone is null when `--tz` was not given. A null result has two causes, told apart by
    // `skederrno`: memory, or a bound that has the right digits but is no real time.
    skedinstances it = skedcomponent_instances_new_with_default(in.root.get(), from, to, zone.z);
    if (it == nullptr) {
        if (skederrno == SKED_NEWFAILED_ERROR) throw std::bad_alloc();
        std::fprintf(stderr, "sked expand: --from or --to is no valid date-time\n");
        return exit_trouble;
    }
    skedtimetype start, end;
    skedcomponent source;
    while (skedinstances_next(it, &start, &end, &source)) {
        print_instance_time(start);
        std::putchar(' ');
        print_instance_time(end);
        // UID and SUMMARY are read from the component each instance came from, so the instances of
        // one recurring event repeat them.
        skedproperty uid = skedcomponent_get_first_property(source, SKED_UID_PROPERTY);
        skedproperty summary = skedcomponent_get_first_property(source, SKED_SUMMARY_PROPERTY);
        const char *u = uid != nullptr ? skedproperty_get_uid(uid) : nullptr;
        const char *t = summary != nullptr ? skedproperty_get_summary(summary) : nullptr;
        // A missing or empty UID becomes "-" so that the summary stays in the fourth column; the
        // summary comes last and can be left empty.
        std::printf(" %s %s\n", u != nullptr && *u ? u : "-", t != nullptr ? t : "");
    }
    // Read after the loop, when the whole window has been gone through, and before the iterator
    // that holds the number is freed.
    const int skipped = skedinstances_get_skipped(it);
    skedinstances_free(it);
    // Goes to standard error so that the list on standard output stays easy to process; the exit
    // status is not affected.
    if (skipped > 0)
        std::fprintf(stderr, "sked expand: %s: %d component%s left out: times that could not be resolved\n",
                     in.label.c_str(), skipped, skipped == 1 ? "" : "s");
    return flush_stdout("expand") ? exit_ok : exit_trouble;
}

// Handlers get the arguments after the command name, which is why their loops start at 0. Help and
// version are recognised only in the place of the command; `sked fmt --help` is answered by the
// handler.
int run(int argc, char **argv) {
    if (argc < 2) {
        std::fputs(main_usage, stderr);
        return exit_trouble;
    }
    std::string_view cmd = argv[1];
    if (is_help(cmd) || cmd == "help") {
        std::fputs(main_usage, stdout);
        return exit_ok;
    }
    if (cmd == "--version") {
        std::printf("sked %s\n", SKED_TOOL_VERSION);
        return exit_ok;
    }
    if (cmd == "check") return cmd_check(argc - 2, argv + 2);
    if (cmd == "fmt") return cmd_fmt(argc - 2, argv + 2);
    if (cmd == "stats") return cmd_stats(argc - 2, argv + 2);
    if (cmd == "recur") return cmd_recur(argc - 2, argv + 2);
    if (cmd == "expand") return cmd_expand(argc - 2, argv + 2);
    std::fprintf(stderr, "sked: unknown command '%s'\nTry 'sked --help'.\n", argv[1]);
    return exit_trouble;
}

}  // namespace

// Memory running out anywhere (in the tool's own containers and strings, or as a failure the
// library reports) ends the run with one message and status 2, never with an uncaught
// exception. Writing the message allocates nothing: standard error is unbuffered.
int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        // Pushes out what was already printed, so it comes before the message when both streams go
        // to the same place.
        std::fflush(stdout);
        std::fputs("sked: out of memory\n", stderr);
        return exit_trouble;
    }
}
