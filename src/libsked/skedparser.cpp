// Line reader, string line source and content-line parser.
//
// The line reader turns the pieces that a line source delivers into the logical lines of
// RFC 2445: it joins the pieces of a physical line longer than one piece, unfolds
// continuation lines and removes the line end (LF, or CR LF). The parser splits each
// logical line into a name, parameters and values, keeps a stack of open components and
// builds the tree through the object model; whatever it cannot read becomes an X-SKD-ERROR
// property in the component where it was met. The value grammar and its scanner input
// (skedparser_parse_value) live in skeditip.
//
// Splitting works in place on the parser's own line buffer: each delimiter that ends a
// name, parameter or value is overwritten with a NUL, so a line is cut without any copy and
// every text stays valid until the line is done. The public splitting functions give the
// same results as scratch copies.

#include "skedparser.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
// SKED_PORTABLE_SCAN (CMake option of the same name) forces the word-at-a-time scanner, so
// that path is built and tested on machines that have SSE2 too.
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
#define SKED_SCAN_SSE2 1
#include <emmintrin.h>
#endif

#include "skedcomponent.h"
#include "skedcomponent_internal.h"
#include "skedblocks_internal.h"
#include "skedinternal.h"
#include "skedmemory.h"
#include "skedmemory_internal.h"
#include "skedparameter.h"
#include "skedparameter_internal.h"
#include "skedparser_internal.h"
#include "skedproperty.h"
#include "skedproperty_internal.h"
#include "skedvalue.h"
#include "skedvalue_internal.h"

namespace sked::detail {

char temp[line_piece_size];
std::size_t tmp_buf_size = line_piece_size;
int buffer_full = 0;
const char *string_line_generator_str = nullptr;
const char *string_line_generator_pos = nullptr;

}  // namespace sked::detail

namespace {

using sked::detail::buffer_full;
using sked::detail::line_piece_size;
using sked::detail::temp;
using sked::detail::tmp_buf_size;

// ---- Line reader ---------------------------------------------------------------------

// Bookkeeping of the look-ahead beside `temp` itself.
std::size_t temp_start = 0;   // first unconsumed character (after a fold space or a BOM)
std::size_t temp_len = 0;     // characters not yet consumed; 0: the look-ahead is empty
bool temp_filled = false;     // the piece filled the buffer, so its physical line goes on
bool at_input_start = true;   // the next piece received is the first one of an input

// The line source writes its terminator here exactly when its piece fills the buffer.
constexpr std::size_t marker_index = line_piece_size - 1;

constexpr char byte_order_mark[] = "\xEF\xBB\xBF";

// A growable text buffer (the three variables of skedmemory's convention).
struct Line {
    char *buf = nullptr;
    char *pos = nullptr;
    std::size_t size = 0;

    std::size_t length() const { return static_cast<std::size_t>(pos - buf); }
    void drop_last() { *--pos = '\0'; }
};

enum class Read { line, end, out_of_memory };

void set_out_of_memory() {
    errno = ENOMEM;
    skederror_set_errno(SKED_NEWFAILED_ERROR);
}

// Reads the next logical line into `line`, which holds its text on Read::line. The reader
// always keeps the piece that follows a line in the look-ahead, because a line is complete
// only once the next piece shows that it is not continued.
Read read_logical_line(skedparser_line_gen_func source, Line &line) {
    line.pos = line.buf;
    *line.pos = '\0';
    // Where the physical line being appended starts in the buffer: a CR before its LF
    // belongs to its line end only when it is part of that same physical line.
    std::size_t physical_start = 0;
    for (;;) {
        if (temp_len > 0) {
            const char *piece = temp + temp_start;
            const bool ends_line = piece[temp_len - 1] == '\n';
            if (!buffer_full) physical_start = line.length();
            buffer_full = temp_filled && !ends_line;
            if (!sked::append_bytes_unchecked(&line.buf, &line.pos, &line.size, piece, temp_len)) {
                sked::detail::reset_line_reader();
                return Read::out_of_memory;
            }
            temp_len = 0;
            temp_start = 0;
            // CR LF ends a line exactly as LF does (RFC 2445 writes CR LF).
            const std::size_t n = line.length();
            if (ends_line && n >= 2 && n - 2 >= physical_start && line.buf[n - 2] == '\r') {
                line.drop_last();
                line.pos[-1] = '\n';
            }
        }

        temp[marker_index] = 1;
        temp[0] = '\0';
        if (source(temp, tmp_buf_size, nullptr) == nullptr) {
            temp[0] = '\0';
            at_input_start = true;
            if (line.length() == 0) return Read::end;
            break;
        }
        temp_filled = temp[marker_index] == '\0';
        const void *nul = std::memchr(temp, '\0', line_piece_size);
        temp_len = nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - temp)
                       : marker_index;
        temp_start = 0;
        if (at_input_start) {
            at_input_start = false;
            // A UTF-8 byte order mark at the very start of an input is not part of the text.
            if (temp_len >= 3 && std::memcmp(temp, byte_order_mark, 3) == 0) {
                temp_start = 3;
                temp_len -= 3;
            }
        }

        // A piece that begins with a space continues the line before it: one space and the
        // line end go. A line made of nothing but its line end is never continued.
        const std::size_t n = line.length();
        if (n >= 2 && line.buf[n - 1] == '\n' && temp_len > 0 && temp[temp_start] == ' ') {
            line.drop_last();
            ++temp_start;
            --temp_len;
            continue;
        }
        if (buffer_full) continue;
        break;
    }
    if (line.length() >= 2 && line.pos[-1] == '\n') line.drop_last();
    return Read::line;
}

// ---- Splitting -----------------------------------------------------------------------

// The first character from `p` on that is `a`, `b`, a double quote or the terminator, as
// far as whole blocks before `end` reach; where less than a block is left, the first
// character not yet ruled out (the caller reads on byte by byte). SSE2 compares 16 bytes at
// once; elsewhere 8-byte words are tested for the four bytes.
inline const char *skip_ordinary(const char *p, const char *end, char a, char b) {
#if defined(SKED_SCAN_SSE2)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vq = _mm_set1_epi8('"');
    const __m128i vz = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, va), _mm_cmpeq_epi8(w, vb)),
                                          _mm_or_si128(_mm_cmpeq_epi8(w, vq), _mm_cmpeq_epi8(w, vz)));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (bits != 0) return p + std::countr_zero(bits);
        p += 16;
    }
    return p;
#else
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const std::uint64_t wa = ones * static_cast<unsigned char>(a);
    const std::uint64_t wb = ones * static_cast<unsigned char>(b);
    const std::uint64_t wq = ones * static_cast<unsigned char>('"');
    auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if ((has_zero(w) | has_zero(w ^ wa) | has_zero(w ^ wb) | has_zero(w ^ wq)) != 0) return p;
        p += 8;
    }
    return p;
#endif
}

// The first character from `str` on that equals `a` or `b`, is outside double quotes and
// is not escaped, or null. `line` is the start of the logical line: a character is escaped
// when the one before it is a backslash, and the first character of the line has none.
// With `end` (one past the line's terminator) ordinary characters are skipped in blocks
// that lie wholly before `end`; without it, the text is read one byte at a time.
char *scan_for(const char *line, const char *str, char a, char b, const char *end = nullptr) {
    bool quoted = false;
    for (const char *p = str;; ++p) {
        if (end != nullptr) p = skip_ordinary(p, end, a, b);
        const char c = *p;
        if (c == '\0') return nullptr;
        if (c != '"' && c != a && c != b) continue;  // the common case: an ordinary character
        if (p > line && p[-1] == '\\') continue;
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            return const_cast<char *>(p);
        }
    }
}

// The comma that ends the value starting at `str`, or null when the value runs to the end
// of the line. No comma separates recurrence values (their rules carry comma lists), and a
// comma whose third preceding character in the line is a backslash does not separate.
char *value_separator(const char *line, const char *str, skedvalue_kind kind,
                      const char *end = nullptr) {
    if (kind == SKED_RECUR_VALUE) return nullptr;
    for (;;) {
        char *comma = scan_for(line, str, ',', ',', end);
        if (comma == nullptr) return nullptr;
        if (comma - line >= 3 && comma[-3] == '\\') {
            str = comma + 1;
            continue;
        }
        return comma;
    }
}

// The end of the text that starts at `str` and ends at `sep` or at the terminator.
const char *text_end(const char *str, const char *sep) {
    return sep != nullptr ? sep : str + std::strlen(str);
}

// ---- Parser --------------------------------------------------------------------------

constexpr const char *msg_data_line =
    "Got a data line, but could not find a property name or component begin tag";
constexpr const char *msg_component_name = "Parse error in component name";
constexpr const char *msg_property_name = "Parse error in property name";
constexpr const char *msg_parameter_name = "Can't parse parameter name";
constexpr const char *msg_parameter_value = "Can't parse parameter value";
constexpr const char *msg_value_kind = "Got a VALUE parameter with an unknown type";
constexpr const char *msg_value_format =
    "Can't parse as %s value in %s property. Removing entire property";
constexpr const char *msg_missing_end =
    "Missing END tag for this component. Closing component at end of input.";

constexpr std::size_t error_buffer_size = 1024;
constexpr std::size_t quote_limit = 256;

// A new error property "<message>: '<text>'" (the text cut after 256 characters and
// followed by "..."), with its X-SKD-ERRORTYPE parameter; null when memory runs out.
skedproperty make_error(const char *text, const char *message,
                        skedparameter_xskderrortype type) {
    std::size_t text_len = 0;
    while (text_len <= quote_limit && text[text_len] != '\0') ++text_len;
    const bool cut = text_len > quote_limit;
    if (cut) text_len = quote_limit;
    const std::size_t message_len = std::strlen(message);
    const std::size_t needed = message_len + 3 + text_len + (cut ? 3 : 0) + 2;

    char local[error_buffer_size];
    // The parser's own messages always fit; a caller's longer message gets a heap buffer
    // rather than being cut.
    char *buf = needed <= sizeof local ? local : static_cast<char *>(sked::xmalloc(needed));
    if (buf == nullptr) return nullptr;
    char *p = buf;
    std::memcpy(p, message, message_len);
    p += message_len;
    std::memcpy(p, ": '", 3);
    p += 3;
    std::memcpy(p, text, text_len);
    p += text_len;
    if (cut) {
        std::memcpy(p, "...", 3);
        p += 3;
    }
    *p++ = '\'';
    *p = '\0';

    // Built as the X-SKD-ERROR constructor with one parameter would build it, in two steps
    // so that on allocation failure the ownership of each part stays plain.
    // A property that could not be made whole is never handed out: null means out of memory.
    skedproperty error = skedproperty_new_xskderror(buf);
    if (error != nullptr) {
        skedparameter param = skedparameter_new_xskderrortype(type);
        if (param == nullptr || !sked::property_add_parameter_checked(error, param)) {
            if (param != nullptr) skedparameter_free(param);
            skedproperty_free(error);
            error = nullptr;
        }
    }
    if (buf != local) sked::xfree(buf);
    return error;
}

// Appends `prop` to `comp`; on failure releases it. Returns false when memory ran out.
bool attach_property(skedcomponent comp, skedproperty prop) {
    if (sked::component_add_property_checked(comp, prop)) return true;
    skedproperty_free(prop);
    return false;
}

bool insert_error_checked(skedcomponent comp, const char *text, const char *message,
                          skedparameter_xskderrortype type) {
    skedproperty error = make_error(text, message, type);
    return error != nullptr && attach_property(comp, error);
}

// A growable array of pointers on the library's allocator.
class PtrStack {
public:
    PtrStack() = default;
    PtrStack(const PtrStack &) = delete;
    PtrStack &operator=(const PtrStack &) = delete;
    ~PtrStack() { sked::xfree(items_); }

    bool push(void *item) {
        if (count_ == capacity_) {
            const std::size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
            void *grown = sked::xrealloc(items_, capacity * sizeof *items_);
            if (grown == nullptr) return false;
            items_ = static_cast<void **>(grown);
            capacity_ = capacity;
        }
        items_[count_++] = item;
        return true;
    }
    void *pop() { return count_ > 0 ? items_[--count_] : nullptr; }
    void *top() const { return count_ > 0 ? items_[count_ - 1] : nullptr; }
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    void *at(std::size_t i) const { return items_[i]; }
    void clear() { count_ = 0; }

private:
    void **items_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

class Parser {
public:
    explicit Parser(skedparser_line_gen_func source) : source_(source) {}
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;
    ~Parser() { skedmemory_free_buffer(line_.buf); }

    skedcomponent run();

private:
    skedcomponent innermost() const { return static_cast<skedcomponent>(components_.top()); }
    // One past the terminator of the line being read: the scans may read whole words up to it.
    const char *line_end() const { return line_.pos + 1; }
    bool handle_line(char *line);
    bool begin_component(const char *line, char *pos);
    bool end_component();
    bool read_property(skedcomponent comp, const char *line, const char *name, char delim,
                       char *pos);
    bool hold_error(const char *text, const char *message, skedparameter_xskderrortype type);
    bool flush_held(skedcomponent comp);
    void drop_held();
    void replace_root(skedcomponent closed);
    skedcomponent give_up();

    // First member: the records of the parse are cut from chunks while the parser lives.
    sked::blocks::Scope blocks_;
    skedparser_line_gen_func source_;
    Line line_;
    PtrStack components_;  // open components; the top is the innermost
    PtrStack held_;        // error properties waiting until their property is placed
    skedcomponent root_ = nullptr;  // the component closed last
};

skedcomponent Parser::run() {
    line_.size = tmp_buf_size;
    line_.buf = static_cast<char *>(skedmemory_new_buffer(line_.size));
    if (line_.buf == nullptr) return give_up();
    line_.pos = line_.buf;

    for (;;) {
        const Read r = read_logical_line(source_, line_);
        if (r == Read::end) break;
        if (r == Read::out_of_memory || !handle_line(line_.buf)) return give_up();
    }

    // Components still open are closed from the innermost outwards.
    while (!components_.empty()) {
        skedcomponent comp = innermost();
        if (!insert_error_checked(comp, " ", msg_missing_end,
                                  SKED_XSKDERRORTYPE_COMPONENTPARSEERROR))
            return give_up();
        components_.pop();
        replace_root(comp);
        skedcomponent parent = innermost();
        if (parent != nullptr && !sked::component_add_component_checked(parent, comp))
            return give_up();
    }
    return root_;
}

// Out of memory: nothing of the tree is returned and nothing is left behind. Open
// components are not attached to their parents yet, so each is released on its own.
skedcomponent Parser::give_up() {
    drop_held();
    // The last closed component first: when it has a parent (an open component) the free
    // is refused, and it goes with that parent below.
    if (root_ != nullptr) skedcomponent_free(root_);
    root_ = nullptr;
    while (!components_.empty()) skedcomponent_free(static_cast<skedcomponent>(components_.pop()));
    sked::detail::reset_line_reader();
    set_out_of_memory();
    return nullptr;
}

// `closed` becomes the result. A previous result that is a top-level component can no
// longer be returned and is released; one that has a parent belongs to it.
void Parser::replace_root(skedcomponent closed) {
    if (root_ != nullptr && skedcomponent_get_parent(root_) == nullptr) skedcomponent_free(root_);
    root_ = closed;
}

bool Parser::handle_line(char *line) {
    char *name_end = scan_for(line, line, ';', ':', line_end());
    if (name_end == nullptr) {
        skedcomponent comp = innermost();
        return comp == nullptr || insert_error_checked(comp, line, msg_data_line,
                                                       SKED_XSKDERRORTYPE_COMPONENTPARSEERROR);
    }
    const char delim = *name_end;
    *name_end = '\0';
    char *pos = name_end + 1;

    // The two keywords are tested letter by letter: most lines start with neither.
    if (line[0] == 'B' && line[1] == 'E' && line[2] == 'G' && line[3] == 'I' && line[4] == 'N' &&
        line[5] == '\0')
        return begin_component(line, pos);
    if (line[0] == 'E' && line[1] == 'N' && line[2] == 'D' && line[3] == '\0')
        return end_component();  // the name is not compared
    skedcomponent comp = innermost();
    if (comp == nullptr) return true;  // text outside any component is ignored
    return read_property(comp, line, line, delim, pos);
}

bool Parser::begin_component(const char *line, char *pos) {
    // The name ends at the first separating comma; parameters stay part of it.
    char *sep = value_separator(line, pos, SKED_NO_VALUE, line_end());
    const char *stop = text_end(pos, sep);
    if (sep != nullptr) *sep = '\0';
    const char *name = pos;
    const bool empty = stop == pos;

    skedcomponent comp = nullptr;
    if (!empty && sked::component_from_name(name, &comp) == sked::Status::out_of_memory) return false;
    if (comp == nullptr) {
        comp = skedcomponent_new(SKED_XSKDINVALID_COMPONENT);
        if (comp == nullptr) return false;
        if (!insert_error_checked(comp, name, msg_component_name,
                                  SKED_XSKDERRORTYPE_COMPONENTPARSEERROR)) {
            skedcomponent_free(comp);
            return false;
        }
    }
    if (!components_.push(comp)) {
        skedcomponent_free(comp);
        return false;
    }
    return true;
}

bool Parser::end_component() {
    skedcomponent comp = static_cast<skedcomponent>(components_.pop());
    replace_root(comp);  // a surplus END leaves no result
    skedcomponent parent = innermost();
    if (comp != nullptr && parent != nullptr)
        return sked::component_add_component_checked(parent, comp);
    return true;
}

bool Parser::hold_error(const char *text, const char *message,
                        skedparameter_xskderrortype type) {
    skedproperty error = make_error(text, message, type);
    if (error == nullptr) return false;
    if (held_.push(error)) return true;
    skedproperty_free(error);
    return false;
}

bool Parser::flush_held(skedcomponent comp) {
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (!attach_property(comp, static_cast<skedproperty>(held_.at(i)))) {
            for (std::size_t j = i + 1; j < held_.size(); ++j)
                skedproperty_free(static_cast<skedproperty>(held_.at(j)));
            held_.clear();
            return false;
        }
    }
    held_.clear();
    return true;
}

void Parser::drop_held() {
    for (std::size_t i = 0; i < held_.size(); ++i)
        skedproperty_free(static_cast<skedproperty>(held_.at(i)));
    held_.clear();
}

// One property line. The property is placed in the component only once its first value
// is known to be good (or when it has none), and the parameter errors met on the way are
// held until then: the component ends up exactly as if the property had been appended at
// once and removed on a bad value, without searching the component's list for it.
bool Parser::read_property(skedcomponent comp, const char *line, const char *name, char delim,
                           char *pos) {
    skedproperty prop = nullptr;
    const sked::Status made = sked::property_from_name(name, &prop);
    if (made == sked::Status::out_of_memory) return false;
    if (made == sked::Status::refused)
        return insert_error_checked(comp, name, msg_property_name,
                                    SKED_XSKDERRORTYPE_PROPERTYPARSEERROR);

    const skedvalue_kind default_kind = skedenum_property_kind_to_value_kind(skedproperty_isa(prop));
    skedvalue_kind value_kind = default_kind;
    held_.clear();
    auto fail = [&](skedproperty owned) {
        if (owned != nullptr) skedproperty_free(owned);
        drop_held();
        return false;
    };

    // Parameters, while the delimiter consumed last was a semicolon. The first colon of
    // the rest of the line is searched once: every parameter before it ends at a semicolon.
    const char *colon = nullptr;
    bool colon_known = false;
    while (delim == ';') {
        char *seg = pos;
        char *d = scan_for(line, seg, ';', ':', line_end());
        if (d == nullptr) break;  // no colon follows: the rest is value text
        if (*d == ';') {
            if (!colon_known) {
                colon = scan_for(line, d + 1, ':', ':', line_end());
                colon_known = true;
            }
            if (colon == nullptr) break;
        }
        delim = *d;
        *d = '\0';
        pos = d + 1;

        char *eq = scan_for(seg, seg, '=', '=', line_end());
        if (eq == nullptr) {
            // Without a name the parameters end; what follows is read as values.
            if (!hold_error(seg, msg_parameter_name, SKED_XSKDERRORTYPE_PARAMETERPARSEERROR))
                return fail(prop);
            break;
        }
        *eq = '\0';
        const char *pname = seg;
        const char *ptext = eq + 1;
        const skedparameter_kind pkind = skedenum_string_to_parameter_kind(pname);
        skedparameter param = nullptr;
        const char *problem = nullptr;
        sked::Status made_param = sked::Status::ok;
        if (pkind != SKED_NO_PARAMETER) {
            made_param = sked::parameter_from_text(pkind, ptext, &param);
            if (made_param == sked::Status::refused) problem = msg_parameter_value;
        } else if (pname[0] == 'X' && pname[1] == '-') {
            // Extension parameters keep their name and their text unchanged.
            made_param = sked::parameter_new_x(pname, ptext, &param);
        } else {
            problem = msg_parameter_name;
        }
        *eq = '=';
        if (made_param == sked::Status::out_of_memory) return fail(prop);
        if (problem != nullptr) {
            if (!hold_error(seg, problem, SKED_XSKDERRORTYPE_PARAMETERPARSEERROR))
                return fail(prop);
            continue;
        }
        if (pkind == SKED_VALUE_PARAMETER) {
            value_kind = static_cast<skedvalue_kind>(skedparameter_get_value(param));
            if (value_kind == SKED_NO_VALUE) {
                skedparameter_free(param);
                value_kind = default_kind;
                if (!hold_error(seg, msg_value_kind, SKED_XSKDERRORTYPE_PARAMETERPARSEERROR))
                    return fail(prop);
                continue;
            }
        }
        if (!sked::property_add_parameter_checked(prop, param)) {
            skedparameter_free(param);
            return fail(prop);
        }
    }

    // Values: one property per value, in text order; later ones are copies carrying the
    // same parameters. A value that cannot be read drops its property and ends the line.
    skedproperty current = prop;
    int vcount = 0;
    for (;;) {
        char *sep = value_separator(line, pos, value_kind, line_end());
        const char *stop = text_end(pos, sep);
        if (stop == pos) break;  // an empty item ends the values
        if (sep != nullptr) *sep = '\0';
        const char *text = pos;
        pos = sep != nullptr ? sep + 1 : const_cast<char *>(stop);

        if (vcount > 0) {
            current = sked::property_copy(current, false);  // it gets its own value below
            if (current == nullptr) return fail(nullptr);
        }
        skedvalue value = nullptr;
        const sked::Status read = sked::value_from_text(value_kind, text, &value);
        if (read == sked::Status::out_of_memory) return fail(current);
        if (read == sked::Status::refused) {
            if (vcount == 0 && !flush_held(comp)) return fail(current);
            char message[error_buffer_size];
            const char *vname = skedenum_value_kind_to_string(value_kind);
            const char *pkname = skedenum_property_kind_to_string(skedproperty_isa(current));
            std::snprintf(message, sizeof message, msg_value_format, vname ? vname : "",
                          pkname ? pkname : "");
            skedproperty_free(current);
            return insert_error_checked(comp, text, message, SKED_XSKDERRORTYPE_VALUEPARSEERROR);
        }
        skedproperty_set_value(current, value);
        if (!attach_property(comp, current)) return fail(nullptr);
        if (vcount == 0 && !flush_held(comp)) return false;
        ++vcount;
    }
    if (vcount == 0) {
        if (!attach_property(comp, prop)) return fail(nullptr);
        return flush_held(comp);
    }
    return true;
}

}  // namespace

namespace sked::detail {

void reset_line_reader() {
    temp[0] = '\0';
    temp_start = 0;
    temp_len = 0;
    temp_filled = false;
    buffer_full = 0;
    at_input_start = true;
}

}  // namespace sked::detail

extern "C" {

char *skedparser_get_line(skedparser_line_gen_func line_gen_func, int *lineno) {
    (void)lineno;  // not maintained
    SKED_CHECK_ARG(line_gen_func!=0);
    Line line;
    line.size = tmp_buf_size;
    line.buf = static_cast<char *>(skedmemory_new_buffer(line.size));
    if (line.buf == nullptr) {
        sked::detail::reset_line_reader();
        set_out_of_memory();
        return nullptr;
    }
    line.pos = line.buf;
    const Read r = read_logical_line(line_gen_func, line);
    if (r == Read::line) return line.buf;
    skedmemory_free_buffer(line.buf);
    if (r == Read::out_of_memory) set_out_of_memory();
    return nullptr;
}

char *string_line_generator(char *out, size_t buf_size, void *d) {
    (void)d;
    SKED_CHECK_ARG(out!=0);
    // A buffer of one byte could never carry a character: the source would not progress.
    SKED_CHECK_ARG(buf_size>=2);
    using sked::detail::string_line_generator_pos;
    using sked::detail::string_line_generator_str;
    if (string_line_generator_str == nullptr) return nullptr;
    // The end of the text is measured once when a text starts, so that each piece is one
    // bounded copy instead of a character loop.
    static const char *measured_str = nullptr;
    static const char *measured_end = nullptr;
    if (string_line_generator_pos == nullptr) {
        string_line_generator_pos = string_line_generator_str;
        measured_str = string_line_generator_str;
        measured_end = measured_str + std::strlen(measured_str);
    } else if (measured_str != string_line_generator_str) {
        // The position was set by hand: measure from there.
        measured_str = string_line_generator_str;
        measured_end = string_line_generator_pos + std::strlen(string_line_generator_pos);
    }
    const char *p = string_line_generator_pos;
    if (p >= measured_end || *p == '\0') return nullptr;
    const std::size_t max = std::min(buf_size - 1, static_cast<std::size_t>(measured_end - p));
    // Up to and including the next newline, at most `max` characters.
    const void *newline = std::memchr(p, '\n', max);
    const std::size_t n =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char *>(newline) - p) + 1 : max;
    std::memcpy(out, p, n);
    out[n] = '\0';
    string_line_generator_pos = p + n;
    return out;
}

void _test_string_line_generator(const char *str) {
    SKED_CHECK_ARG(str!=0);
    sked::detail::string_line_generator_str = str;
    sked::detail::string_line_generator_pos = nullptr;
    int lineno = 0;
    while (char *line = skedparser_get_line(string_line_generator, &lineno)) {
        std::printf("#%d: %s\n", lineno, line);
        skedmemory_free_buffer(line);
    }
    sked::detail::string_line_generator_str = nullptr;
    sked::detail::string_line_generator_pos = nullptr;
}

skedcomponent skedparser_parse(skedparser_line_gen_func line_gen_func) {
    SKED_CHECK_ARG(line_gen_func!=0);
    Parser parser(line_gen_func);
    return parser.run();
}

skedcomponent skedparser_parse_string(const char *str) {
    SKED_CHECK_ARG(str!=0);
    sked::detail::string_line_generator_str = str;
    sked::detail::string_line_generator_pos = nullptr;
    skedcomponent root = skedparser_parse(string_line_generator);
    sked::detail::string_line_generator_str = nullptr;
    sked::detail::string_line_generator_pos = nullptr;
    return root;
}

const char *skedparser_get_next_char(int c, const char *str) {
    SKED_CHECK_ARG(str!=0);
    const char ch = static_cast<char>(c);
    return scan_for(str, str, ch, ch);
}

char *make_segment(const char *start, const char *end) {
    SKED_CHECK_ARG(start!=0);
    SKED_CHECK_ARG(end!=0);
    const std::size_t len = end > start ? static_cast<std::size_t>(end - start) : 0;
    char *segment = static_cast<char *>(skedmemory_tmp_buffer(len + 1));
    if (segment == nullptr) return nullptr;
    std::memcpy(segment, start, len);
    segment[len] = '\0';
    return segment;
}

char *skedparser_get_prop_name(const char *line, const char **end) {
    SKED_CHECK_ARG(line!=0);
    SKED_CHECK_ARG(end!=0);
    const char *d = scan_for(line, line, ';', ':');
    if (d == nullptr) return nullptr;
    *end = d + 1;
    return make_segment(line, d);
}

char *skedparser_get_param_name(const char *line, const char **end) {
    SKED_CHECK_ARG(line!=0);
    SKED_CHECK_ARG(end!=0);
    const char *eq = scan_for(line, line, '=', '=');
    if (eq == nullptr) return nullptr;
    *end = eq + 1;
    return make_segment(line, eq);
}

char *skedparser_get_next_paramvalue(const char *line, const char **end) {
    SKED_CHECK_ARG(line!=0);
    SKED_CHECK_ARG(end!=0);
    const char *comma = scan_for(line, line, ',', ',');
    const char *stop = text_end(line, comma);
    *end = comma != nullptr ? comma + 1 : stop;
    if (stop == line) return nullptr;
    return make_segment(line, stop);
}

char *skedparser_get_next_value(const char *line, const char **end, skedvalue_kind kind) {
    SKED_CHECK_ARG(line!=0);
    SKED_CHECK_ARG(end!=0);
    const char *sep = value_separator(line, line, kind);
    const char *stop = text_end(line, sep);
    *end = sep != nullptr ? sep + 1 : stop;
    if (stop == line) return nullptr;
    return make_segment(line, stop);
}

char *skedparser_get_next_parameter(const char *line, const char **end) {
    SKED_CHECK_ARG(line!=0);
    SKED_CHECK_ARG(end!=0);
    const char *d = scan_for(line, line, ';', ':');
    if (d == nullptr) return nullptr;
    if (*d == ';' && scan_for(line, d + 1, ':', ':') == nullptr) return nullptr;
    *end = d + 1;
    return make_segment(line, d);
}

void insert_error(skedcomponent comp, const char *text, const char *message,
                  skedparameter_xskderrortype type) {
    SKED_CHECK_ARG(comp!=0);
    SKED_CHECK_ARG(text!=0);
    SKED_CHECK_ARG(message!=0);
    (void)insert_error_checked(comp, text, message, type);
}

}  // extern "C"
