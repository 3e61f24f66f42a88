// Line reader, string line source and content-line parser.
//
// The line reader turns the pieces that a line source delivers into the logical lines of
// RFC 2445: it joins the pieces of a physical line longer than one piece, unfolds
// continuation lines and removes the line end (LF, or CR LF). Text already in memory (a
// string, a buffer, a stream's chunks) skips the pieces: each physical line is copied into
// the line buffer in one step, with the same lines as a result. The parser splits each
// logical line into a name, parameters and values, keeps a stack of open components and
// builds the tree through the object model; whatever it cannot read becomes an X-SKD-ERROR
// property in the component where it was met. The value grammar and its scanner input
// (skedparser_parse_value) live in skeditip.
//
// Splitting works in place on the parser's own line buffer: names, parameter texts and
// values are handed on as a start and a length where they stand, so a line is cut without
// any copy and every text stays valid until the line is done; only an item of a list
// property is ended for the moment by a NUL written over the comma after it. The public
// splitting functions give the same results as scratch copies.

#include "skedparser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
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
#include "skedenums_internal.h"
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

// The text of string_line_generator and its next unread character: the calling thread's.
thread_local const char *string_line_generator_str = nullptr;
thread_local const char *string_line_generator_pos = nullptr;

}  // namespace sked::detail

namespace {

using sked::detail::LineReader;
using sked::detail::line_piece_size;
using sked::detail::BadPiece;
using sked::detail::ByteInput;

// ---- Line reader ---------------------------------------------------------------------

// The reader of skedparser_get_line, whose look-ahead lasts from one call to the next: the
// calling thread's. A parse has a reader of its own.
thread_local LineReader get_line_reader;

// The line source writes its terminator here exactly when its piece fills the buffer.
constexpr std::size_t marker_index = line_piece_size - 1;

constexpr char byte_order_mark[] = "\xEF\xBB\xBF";

// Bytes the line buffer always holds after the line's terminator, all of them defined (the
// buffer is zeroed as it grows): the scans of the parser read whole 16-byte blocks from any
// place up to the terminator, so no scan needs a byte loop for the end of a line.
constexpr std::size_t line_slack = 64;

// The line buffer: a growable text (the three variables of skedmemory's convention) with
// line_slack bytes after the room for its terminator.
struct Line {
    char *buf = nullptr;
    char *pos = nullptr;
    std::size_t size = 0;
    long first_line = 0;  // the input line (1-based, physical) on which the line started

    std::size_t length() const { return static_cast<std::size_t>(pos - buf); }
    void drop_last() { *--pos = '\0'; }
    // Makes room for `n` more bytes, the terminator and the slack; false when memory ran out.
    bool room(std::size_t n) {
        if (length() + n + 1 + line_slack <= size) return true;
        return grow(n);
    }
    // Appends [p, p + n), growing the buffer when needed; the text is not terminated.
    bool append(const char *p, std::size_t n) {
        if (!room(n)) return false;
        std::memcpy(pos, p, n);
        pos += n;
        return true;
    }
    bool grow(std::size_t n) {
        const std::size_t used = length();
        if (n > SIZE_MAX / 4 || size > SIZE_MAX / 4 - used) return false;
        const std::size_t wanted = std::max(used + n + 1 + line_slack, 2 * size);
        void *grown = sked::xrealloc(buf, wanted);
        if (grown == nullptr) return false;
        buf = static_cast<char *>(grown);
        std::memset(buf + size, 0, wanted - size);
        pos = buf + used;
        size = wanted;
        return true;
    }
};

enum class Read { line, end, out_of_memory };

void set_out_of_memory() {
    errno = ENOMEM;
    skederror_set_errno(SKED_NEWFAILED_ERROR);
}

// Reads the next logical line into `line`, which holds its text on Read::line. The reader
// always keeps the piece that follows a line in the look-ahead, because a line is complete
// only once the next piece shows that it is not continued.
// Puts the next piece of the line source in the look-ahead; false at the end of the input.
// The source writes a NUL-terminated text, so a NUL byte it delivers ends its piece. One that
// wrote no terminator within the buffer broke the protocol: its piece is cut to the buffer
// (nothing beyond it is read), counts as filling it and spoils its line.
bool next_source_piece(LineReader &r) {
    char *const temp = r.temp;
    temp[marker_index] = 1;
    temp[0] = '\0';
    {
        // Objects the line source makes for itself are not the parse's records.
        sked::blocks::Pause source_objects;
        if (r.source(temp, line_piece_size, r.user) == nullptr) return false;
    }
    r.temp_filled = temp[marker_index] == '\0';
    const void *nul = std::memchr(temp, '\0', line_piece_size);
    if (nul != nullptr) {
        r.temp_len = static_cast<std::size_t>(static_cast<const char *>(nul) - temp);
    } else {
        r.temp_len = marker_index;
        r.temp_filled = true;
        r.temp_bad = BadPiece::overlong;
        temp[marker_index] = '\0';
    }
    return true;
}

// ---- Lines straight from memory -------------------------------------------------------
//
// Bytes in memory (a string, a buffer, the chunks of a stream) are not cut into pieces: each
// physical line is searched for its LF as it is copied into the line buffer, and the first
// byte after the LF tells whether the next physical line continues it.
// The lines are the ones the piece protocol gives for the same text: a physical line has its
// LF and a CR right before that LF removed; a line that begins with a space or a horizontal
// tab continues a logical line that has text, without that one character; a UTF-8 byte order
// mark at the very start of the input is dropped; a NUL byte (only a buffer or a stream can
// hold one) spoils its logical line.

// A C string is read in windows of this many bytes: each window is searched for the
// terminator with memchr, which stops reading at the first match, so no byte after the
// terminator is ever read, and the line reader works on ranges of known length.
constexpr std::size_t c_string_window = 8192;

// The refill of a C string: the next window, up to the terminator when it lies in it (the
// last window).
bool refill_c_string(ByteInput &in) {
    const char *start = in.end;
    const void *nul = std::memchr(start, '\0', c_string_window);
    in.pos = start;
    if (nul != nullptr) {
        in.end = static_cast<const char *>(nul);
        in.refill = nullptr;
    } else {
        in.end = start + c_string_window;
    }
    return in.pos != in.end;
}

enum class Ended { none, newline, input, out_of_memory };

// Appends the physical line at the input position to `line`, up to its LF or the end of the
// input (the LF is consumed, not kept). Ended::none when no byte was left. Inlined into the
// line reader: a call per physical line cost about a fifth of the reader's instructions.
// While 32 bytes of the range are left, they are copied into the line and searched for the
// LF (and a NUL) in one step (the bytes copied past the LF land in the line buffer's slack);
// the last bytes of a range are searched with memchr.
[[gnu::always_inline]] inline Ended take_physical(LineReader &r, Line &line) {
    ByteInput &in = *r.bytes;
    bool any = false;
    for (;;) {
        if (in.pos == in.end) {
            if (in.refill == nullptr || !in.refill(in)) return any ? Ended::input : Ended::none;
            continue;
        }
#if defined(SKED_SCAN_SSE2)
        if (in.end - in.pos >= 32) {
            // Locals: the stores of the blocks could otherwise change any field as far as the
            // compiler knows.
            const char *src = in.pos;
            const char *const end = in.end;
            const unsigned nul_lanes = in.no_nul ? 0u : ~0u;
            char *dst = line.pos;
            const char *room_end = line.buf + line.size - line_slack - 1;
            unsigned nul = 0;
            do {
                if (room_end - dst < 32) {
                    line.pos = dst;
                    if (!line.room(32)) return Ended::out_of_memory;
                    dst = line.pos;
                    room_end = line.buf + line.size - line_slack - 1;
                }
                const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
                const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), lo);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), hi);
                const __m128i lf = _mm_set1_epi8('\n');
                const __m128i zero = _mm_setzero_si128();
                const unsigned newlines = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, lf))) |
                                          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, lf))) << 16;
                const unsigned nuls = (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, zero))) |
                                       static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, zero))) << 16) &
                                      nul_lanes;
                if (newlines != 0) {
                    const unsigned k = static_cast<unsigned>(std::countr_zero(newlines));
                    // The lanes before the LF (k < 32).
                    if ((nul | (nuls & ((2u << k) - 1) >> 1)) != 0) r.line_bad = BadPiece::nul;
                    line.pos = dst + k;
                    in.pos = src + k + 1;
                    return Ended::newline;
                }
                nul |= nuls;
                dst += 32;
                src += 32;
            } while (end - src >= 32);
            if (nul != 0) r.line_bad = BadPiece::nul;
            line.pos = dst;
            in.pos = src;
            any = true;
            if (in.pos == in.end) continue;
        }
#endif
        const std::size_t avail = static_cast<std::size_t>(in.end - in.pos);
        const char *stop = static_cast<const char *>(std::memchr(in.pos, '\n', avail));
        const bool newline = stop != nullptr;
        if (!newline) stop = in.end;
        const std::size_t n = static_cast<std::size_t>(stop - in.pos);
        if (!in.no_nul && std::memchr(in.pos, '\0', n) != nullptr) r.line_bad = BadPiece::nul;
        if (n > 0) {
            if (!line.append(in.pos, n)) return Ended::out_of_memory;
            any = true;
        }
        if (newline) {
            in.pos = stop + 1;
            return Ended::newline;
        }
        in.pos = stop;
    }
}

// The next byte of the input, fetching more when the range is used up; null at the end.
const char *peek_byte(ByteInput &in) {
    for (;;) {
        if (in.pos != in.end) return in.pos;
        if (in.refill == nullptr || !in.refill(in)) return nullptr;
    }
}

#if defined(SKED_SCAN_SSE2)
// The LF lanes of the 64 bytes from `p`.
inline unsigned long long newline_lanes(const char *p) {
    const __m128i lf = _mm_set1_epi8('\n');
    auto at = [&](int i) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        return static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, lf))));
    };
    return at(0) | at(16) << 16 | at(32) << 32 | at(48) << 48;
}

enum class Quick { line, no, out_of_memory };

// The logical line at the position of a C string, when each of its physical lines ends
// with an LF in the window and a byte of the window follows that LF (the one that tells
// whether the line goes on): the LFs come from a mask of 64 bytes at a time (kept in the
// input from one line to the next), each physical line is copied 32 bytes at a time and
// the line reader's other steps are the ones read_memory_line takes. Quick::no when the
// line does not lie so (nothing of the input is consumed; the general road reads it).
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline Quick read_window_line(LineReader &r, Line &line) {
    ByteInput &in = *r.bytes;
    const char *p = in.pos;  // where the physical line being read starts
    const char *lf = nullptr;
    long physical = 0;
    for (;;) {
        for (const char *q = p;;) {
            if (in.mask_base == nullptr || static_cast<std::size_t>(q - in.mask_base) >= 64) {
                if (in.end - q < 64) return Quick::no;
                in.mask_base = q;
                in.lf_mask = newline_lanes(q);
            }
            const unsigned long long m = in.lf_mask >> (q - in.mask_base);
            if (m != 0) {
                lf = q + std::countr_zero(m);
                break;
            }
            q = in.mask_base + 64;
        }
        if (in.end - lf < 2) return Quick::no;
        std::size_t n = static_cast<std::size_t>(lf - p);
        if (n > 0 && lf[-1] == '\r') --n;  // CR LF
        if (!line.room(n)) return Quick::out_of_memory;
        char *dst = line.pos;
        if (static_cast<std::size_t>(in.end - p) >= ((n + 31) & ~std::size_t{31})) {
            for (std::size_t i = 0; i < n; i += 32) {
                const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
                const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), lo);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i + 16), hi);
            }
        } else {
            std::memcpy(dst, p, n);
        }
        line.pos = dst + n;
        ++physical;
        // A line made of nothing but its line end is never continued.
        if (line.pos == line.buf || (lf[1] != ' ' && lf[1] != '\t')) break;
        p = lf + 2;  // the next physical line, without its space or tab
    }
    *line.pos = '\0';
    r.lines_read += physical;
    in.pos = lf + 1;
    return Quick::line;
}
#endif

#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline Read read_memory_line(LineReader &r, Line &line) {
    line.pos = line.buf;
    r.line_bad = BadPiece::none;
    line.first_line = r.lines_read + 1;
#if defined(SKED_SCAN_SSE2)
    if (r.bytes->no_nul && !r.at_input_start) {
        const Quick q = read_window_line(r, line);
        if (q == Quick::line) return Read::line;
        if (q == Quick::out_of_memory) {
            r.reset();
            return Read::out_of_memory;
        }
        line.pos = line.buf;
    }
#endif
    Ended e = take_physical(r, line);
    if (e == Ended::none) {
        *line.pos = '\0';
        return Read::end;
    }
    if (r.at_input_start) {
        r.at_input_start = false;
        if (line.length() >= 3 && std::memcmp(line.buf, byte_order_mark, 3) == 0) {
            std::memmove(line.buf, line.buf + 3, line.length() - 3);
            line.pos -= 3;
        }
    }
    std::size_t physical_start = 0;  // where the physical line taken last starts in the buffer
    while (e == Ended::newline) {
        ++r.lines_read;
        if (line.length() > physical_start && line.pos[-1] == '\r') --line.pos;  // CR LF
        // A line made of nothing but its line end is never continued.
        if (line.length() == 0) break;
        const char *next = peek_byte(*r.bytes);
        if (next == nullptr || (*next != ' ' && *next != '\t')) break;
        ++r.bytes->pos;
        physical_start = line.length();
        e = take_physical(r, line);
    }
    if (e == Ended::out_of_memory) {
        r.reset();
        return Read::out_of_memory;
    }
    *line.pos = '\0';
    return Read::line;
}

Read read_logical_line(LineReader &r, Line &line) {
    line.pos = line.buf;
    *line.pos = '\0';
    r.line_bad = BadPiece::none;
    line.first_line = r.lines_read + 1;  // the look-ahead, if any, starts the line
    // Where the physical line being appended starts in the buffer: a CR before its LF
    // belongs to its line end only when it is part of that same physical line.
    std::size_t physical_start = 0;
    char *const temp = r.temp;
    for (;;) {
        if (r.temp_len > 0) {
            const char *piece = temp + r.temp_start;
            const bool ends_line = piece[r.temp_len - 1] == '\n';
            if (r.temp_bad != BadPiece::none) r.line_bad = r.temp_bad;
            r.temp_bad = BadPiece::none;
            if (!r.buffer_full) physical_start = line.length();
            r.buffer_full = r.temp_filled && !ends_line;
            if (!line.append(piece, r.temp_len)) {
                r.reset();
                return Read::out_of_memory;
            }
            *line.pos = '\0';
            r.temp_len = 0;
            r.temp_start = 0;
            if (ends_line) ++r.lines_read;
            // CR LF ends a line exactly as LF does (RFC 2445 writes CR LF).
            const std::size_t n = line.length();
            if (ends_line && n >= 2 && n - 2 >= physical_start && line.buf[n - 2] == '\r') {
                line.drop_last();
                line.pos[-1] = '\n';
            }
        }

        if (!next_source_piece(r)) {
            temp[0] = '\0';
            r.at_input_start = true;
            if (line.length() == 0) return Read::end;
            break;
        }
        r.temp_start = 0;
        if (r.at_input_start) {
            r.at_input_start = false;
            r.lines_read = 0;
            // A UTF-8 byte order mark at the very start of an input is not part of the text.
            if (r.temp_len >= 3 && std::memcmp(temp, byte_order_mark, 3) == 0) {
                r.temp_start = 3;
                r.temp_len -= 3;
            }
        }

        // A piece that begins with a space or a horizontal tab continues the line before it
        // (RFC 2445 section 4.1): that one character and the line end go. A line made of
        // nothing but its line end is never continued.
        const std::size_t n = line.length();
        if (n >= 2 && line.buf[n - 1] == '\n' && r.temp_len > 0 &&
            (temp[r.temp_start] == ' ' || temp[r.temp_start] == '\t')) {
            line.drop_last();
            ++r.temp_start;
            --r.temp_len;
            continue;
        }
        if (r.buffer_full) continue;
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
constexpr const char *msg_no_value = "No ':' and value after the parameters";
constexpr const char *msg_value_format =
    "Can't parse as %s value in %s property. Removing entire property";
constexpr const char *msg_item_format =
    "Can't parse as %s value in %s property. Removing the item '%.*s' of the list";
constexpr const char *msg_missing_end =
    "Missing END tag for this component. Closing component at end of input.";
constexpr const char *msg_surplus_end = "END without a matching BEGIN";
constexpr const char *msg_nul_byte = "Line holds a NUL byte (shown as U+FFFD)";
constexpr const char *msg_overlong_piece =
    "The line source wrote more than it was asked for; line not read";

constexpr std::size_t error_buffer_size = 1024;

// A new error property "<message>: '<text>'" with its X-SKD-ERRORTYPE parameter; null when
// memory runs out. The text is quoted whole however long it is: for the parser's errors it
// is the content line that could not be read, and nothing of it may be lost.
skedproperty make_error(const char *text, const char *message, skedparameter_xskderrortype type,
                        int lineno, std::size_t whole_up_to = SIZE_MAX, std::size_t cut_to = 0) {
    const std::size_t message_len = std::strlen(message);
    char head_local[error_buffer_size];
    char *head = message_len + 3 <= sizeof head_local
                     ? head_local
                     : static_cast<char *>(sked::xmalloc(message_len + 3));
    if (head == nullptr) return nullptr;
    std::memcpy(head, message, message_len);
    std::memcpy(head + message_len, ": ", 3);
    char *buf = sked::quote_message(head, text, whole_up_to, cut_to);
    if (head != head_local) sked::xfree(head);
    if (buf == nullptr) return nullptr;

    // Built as the X-SKD-ERROR constructor with one parameter would build it, in two steps
    // so that on allocation failure the ownership of each part stays plain.
    // A property that could not be made whole is never handed out: null means out of memory.
    skedproperty error = skedproperty_new_xskderror(buf);
    if (error != nullptr) {
        error->lineno = lineno;
        skedparameter param = skedparameter_new_xskderrortype(type);
        if (param != nullptr) {
            sked::property_add_parameter(error, param);
        } else {
            skedproperty_free(error);
            error = nullptr;
        }
    }
    sked::xfree(buf);
    return error;
}

// The kind of a property the parser made (always one of the enumeration), read without the
// argument checks of skedproperty_isa.
inline skedproperty_kind kind_of(skedproperty prop) { return static_cast<skedproperty_kind>(prop->kind); }

// The default value kind of a property kind the parser made (always one of the enumeration),
// from a table made from the enumeration's map at compile time, so that no property costs a
// call for it.
constexpr auto default_value_kinds = [] {
    std::array<skedvalue_kind, SKED_NO_PROPERTY + 1> t{};
    for (auto &k : t) k = SKED_NO_VALUE;
    // The first row of a kind counts, as in the enumeration's own lookup.
    for (const auto &row : sked::detail::propval_map) {
        if (row.value == SKED_NO_VALUE) break;
        auto &k = t[static_cast<std::size_t>(row.prop)];
        if (k == SKED_NO_VALUE) k = row.value;
    }
    return t;
}();
inline skedvalue_kind default_value_kind(skedproperty_kind kind) {
    return default_value_kinds[static_cast<std::size_t>(kind)];
}

// Appends `prop`, a property the parser has just made (in no list yet), to `comp`. Linking
// allocates nothing, so it always succeeds; the callers keep their checks for a list that
// would be made on first use.
bool attach_property(skedcomponent comp, skedproperty prop) {
    sked::component_link_new_property(comp, prop);
    return true;
}

// Gives a property the parser has just made, which holds no value yet, its first value.
inline void give_value(skedproperty prop, skedvalue value) {
    prop->value = value;
    value->parent = prop;
}

bool insert_error_checked(skedcomponent comp, const char *text, const char *message,
                          skedparameter_xskderrortype type, int lineno) {
    skedproperty error = make_error(text, message, type, lineno);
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

// Error properties met while one content line is read, kept until the line's property has
// its place in the component, so that they stand right after it (or, when the property is
// dropped, where it would have stood). Each one it holds is owned until flushed or dropped.
class HeldErrors {
public:
    HeldErrors() = default;
    HeldErrors(const HeldErrors &) = delete;
    HeldErrors &operator=(const HeldErrors &) = delete;
    ~HeldErrors() { drop(); }

    // A new error about `text`, read on input line `lineno`; false when memory ran out.
    bool add(const char *text, const char *message, skedparameter_xskderrortype type, int lineno) {
        skedproperty error = make_error(text, message, type, lineno);
        if (error == nullptr) return false;
        if (items_.push(error)) return true;
        skedproperty_free(error);
        return false;
    }
    // Appends every held error to `comp`, in order; false when memory ran out (the ones not
    // appended are released).
    bool flush(skedcomponent comp) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (!attach_property(comp, static_cast<skedproperty>(items_.at(i)))) {
                for (std::size_t j = i + 1; j < items_.size(); ++j)
                    skedproperty_free(static_cast<skedproperty>(items_.at(j)));
                items_.clear();
                return false;
            }
        }
        items_.clear();
        return true;
    }
    void drop() {
        for (std::size_t i = 0; i < items_.size(); ++i)
            skedproperty_free(static_cast<skedproperty>(items_.at(i)));
        items_.clear();
    }

private:
    PtrStack items_;
};

// A growable NUL-terminated text on the library's allocator, for the pieces of a line that
// must be changed (unquoted, decoded) or terminated before they are handed on.
class TextBuf {
public:
    TextBuf() = default;
    TextBuf(const TextBuf &) = delete;
    TextBuf &operator=(const TextBuf &) = delete;
    ~TextBuf() { sked::xfree(buf_); }

    void clear() { len_ = 0; }
    bool append(const char *p, std::size_t n) {
        if (len_ + n + 1 > cap_) {
            std::size_t cap = cap_ == 0 ? 64 : cap_;
            while (cap < len_ + n + 1) cap *= 2;
            void *grown = sked::xrealloc(buf_, cap);
            if (grown == nullptr) return false;
            buf_ = static_cast<char *>(grown);
            cap_ = cap;
        }
        std::memcpy(buf_ + len_, p, n);
        len_ += n;
        return true;
    }
    bool push(char c) { return append(&c, 1); }
    // The text, terminated; null only when nothing could ever be allocated.
    const char *c_str() {
        if (!append("", 0)) return nullptr;
        buf_[len_] = '\0';
        return buf_;
    }
    std::size_t size() const { return len_; }

private:
    char *buf_ = nullptr;
    std::size_t len_ = 0;
    std::size_t cap_ = 0;
};

// ---- Names ---------------------------------------------------------------------------

// The longest name of the vocabulary (component, property and parameter names) has fewer
// characters than this; a longer name can only be an extension.
constexpr std::size_t vocabulary_name_max = 24;

// Classes of bytes, one table for the scans of names and parameter values.
enum : unsigned char {
    name_char = 1,  // a letter, a digit or '-': the characters of names
    value_stop = 2, // ',', ';', ':' or the terminator: the end of a bare parameter value item
    dquote = 4,     // '"'
    caret = 8,      // '^', which starts an RFC 6868 escape
    control = 16,   // a control character other than HTAB: no parameter value holds one
    lower = 32,     // a lower-case letter
};

constexpr std::array<unsigned char, 256> byte_class = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            t[c] |= name_char;
        if ((c < 0x20 && c != '\t') || c == 0x7f) t[c] |= control;
        if (c >= 'a' && c <= 'z') t[c] |= lower;
    }
    t[','] |= value_stop;
    t[';'] |= value_stop;
    t[':'] |= value_stop;
    t[0] |= value_stop;
    t['"'] |= dquote;
    t['^'] |= caret;
    return t;
}();

inline unsigned class_of(char c) { return byte_class[static_cast<unsigned char>(c)]; }
inline bool is_name_char(unsigned char c) { return (byte_class[c] & name_char) != 0; }

// The scans below read the line 16 bytes at a time with SSE2 while a whole block lies before
// the line's terminator `end`, and byte by byte (with the table) for the rest.
#if defined(SKED_SCAN_SSE2)
inline __m128i block_at(const char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline __m128i bytes_equal(__m128i w, char c) { return _mm_cmpeq_epi8(w, _mm_set1_epi8(c)); }
// The bytes of `w` from `lo` to `hi` (unsigned).
inline __m128i bytes_within(__m128i w, unsigned char lo, unsigned char hi) {
    const __m128i t = _mm_sub_epi8(w, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(hi - lo))), t);
}
inline unsigned lanes(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
// The lanes before the first set bit of `stops` (all 16 when there is none).
inline unsigned lanes_before(unsigned stops) {
    return (stops - 1) & ~stops & 0xFFFFu;  // stops - 1 sets the lanes below the lowest set one
}
// The classes caret, dquote and control of the bytes of `w` in the lanes `mask`.
inline unsigned value_classes(__m128i w, unsigned mask) {
    const __m128i ctl = _mm_or_si128(_mm_andnot_si128(bytes_equal(w, '\t'), bytes_within(w, 0, 0x1f)),
                                     bytes_equal(w, '\x7f'));
    return ((lanes(bytes_equal(w, '^')) & mask) != 0 ? unsigned{caret} : 0u) |
           ((lanes(bytes_equal(w, '"')) & mask) != 0 ? unsigned{dquote} : 0u) | ((lanes(ctl) & mask) != 0 ? unsigned{control} : 0u);
}
#endif

// The end of the run of name characters from `p`, in the line buffer (up to its terminator,
// which ends every run).
inline const char *name_end(const char *p) {
#if defined(SKED_SCAN_SSE2)
    for (;;) {
        const __m128i w = block_at(p);
        // A letter of either case is a lower-case letter once the case bit is set.
        const __m128i names = _mm_or_si128(bytes_within(_mm_or_si128(w, _mm_set1_epi8(0x20)), 'a', 'z'),
                                           _mm_or_si128(bytes_within(w, '0', '9'), bytes_equal(w, '-')));
        const unsigned stops = ~lanes(names) & 0xFFFFu;
        if (stops != 0) return p + std::countr_zero(stops);
        p += 16;
    }
#else
    while (class_of(*p) & name_char) ++p;
    return p;
#endif
}

#if defined(SKED_SCAN_SSE2)
// The lanes of `w` that may need a class noted: '^', '"' and control characters (NUL too).
inline unsigned special_lanes(__m128i w) {
    return lanes(_mm_or_si128(_mm_or_si128(bytes_equal(w, '^'), bytes_equal(w, '"')),
                              _mm_or_si128(bytes_within(w, 0, 0x1f), bytes_equal(w, '\x7f'))));
}
#endif

// The first ';' or ':' from `p`, in the line buffer, or its terminator: where the name of a
// content line ends (a name holds neither).
inline const char *name_delimiter(const char *p) {
#if defined(SKED_SCAN_SSE2)
    for (;;) {
        const __m128i w = block_at(p);
        const unsigned stops = lanes(_mm_or_si128(_mm_or_si128(bytes_equal(w, ';'), bytes_equal(w, ':')),
                                                  bytes_equal(w, '\0')));
        if (stops != 0) return p + std::countr_zero(stops);
        p += 16;
    }
#else
    return p + std::strcspn(p, ";:");
#endif
}

// The end of the bare parameter value item from `p`, in the line buffer: its first ',', ';',
// ':' or the terminator; `seen` gets the classes of the bytes before it. Most items hold no
// byte with a class to note, which one mask tells.
inline const char *bare_item_end(const char *p, unsigned &seen) {
#if defined(SKED_SCAN_SSE2)
    for (;;) {
        const __m128i w = block_at(p);
        const unsigned stops = lanes(_mm_or_si128(_mm_or_si128(bytes_equal(w, ','), bytes_equal(w, ';')),
                                                  _mm_or_si128(bytes_equal(w, ':'), bytes_equal(w, '\0'))));
        const unsigned before = lanes_before(stops);
        if ((special_lanes(w) & before) != 0) seen |= value_classes(w, before);
        if (stops != 0) return p + std::countr_zero(stops);
        p += 16;
    }
#else
    unsigned c;
    while (!((c = class_of(*p)) & value_stop)) {
        seen |= c;
        ++p;
    }
    return p;
#endif
}

// The end of the quoted text from `p` (just after its opening quote), in the line buffer: the
// closing quote, or the terminator when there is none; `seen` gets the classes of the bytes
// before it.
inline const char *quoted_end(const char *p, unsigned &seen) {
#if defined(SKED_SCAN_SSE2)
    for (;;) {
        const __m128i w = block_at(p);
        const unsigned stops = lanes(_mm_or_si128(bytes_equal(w, '"'), bytes_equal(w, '\0')));
        const unsigned before = lanes_before(stops);
        if ((special_lanes(w) & before) != 0) seen |= value_classes(w, before);
        if (stops != 0) return p + std::countr_zero(stops);
        p += 16;
    }
#else
    for (; *p != '"' && *p != '\0'; ++p) seen |= class_of(*p);
    return p;
#endif
}

// RFC 5545 names (iana-token, x-name): one or more letters, digits and hyphens.
bool is_token(const char *p, std::size_t n) {
    if (n == 0) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!is_name_char(static_cast<unsigned char>(p[i]))) return false;
    return true;
}

// Names are matched without regard to case (RFC 5545 section 2): the upper-case form of a
// name short enough to be in the vocabulary, terminated, in `out`; false for a longer one.
bool upper_name(const char *p, std::size_t n, char (&out)[vocabulary_name_max]) {
    if (n >= vocabulary_name_max) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        out[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    }
    out[n] = '\0';
    return true;
}

// Whether the name [p, p + n) is `lower` (a word of lower-case letters) in any case: a byte
// with the case bit set is a letter of `lower` exactly when it is that letter in either case.
inline bool is_word(const char *p, std::size_t n, const char *lower) {
    for (std::size_t i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) | 0x20u) != static_cast<unsigned char>(lower[i])) return false;
    return lower[n] == '\0';
}

inline bool has_lower_case(const char *p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (class_of(p[i]) & lower) return true;
    return false;
}

// `lookup` (a name -> kind map of skedenums, whose names are upper case; `miss` when it has
// none) of the name [p, p + n), which lies in the parser's own line buffer, without regard to
// case. The name is looked up where it stands, as calendars mostly write names in upper case;
// only a name not found that holds a lower-case letter is looked up again in upper case.
template <class Kind, class Lookup>
[[gnu::always_inline]] inline Kind vocabulary_kind(const char *p, std::size_t n, Lookup lookup, Kind miss) {
    if (n >= vocabulary_name_max) return miss;
    const Kind found = lookup(p, n);
    if (found != miss || !has_lower_case(p, n)) return found;
    char upper[vocabulary_name_max] = {};  // read 16 bytes at a time
    upper_name(p, n, upper);
    return lookup(upper, n);
}

// The properties whose value RFC 5545 makes a comma-separated list: only there do commas
// separate values; every other value is read whole.
constexpr auto list_properties = [] {
    std::array<bool, SKED_NO_PROPERTY + 1> t{};
    for (skedproperty_kind k : {SKED_CATEGORIES_PROPERTY, SKED_RESOURCES_PROPERTY, SKED_RDATE_PROPERTY,
                                SKED_EXDATE_PROPERTY, SKED_FREEBUSY_PROPERTY})
        t[static_cast<std::size_t>(k)] = true;
    return t;
}();
// `kind` is one the parser made: one of the enumeration.
inline bool is_list_property(skedproperty_kind kind) { return list_properties[static_cast<std::size_t>(kind)]; }

// The end of the list item that starts at `p`: the next comma that no backslash escapes, or
// the terminator. A backslash escapes the one character after it (RFC 5545 section 3.3.11).
const char *item_end(const char *p) {
    for (;;) {
        p += std::strcspn(p, ",\\");
        if (*p != '\\') return p;
        if (p[1] == '\0') return p + 1;
        p += 2;  // the backslash and the character it escapes
    }
}

// Appends the parameter text [p, end) to `out` with RFC 6868 decoded: ^n is a newline, ^^ a
// caret, ^' a double quote; a caret before any other character stays as it is. False when
// memory ran out.
bool append_decoded(TextBuf &out, const char *p, const char *end) {
    while (p < end) {
        const char *run = p;
        const void *at = std::memchr(p, '^', static_cast<std::size_t>(end - p));
        p = at != nullptr ? static_cast<const char *>(at) : end;
        if (!out.append(run, static_cast<std::size_t>(p - run))) return false;
        if (p == end) break;
        char decoded = 0;
        if (p + 1 < end) {
            switch (p[1]) {
            case 'n': decoded = '\n'; break;
            case '^': decoded = '^'; break;
            case '\'': decoded = '"'; break;
            default: break;
            }
        }
        if (!out.push(decoded != 0 ? decoded : '^')) return false;
        p += decoded != 0 ? 2 : 1;
    }
    return true;
}

// What reading one parameter value gave.
enum class ParamText { ok, bad, unterminated, out_of_memory };

// Reads the parameter value from `*pos` (just after its '=') up to the ',', ';' or ':' or the
// end that follows its last item, into `out`: items separated by commas, each quoted (up to
// the next double quote; ';', ':' and ',' inside are text) or bare, quotes removed, RFC 6868
// decoded, joined by commas. A value is bad when it holds a control character (RFC 5545
// section 3.1: SAFE-CHAR and QSAFE-CHAR exclude CONTROL), a quote inside bare text or text
// after a closing quote; an unterminated quote leaves no place where the value could end.
// The text read is [*text, *text + *len): in `out`, terminated, or, for a value of one bare
// item without a caret (most of them) or of one quoted item without a caret, where it stands
// in the line (not terminated there), with `*in_line` set.
ParamText read_param_text(const char *line, const char **pos, TextBuf &out, const char **text,
                          std::size_t *len, bool *in_line) {
    const char *p = *pos;
    unsigned seen = 0;
    *in_line = false;
    if (*p != '"') {
        const char *stop = bare_item_end(p, seen);
        if (*stop != ',' && !(seen & caret)) {
            *text = p;
            *len = static_cast<std::size_t>(stop - p);
            *in_line = true;
            *pos = stop;
            return (seen & (control | dquote)) != 0 ? ParamText::bad : ParamText::ok;
        }
        seen = 0;
    } else {
        // One quoted item without a caret (a name with a comma, say): its text between the
        // quotes, where it stands.
        const char *close = quoted_end(p + 1, seen);
        if (*close == '"' && !(seen & caret) && (class_of(close[1]) & value_stop) && close[1] != ',') {
            *text = p + 1;
            *len = static_cast<std::size_t>(close - p - 1);
            *in_line = true;
            *pos = close + 1;
            return (seen & control) != 0 ? ParamText::bad : ParamText::ok;
        }
        seen = 0;
    }
    out.clear();
    for (;;) {
        const char *start = p;
        if (*p == '"') {
            ++start;
            p = quoted_end(p + 1, seen);
            if (*p == '\0') return ParamText::unterminated;
            if (!append_decoded(out, start, p)) return ParamText::out_of_memory;
            ++p;
            if (!(class_of(*p) & value_stop)) {
                seen |= dquote;  // text after the closing quote: skip to the next parameter
                const char *d = scan_for(line, p, ';', ':');
                p = d != nullptr ? d : p + std::strlen(p);
            }
        } else {
            p = bare_item_end(p, seen);
            if (!(seen & caret) ? !out.append(start, static_cast<std::size_t>(p - start))
                                : !append_decoded(out, start, p))
                return ParamText::out_of_memory;
        }
        if (*p != ',') break;
        if (!out.push(',')) return ParamText::out_of_memory;
        ++p;
    }
    *pos = p;
    if ((*text = out.c_str()) == nullptr) return ParamText::out_of_memory;
    *len = out.size();
    return (seen & (control | dquote)) != 0 ? ParamText::bad : ParamText::ok;
}

// A NUL written over one byte of the line for the moment, so that a text in the line ends
// there (a list item, whose value reader may read up to a NUL); restore() puts the byte
// back (before anything quotes the line).
struct Cut {
    char *at = nullptr;
    char saved = 0;
    void make(const char *where) {
        at = const_cast<char *>(where);  // the parser's own line buffer
        saved = *at;
        *at = '\0';
    }
    void restore() {
        if (at != nullptr) *at = saved;
        at = nullptr;
    }
};

// Enumerated parameters met before, known by their bytes. Calendars repeat the same few
// parameters on line after line (ROLE=REQ-PARTICIPANT;, PARTSTAT=ACCEPTED;), and what a
// parameter becomes depends on its bytes alone, up to the ';' or ':' after it: once such a
// text has made an enumerated parameter without any error, the memo keeps its kind and
// member, keyed by those bytes with their delimiter. The next parameter with the same bytes
// is made from them at once, without the scans and the two lookups that found them the first
// time. Only parameters of one bare item of at most `longest` bytes are kept (a text with a
// quote, a comma, a caret or a control character never is), and not VALUE, which also sets
// the line's value kind. Texts (CN=..., TZID=...) are not kept: most differ from line to
// line and would only push the enumerated ones out, and the road of a text has no lookup of
// its value to save.
class ParamMemo {
public:
    static constexpr std::size_t longest = 24;  // a parameter with its delimiter

    struct Entry {
        std::uint64_t w[3];  // the bytes, little-endian, zero past the length
        int member;          // the enumerated member
        int kind;            // a skedparameter_kind
    };

    // The parameter whose bytes start at `p` (in the line buffer: 32 bytes can be read from any
    // place up to its terminator), with the length of its bytes and delimiter in *len; null
    // when the memo has none. Most parameters the memo does not hold (CN=..., TZID=...) are
    // told by their first four bytes, which no parameter it holds begins with.
    const Entry *find(const char *p, std::size_t *len) const {
        const unsigned f = prefix_bit(p);
        if (((prefixes_[f >> 6] >> (f & 63)) & 1) == 0) return nullptr;
        const std::size_t n = delimited_length(p);
        if (n == 0 || n > longest) return nullptr;
        std::uint64_t w[3];
        const std::uint64_t h = hash(p, n, w);
        *len = n;
        if (holds(first_slot(h), n, w)) return &entries_[first_slot(h)];
        if (holds(second_slot(h), n, w)) return &entries_[second_slot(h)];
        return nullptr;
    }

    // Keeps what the parameter of the `n` bytes at `p` made (its last byte the delimiter). Out
    // of line: it is called for the first of each text only.
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    void keep(const char *p, std::size_t n, int kind, int member) {
        if (n > longest) return;
        std::uint64_t w[3];
        const std::uint64_t h = hash(p, n, w);
        // Each text has two slots: the second when the first holds another text already.
        std::size_t b = first_slot(h);
        if (length_[b] != 0 && length_[second_slot(h)] == 0) b = second_slot(h);
        Entry &e = entries_[b];
        for (int i = 0; i < 3; ++i) e.w[i] = w[i];
        e.member = member;
        e.kind = kind;
        length_[b] = static_cast<std::uint8_t>(n);
        const unsigned f = prefix_bit(p);
        prefixes_[f >> 6] |= std::uint64_t{1} << (f & 63);
    }

private:
    static constexpr std::size_t slots = 256;

    // The masks of the three words of a text of each length up to `longest`.
    static constexpr auto masks = [] {
        std::array<std::array<std::uint64_t, 3>, longest + 1> m{};
        for (std::size_t n = 0; n <= longest; ++n)
            for (std::size_t i = 0; i < 3; ++i) m[n][i] = sked::names::low_bytes(n > 8 * i ? n - 8 * i : 0);
        return m;
    }();

    // The bit of the 256 that stands for the first four bytes at `p`.
    static unsigned prefix_bit(const char *p) { return (sked::names::load4(p) * 0x9E3779B1u) >> 24; }

    // The length of the bytes from `p` up to and including the first ';' or ':' among the
    // next 32, or 0 when there is none.
    static std::size_t delimited_length(const char *p) {
#if defined(SKED_SCAN_SSE2)
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        const unsigned stops =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(';')),
                                                                 _mm_cmpeq_epi8(a, _mm_set1_epi8(':'))))) |
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(';')),
                                                                 _mm_cmpeq_epi8(b, _mm_set1_epi8(':')))))
                << 16;
        return stops != 0 ? static_cast<std::size_t>(std::countr_zero(stops)) + 1 : 0;
#else
        for (std::size_t i = 0; i < 32; ++i)
            if (p[i] == ';' || p[i] == ':') return i + 1;
        return 0;
#endif
    }

    static std::size_t first_slot(std::uint64_t h) { return static_cast<std::size_t>(h >> 56); }
    static std::size_t second_slot(std::uint64_t h) { return static_cast<std::size_t>(h >> 48) & (slots - 1); }

    // Whether slot `b` holds the `n` bytes whose masked words are `w`.
    bool holds(std::size_t b, std::size_t n, const std::uint64_t (&w)[3]) const {
        const Entry &e = entries_[b];
        return length_[b] == n && ((e.w[0] ^ w[0]) | (e.w[1] ^ w[1]) | (e.w[2] ^ w[2])) == 0;
    }

    // The masked words of the `n` bytes at `p` (n at most `longest`) in w, and their hash.
    static std::uint64_t hash(const char *p, std::size_t n, std::uint64_t (&w)[3]) {
        using sked::names::load8_le;
        const auto &m = masks[n];
        w[0] = load8_le(p) & m[0];
        w[1] = load8_le(p + 8) & m[1];
        w[2] = load8_le(p + 16) & m[2];
        return (w[0] * 0x9E3779B97F4A7C15ull + w[1] * 0xC2B2AE3D27D4EB4Full + w[2] + n) * 0xD6E8FEB86659FD93ull;
    }

    std::uint8_t length_[slots] = {};  // 0: the slot is empty
    std::uint64_t prefixes_[4] = {};   // the prefix bits of the parameters held
    Entry entries_[slots];
};

class Parser {
public:
    Parser(skedparser_line_gen_func source, void *user) {
        reader_.source = source;
        reader_.user = user;
    }
    explicit Parser(ByteInput &bytes) { reader_.bytes = &bytes; }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;
    ~Parser() { skedmemory_free_buffer(line_.buf); }

    skedcomponent run();

private:
    // What reading the parameters of a line gave.
    struct Params {
        bool ok = true;               // false: memory ran out
        const char *value = nullptr;  // the value text; null when the line has none
        const char *failure = msg_no_value;  // why there is no value
        skedvalue_kind kind = SKED_NO_VALUE;
    };

    skedcomponent innermost() const { return static_cast<skedcomponent>(components_.top()); }
    bool handle_line(const char *line);
    bool reject_line(BadPiece why);
    bool begin_component(const char *line, char delim, const char *pos);
    bool end_component(const char *line);
    bool read_property(skedcomponent comp, const char *line, std::size_t name_len, const char *pos);
    skedproperty new_property(const char *name, std::size_t name_len, bool *oom);
    Params read_parameters(skedproperty prop, const char *line, const char *pos);
    bool add_parameter(skedproperty prop, const char *line, const char *name, std::size_t name_len,
                       const char *text, std::size_t text_len, bool in_line, Params &out,
                       skedparameter *made_param);
    bool read_values(skedcomponent comp, skedproperty prop, const char *line, const Params &params);
    bool value_error(skedcomponent comp, skedproperty_kind pkind, const char *line,
                     skedvalue_kind kind, const char *item, std::size_t item_len, bool whole);
    bool place(skedcomponent comp, skedproperty prop, bool first);
    bool attach_top_level(skedcomponent comp);
    skedcomponent result();
    skedcomponent give_up();

    // First member: the records of the parse are cut from chunks while the parser lives.
    sked::blocks::Scope blocks_;
    LineReader reader_;  // this parse's own: a line source may start another parse
    Line line_;
    PtrStack components_;   // open components; the top is the innermost
    PtrStack begin_lines_;  // the input line of each open component's BEGIN, alike
    int lineno_ = 0;        // the input line on which the line being read started
    const char *line_end_ = nullptr;  // the terminator of the line being read
    PtrStack top_level_;    // closed top-level components, in order
    HeldErrors held_;       // errors of the line being read, until its property is placed
    HeldErrors orphans_;    // errors met before any top-level component could hold them
    TextBuf name_;          // an extension name, terminated
    TextBuf text_;          // a parameter value unquoted and decoded
    ParamMemo memo_;        // parameters met before in this parse
};

skedcomponent Parser::run() {
    line_.size = 256;
    line_.buf = static_cast<char *>(skedmemory_new_buffer(line_.size));
    if (line_.buf == nullptr) return give_up();
    line_.pos = line_.buf;

    for (;;) {
        const Read r = reader_.bytes != nullptr ? read_memory_line(reader_, line_)
                                                : read_logical_line(reader_, line_);
        if (r == Read::end) break;
        if (r == Read::out_of_memory) return give_up();
        lineno_ = line_.first_line > INT_MAX ? INT_MAX : static_cast<int>(line_.first_line);
        if (reader_.line_bad != BadPiece::none) {
            if (!reject_line(reader_.line_bad)) return give_up();
            continue;
        }
        line_end_ = line_.pos;
        if (!handle_line(line_.buf)) return give_up();
    }

    // Components still open are closed from the innermost outwards; the error that says so
    // points at the component's BEGIN line.
    while (!components_.empty()) {
        skedcomponent comp = innermost();
        lineno_ = static_cast<int>(reinterpret_cast<std::intptr_t>(begin_lines_.top()));
        if (!insert_error_checked(comp, " ", msg_missing_end,
                                  SKED_XSKDERRORTYPE_COMPONENTPARSEERROR, lineno_))
            return give_up();
        if (!end_component(nullptr)) return give_up();
    }
    return result();
}

// The one top-level component, or a root holding all of them in order; null when none was
// read.
skedcomponent Parser::result() {
    skedcomponent root = nullptr;
    if (top_level_.size() == 1) {
        root = static_cast<skedcomponent>(top_level_.at(0));
    } else if (top_level_.size() > 1) {
        root = skedcomponent_new(SKED_XROOT_COMPONENT);
        if (root == nullptr) return give_up();
        for (std::size_t i = 0; i < top_level_.size(); ++i)
            sked::component_add_component(root, static_cast<skedcomponent>(top_level_.at(i)));
    }
    top_level_.clear();
    orphans_.drop();  // no component was ever read that could hold them
    return root;
}

// Out of memory: nothing of the tree is returned and nothing is left behind. Open
// components are not attached to their parents yet, so each is released on its own.
skedcomponent Parser::give_up() {
    held_.drop();
    orphans_.drop();
    for (std::size_t i = 0; i < top_level_.size(); ++i)
        skedcomponent_free(static_cast<skedcomponent>(top_level_.at(i)));
    top_level_.clear();
    while (!components_.empty()) skedcomponent_free(static_cast<skedcomponent>(components_.pop()));
    set_out_of_memory();
    return nullptr;
}

#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline bool Parser::handle_line(const char *line) {
    if (line[0] == '\0' || (line[0] == '\n' && line[1] == '\0')) return true;  // a blank line
    // Names are letters, digits and hyphens; anything else up to the delimiter makes the
    // name no name, which new_property reports.
    const char *end = name_delimiter(line);
    const std::size_t name_len = static_cast<std::size_t>(end - line);
    const char delim = line[name_len];
    if (delim == '\0') {
        skedcomponent comp = innermost();
        if (comp == nullptr) return true;  // text outside any component is ignored
        return insert_error_checked(comp, line, msg_data_line, SKED_XSKDERRORTYPE_COMPONENTPARSEERROR, lineno_);
    }
    const char *pos = line + name_len + 1;
    // Most lines are neither BEGIN nor END: test the length first.
    if (name_len == 5 && is_word(line, 5, "begin")) return begin_component(line, delim, pos);
    if (name_len == 3 && is_word(line, 3, "end")) return end_component(line);
    skedcomponent comp = innermost();
    if (comp == nullptr) return true;  // text outside any component is ignored
    return read_property(comp, line, name_len, pos);
}

bool Parser::begin_component(const char *line, char delim, const char *pos) {
    const std::size_t n = static_cast<std::size_t>(line_end_ - pos);
    skedcomponent_kind kind = SKED_NO_COMPONENT;
    if (delim == ':' && n < vocabulary_name_max) {
        // Looked up as written first, as property names are: calendars write names in upper
        // case, and a name copied into upper case and read back at once waits on the copy's
        // stores.
        kind = sked::detail::component_kind_named(pos, n);
        char upper[vocabulary_name_max];
        if (kind == SKED_NO_COMPONENT && has_lower_case(pos, n) && upper_name(pos, n, upper))
            kind = sked::detail::component_kind_named(upper, n);
    }
    skedcomponent comp = nullptr;
    if (kind != SKED_NO_COMPONENT && kind != SKED_X_COMPONENT) {
        comp = skedcomponent_new(kind);
        if (comp == nullptr) return false;
    } else if (delim == ':' && is_token(pos, n)) {
        // Any other well-formed name is an extension component that keeps the name as written.
        comp = skedcomponent_new(SKED_X_COMPONENT);
        if (comp == nullptr) return false;
        comp->x_name = sked::xstrdup(pos);
        if (comp->x_name == nullptr) {
            skedcomponent_free(comp);
            return false;
        }
    } else {
        // Parameters on a BEGIN line, or a name that is no name: the component is opened
        // all the same, so that the lines up to its END stay together.
        comp = skedcomponent_new(SKED_XSKDINVALID_COMPONENT);
        if (comp == nullptr) return false;
        if (!insert_error_checked(comp, line, msg_component_name,
                                  SKED_XSKDERRORTYPE_COMPONENTPARSEERROR, lineno_)) {
            skedcomponent_free(comp);
            return false;
        }
    }
    if (!components_.push(comp)) {
        skedcomponent_free(comp);
        return false;
    }
    if (!begin_lines_.push(reinterpret_cast<void *>(static_cast<std::intptr_t>(lineno_)))) {
        components_.pop();
        skedcomponent_free(comp);
        return false;
    }
    return true;
}

// Closes the innermost component (the name after END is not compared). `line` is the END
// line, or null when the end of input closes it. An END with nothing open loses nothing:
// it becomes an error in the top-level component read last.
bool Parser::end_component(const char *line) {
    skedcomponent comp = static_cast<skedcomponent>(components_.pop());
    begin_lines_.pop();
    if (comp == nullptr) {
        if (top_level_.empty())
            return orphans_.add(line, msg_surplus_end, SKED_XSKDERRORTYPE_COMPONENTPARSEERROR, lineno_);
        return insert_error_checked(static_cast<skedcomponent>(top_level_.at(top_level_.size() - 1)),
                                    line, msg_surplus_end, SKED_XSKDERRORTYPE_COMPONENTPARSEERROR, lineno_);
    }
    skedcomponent parent = innermost();
    if (parent != nullptr) {
        sked::component_add_component(parent, comp);
        return true;
    }
    return attach_top_level(comp);
}

bool Parser::attach_top_level(skedcomponent comp) {
    if (!top_level_.push(comp)) {
        skedcomponent_free(comp);
        return false;
    }
    // Errors met before this component (an END before any BEGIN) go to the first one.
    return orphans_.flush(comp);
}

// A new property for the name [name, name + name_len): a name of the vocabulary in any
// case, or an extension property under the name as written. Null for a name that is no
// name; `*oom` tells when memory ran out instead.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline skedproperty Parser::new_property(const char *name, std::size_t name_len, bool *oom) {
    *oom = false;
    const skedproperty_kind kind =
        vocabulary_kind(name, name_len, [](const char *t, std::size_t n) { return sked::detail::property_kind_in_line(t, n); },
                        SKED_NO_PROPERTY);
    skedproperty prop = nullptr;
    if (kind != SKED_NO_PROPERTY && kind != SKED_X_PROPERTY) {
        prop = sked::skedproperty_new_impl(kind);  // a kind of the enumeration: nothing to check
    } else if (is_token(name, name_len)) {
        name_.clear();
        const char *x_name = name_.append(name, name_len) ? name_.c_str() : nullptr;
        prop = x_name != nullptr ? sked::skedproperty_new_impl(SKED_X_PROPERTY) : nullptr;
        if (prop != nullptr) {
            skedproperty_set_x_name(prop, x_name);
            if (skedproperty_get_x_name(prop) == nullptr) {  // a nameless copy would lose it
                skedproperty_free(prop);
                prop = nullptr;
            }
        }
    } else {
        return nullptr;
    }
    *oom = prop == nullptr;
    if (prop != nullptr) prop->lineno = lineno_;
    return prop;
}

// One property line. The property is placed in the component only once its first value
// is known to be good (or when it has none), and the parameter errors met on the way are
// held until then: the component ends up exactly as if the property had been appended at
// once and removed on a bad value, without searching the component's list for it.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline bool Parser::read_property(skedcomponent comp, const char *line, std::size_t name_len,
                           const char *pos) {
    bool oom = false;
    skedproperty prop = new_property(line, name_len, &oom);
    if (oom) return false;
    if (prop == nullptr)
        return insert_error_checked(comp, line, msg_property_name, SKED_XSKDERRORTYPE_PROPERTYPARSEERROR, lineno_);

    Params params;
    if (pos[-1] == ':') {
        params.value = pos;
        params.kind = default_value_kind(kind_of(prop));
    } else {
        params = read_parameters(prop, line, pos);
    }
    if (!params.ok || params.value == nullptr) {
        skedproperty_free(prop);
        if (!params.ok) {
            held_.drop();
            return false;
        }
        // A line whose parameters never end in a value: the whole line is the error.
        held_.drop();
        return insert_error_checked(comp, line, params.failure, SKED_XSKDERRORTYPE_PARAMETERPARSEERROR, lineno_);
    }
    return read_values(comp, prop, line, params);
}

// The parameters from `pos` (just after the first ';') up to the ':' that starts the value.
// A parameter value is a list of items separated by commas, each either quoted (up to the
// next double quote; ';', ':' and ',' inside are text) or bare (up to the next ',', ';' or
// ':'). Quotes are removed and RFC 6868 escapes decoded; the items of a multi-valued
// parameter are kept whole and joined by commas.
// Out of line, unlike the rest of a line's road: a line with parameters is the less common
// kind, and the loop that reads every line stays small enough for the compiler to keep the
// rest in it.
#if defined(__GNUC__)
[[gnu::noinline]]
#endif
Parser::Params Parser::read_parameters(skedproperty prop, const char *line, const char *pos) {
    Params out;
    out.kind = default_value_kind(kind_of(prop));
    const char *p = pos;
    for (;;) {
        const char *name = p;
        std::size_t known_len = 0;
        if (const ParamMemo::Entry *e = memo_.find(p, &known_len)) {
            // A parameter met before: made from what the memo kept, as it was then.
            skedparameter param = nullptr;
            if (sked::parameter_from_member(static_cast<skedparameter_kind>(e->kind), e->member, &param) !=
                sked::Status::ok) {
                out.ok = false;
                return out;
            }
            sked::property_link_new_parameter(prop, param);
            p += known_len - 1;  // the delimiter
            if (*p == ';') {
                ++p;
                continue;
            }
            out.value = p + 1;
            return out;
        }
        p = name_end(p);
        if (*p != '=' && !(class_of(*p) & value_stop)) p += std::strcspn(p, "=;:");  // no name
        const std::size_t name_len = static_cast<std::size_t>(p - name);
        if (*p != '=') {
            // A parameter without '=' (or an empty one, ";;"): reported, and the next one read.
            out.ok = held_.add(line, msg_parameter_name, SKED_XSKDERRORTYPE_PARAMETERPARSEERROR, lineno_);
        } else {
            ++p;
            const char *text = nullptr;
            std::size_t text_len = 0;
            bool in_line = false;
            switch (read_param_text(line, &p, text_, &text, &text_len, &in_line)) {
            case ParamText::ok: {
                skedparameter param = nullptr;
                out.ok = add_parameter(prop, line, name, name_len, text, text_len, in_line, out, &param);
                // An enumerated value of one bare item, read where it stands and made without
                // an error, is kept for the next parameter with the same bytes.
                if (param != nullptr && (param->flags & sked::parameter_slot_mask) == sked::parameter_slot_int &&
                    in_line && text == name + name_len + 1 && (*p == ';' || *p == ':') &&
                    param->kind16 != SKED_VALUE_PARAMETER && param->kind16 != SKED_X_PARAMETER)
                    memo_.keep(name, static_cast<std::size_t>(p - name) + 1, param->kind16, param->slot.v_int);
                break;
            }
            case ParamText::bad:
                out.ok = held_.add(line, msg_parameter_value, SKED_XSKDERRORTYPE_PARAMETERPARSEERROR, lineno_);
                break;
            case ParamText::unterminated:
                out.failure = msg_parameter_value;
                return out;
            case ParamText::out_of_memory:
                out.ok = false;
                break;
            }
        }
        if (!out.ok) return out;
        if (*p == ';') {
            ++p;
            continue;
        }
        if (*p == ':') out.value = p + 1;
        return out;
    }
}

// Makes the parameter `name` = `text` (of `text_len` bytes) and adds it to `prop`, or holds
// the error that tells why it cannot be made. A VALUE parameter sets out.kind. False when
// memory ran out. `in_line`: `text` stands in the line buffer (not in text_), where it is not
// terminated. Parameters are made from their text and its length as it stands: nothing is
// written into the line, since a word read over a byte just written (the name's words, an
// enumerated text's words) waits until that store is done.
bool Parser::add_parameter(skedproperty prop, const char *line, const char *name, std::size_t name_len,
                           const char *text, std::size_t text_len, bool in_line, Params &out,
                           skedparameter *made_param) {
    skedparameter_kind pkind =
        vocabulary_kind(name, name_len, [](const char *t, std::size_t n) { return sked::detail::parameter_kind_in_line(t, n); },
                        SKED_NO_PARAMETER);
    skedparameter param = nullptr;
    sked::Status made = sked::Status::ok;
    const char *problem = nullptr;
    if (pkind != SKED_NO_PARAMETER && pkind != SKED_X_PARAMETER) {
        // A text in the line is read with its length, not terminated, and can be read past
        // its end (the line buffer's slack); one that was unquoted or decoded into text_
        // cannot.
        made = in_line ? sked::parameter_from_line_text(pkind, text, text_len, &param)
                       : sked::parameter_from_text(pkind, text, text_len, &param);
        if (made == sked::Status::refused) problem = msg_parameter_value;
    } else if (is_token(name, name_len)) {
        // Any other well-formed name is kept as an extension parameter, named as written
        // (copied from where it stands in the line).
        made = sked::parameter_new_x(name, name_len, text, text_len, &param);
        pkind = SKED_X_PARAMETER;
    } else {
        problem = msg_parameter_name;
    }
    if (made == sked::Status::out_of_memory) return false;
    if (problem != nullptr) return held_.add(line, problem, SKED_XSKDERRORTYPE_PARAMETERPARSEERROR, lineno_);
    if (pkind == SKED_VALUE_PARAMETER) {
        const skedvalue_kind kind = static_cast<skedvalue_kind>(skedparameter_get_value(param));
        if (kind == SKED_NO_VALUE) {
            skedparameter_free(param);
            return held_.add(line, msg_value_kind, SKED_XSKDERRORTYPE_PARAMETERPARSEERROR, lineno_);
        }
        out.kind = kind;
    }
    sked::property_link_new_parameter(prop, param);  // a new property shares no parameters yet
    *made_param = param;
    return true;
}

// Appends `prop` to `comp`; after the line's first property the held errors follow it.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline bool Parser::place(skedcomponent comp, skedproperty prop, bool first) {
    if (!attach_property(comp, prop)) return false;
    return !first || held_.flush(comp);
}

// The values: one whole value, or for a list property one property per item, in text order,
// later ones copies carrying the same parameters. Empty items are skipped. A value that
// cannot be read becomes an error holding the whole line; for a single value the property
// goes with it, in a list only that item.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline bool Parser::read_values(skedcomponent comp, skedproperty prop, const char *line,
                         const Params &params) {
    const skedvalue_kind kind = params.kind;
    const skedproperty_kind pkind = kind_of(prop);
    const char *p = params.value;
    if (!is_list_property(pkind)) {
        // One value, the rest of the line (most lines): placed, or an error in its stead.
        const std::size_t len = static_cast<std::size_t>(line_end_ - p);
        if (len == 0) return place(comp, prop, true);  // the property stays without a value
        skedvalue value = nullptr;
        const sked::Status read = sked::value_from_text(kind, p, len, &value);
        if (read == sked::Status::ok) {
            give_value(prop, value);
            return place(comp, prop, true);
        }
        skedproperty_free(prop);
        return read == sked::Status::refused && held_.flush(comp) &&
               value_error(comp, pkind, line, kind, p, len, true);
    }
    skedproperty current = prop;  // owned until placed; null once a copy is needed
    bool placed_any = false;
    bool bad_any = false;
    bool oom = false;
    Cut cut;
    while (!oom && *p != '\0') {
        const char *text = p;
        const char *end = item_end(p);
        const std::size_t len = static_cast<std::size_t>(end - p);
        p = *end == ',' ? end + 1 : end;
        if (len == 0) continue;  // an empty item is skipped; the ones after it are kept
        const char *comma = *end != '\0' ? end : nullptr;  // the comma that ends the item
        if (current == nullptr) {
            // The further items' properties share the line's parameters instead of each
            // carrying copies: memory grows with parameters plus items, not their product.
            if (!sked::property_share_parameters(prop)) return false;
            current = sked::property_copy(prop, false);  // it gets its own value below
            if (current == nullptr) return false;
            current->lineno = lineno_;
        }
        skedvalue value = nullptr;
        if (comma != nullptr) cut.make(comma);  // the item ends there while it is read
        const sked::Status read = sked::value_from_text(kind, text, len, &value);
        cut.restore();  // the line is whole again before any error can quote it
        if (read == sked::Status::out_of_memory) {
            oom = true;
            break;
        }
        if (read == sked::Status::refused) {
            bad_any = true;
            oom = (!placed_any && !held_.flush(comp)) ||
                  !value_error(comp, pkind, line, kind, text, len, false);
            continue;  // `current` waits for the next good item
        }
        give_value(current, value);
        skedproperty placed = current;
        current = nullptr;
        if (!place(comp, placed, !placed_any)) return false;
        placed_any = true;
    }
    if (oom) {
        if (current != nullptr) skedproperty_free(current);
        return false;
    }
    if (placed_any || bad_any) {
        // Nothing left to place: a copy made for a bad item, or a property whose values all
        // failed (the errors say so and hold the line).
        if (current != nullptr) skedproperty_free(current);
        return true;
    }
    // No value at all (an empty value, or only empty items): the property stays without one.
    return place(comp, current, true);
}

// A line whose text did not arrive as a content line can hold anything: it is not read at
// all, and becomes an error property of the innermost open component with the whole line,
// each NUL byte (which a text cannot carry) shown as U+FFFD. Outside any component it is
// ignored, as other text there is.
bool Parser::reject_line(BadPiece why) {
    skedcomponent comp = innermost();
    if (comp == nullptr) return true;
    const char *message = why == BadPiece::nul ? msg_nul_byte : msg_overlong_piece;
    constexpr char replacement[] = "\xEF\xBF\xBD";
    const std::size_t n = line_.length();
    const std::size_t nuls = static_cast<std::size_t>(std::count(line_.buf, line_.pos, '\0'));
    char *shown = static_cast<char *>(sked::xmalloc(n + nuls * (sizeof replacement - 2) + 1));
    if (shown == nullptr) return false;
    char *out = shown;
    for (const char *p = line_.buf; p != line_.pos; ++p) {
        if (*p != '\0') {
            *out++ = *p;
        } else {
            std::memcpy(out, replacement, sizeof replacement - 1);
            out += sizeof replacement - 1;
        }
    }
    *out = '\0';
    const bool ok = insert_error_checked(comp, shown, message, SKED_XSKDERRORTYPE_COMPONENTPARSEERROR, lineno_);
    sked::xfree(shown);
    return ok;
}

bool Parser::value_error(skedcomponent comp, skedproperty_kind pkind, const char *line,
                         skedvalue_kind kind, const char *item, std::size_t item_len, bool whole) {
    char message[error_buffer_size];
    const char *vname = skedenum_value_kind_to_string(kind);
    const char *pkname = skedenum_property_kind_to_string(pkind);
    if (whole) {
        std::snprintf(message, sizeof message, msg_value_format, vname ? vname : "",
                      pkname ? pkname : "");
    } else {
        const int shown = item_len > 200 ? 200 : static_cast<int>(item_len);
        std::snprintf(message, sizeof message, msg_item_format, vname ? vname : "",
                      pkname ? pkname : "", shown, item);
    }
    return insert_error_checked(comp, line, message, SKED_XSKDERRORTYPE_VALUEPARSEERROR, lineno_);
}

}  // namespace

namespace sked::detail {

void LineReader::reset() {
    temp[0] = '\0';
    temp_start = 0;
    temp_len = 0;
    temp_filled = false;
    buffer_full = false;
    at_input_start = true;
    lines_read = 0;
    temp_bad = BadPiece::none;
    line_bad = BadPiece::none;
}

void reset_line_reader() { get_line_reader.reset(); }

char *string_source(char *out, std::size_t size, void *cursor) {
    auto *c = static_cast<StringCursor *>(cursor);
    const char *p = c->pos;
    if (p >= c->end) return nullptr;
    const std::size_t max = std::min(size - 1, static_cast<std::size_t>(c->end - p));
    // Up to and including the next newline, at most `max` characters.
    const void *newline = std::memchr(p, '\n', max);
    const std::size_t n =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char *>(newline) - p) + 1 : max;
    std::memcpy(out, p, n);
    out[n] = '\0';
    c->pos = p + n;
    return out;
}

char *string_line_generator(char *out, std::size_t buf_size, void *d) {
    (void)d;
    SKED_CHECK_ARG(out!=0);
    // A buffer of one byte could never carry a character: the source would not progress.
    SKED_CHECK_ARG(buf_size>=2);
    if (string_line_generator_str == nullptr) return nullptr;
    // The end of the text is measured once when a text starts, so that each piece is one
    // bounded copy instead of a character loop.
    thread_local StringCursor measured{nullptr, nullptr};
    thread_local const char *measured_str = nullptr;
    if (string_line_generator_pos == nullptr) {
        string_line_generator_pos = string_line_generator_str;
        measured_str = string_line_generator_str;
        measured.end = measured_str + std::strlen(measured_str);
    } else if (measured_str != string_line_generator_str) {
        // The position was set by hand: measure from there.
        measured_str = string_line_generator_str;
        measured.end = string_line_generator_pos + std::strlen(string_line_generator_pos);
    }
    measured.pos = string_line_generator_pos;
    if (measured.pos < measured.end && *measured.pos == '\0') return nullptr;
    char *piece = string_source(out, buf_size, &measured);
    string_line_generator_pos = measured.pos;
    return piece;
}

void print_lines(const char *str) {
    SKED_CHECK_ARG(str!=0);
    string_line_generator_str = str;
    string_line_generator_pos = nullptr;
    int lineno = 0;
    while (char *line = skedparser_get_line(string_line_generator, &lineno)) {
        std::printf("#%d: %s\n", lineno, line);
        skedmemory_free_buffer(line);
    }
    string_line_generator_str = nullptr;
    string_line_generator_pos = nullptr;
}

skedcomponent parse(skedparser_line_gen_func source, void *user) {
    Parser parser(source, user);
    return parser.run();
}

skedcomponent parse_bytes(ByteInput &in) {
    Parser parser(in);
    return parser.run();
}

}  // namespace sked::detail

char *skedparser_get_line(skedparser_line_gen_func line_gen_func, int *lineno) {
    (void)lineno;  // not maintained
    SKED_CHECK_ARG(line_gen_func!=0);
    Line line;
    line.size = line_piece_size;
    line.buf = static_cast<char *>(skedmemory_new_buffer(line.size));
    if (line.buf == nullptr) {
        get_line_reader.reset();
        set_out_of_memory();
        return nullptr;
    }
    line.pos = line.buf;
    get_line_reader.source = line_gen_func;
    get_line_reader.user = nullptr;
    const Read r = read_logical_line(get_line_reader, line);
    if (r == Read::line) return line.buf;
    skedmemory_free_buffer(line.buf);
    if (r == Read::out_of_memory) set_out_of_memory();
    return nullptr;
}

skedcomponent skedparser_parse(skedparser_line_gen_func line_gen_func) {
    SKED_CHECK_ARG(line_gen_func!=0);
    return sked::detail::parse(line_gen_func, nullptr);
}

skedcomponent skedparser_parse_string(const char *str) {
    SKED_CHECK_ARG(str!=0);
    sked::detail::ByteInput text;
    text.pos = str;
    text.end = str;  // the first window starts here
    text.refill = refill_c_string;
    text.no_nul = true;
    return sked::detail::parse_bytes(text);
}

const char *skedparser_get_next_char(int c, const char *str) {
    SKED_CHECK_ARG(str!=0);
    const char ch = static_cast<char>(c);
    return scan_for(str, str, ch, ch);
}

char *skedparser_make_segment(const char *start, const char *end) {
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
    return skedparser_make_segment(line, d);
}

char *skedparser_get_param_name(const char *line, const char **end) {
    SKED_CHECK_ARG(line!=0);
    SKED_CHECK_ARG(end!=0);
    const char *eq = scan_for(line, line, '=', '=');
    if (eq == nullptr) return nullptr;
    *end = eq + 1;
    return skedparser_make_segment(line, eq);
}

char *skedparser_get_next_paramvalue(const char *line, const char **end) {
    SKED_CHECK_ARG(line!=0);
    SKED_CHECK_ARG(end!=0);
    const char *comma = scan_for(line, line, ',', ',');
    const char *stop = text_end(line, comma);
    *end = comma != nullptr ? comma + 1 : stop;
    if (stop == line) return nullptr;
    return skedparser_make_segment(line, stop);
}

char *skedparser_get_next_value(const char *line, const char **end, skedvalue_kind kind) {
    SKED_CHECK_ARG(line!=0);
    SKED_CHECK_ARG(end!=0);
    const char *sep = value_separator(line, line, kind);
    const char *stop = text_end(line, sep);
    *end = sep != nullptr ? sep + 1 : stop;
    if (stop == line) return nullptr;
    return skedparser_make_segment(line, stop);
}

char *skedparser_get_next_parameter(const char *line, const char **end) {
    SKED_CHECK_ARG(line!=0);
    SKED_CHECK_ARG(end!=0);
    const char *d = scan_for(line, line, ';', ':');
    if (d == nullptr) return nullptr;
    if (*d == ';' && scan_for(line, d + 1, ':', ':') == nullptr) return nullptr;
    *end = d + 1;
    return skedparser_make_segment(line, d);
}

void skedparser_insert_error(skedcomponent comp, const char *text, const char *message,
                             skedparameter_xskderrortype type) {
    SKED_CHECK_ARG(comp!=0);
    SKED_CHECK_ARG(text!=0);
    SKED_CHECK_ARG(message!=0);
    // Callers of this function get the text cut after 256 characters, as it always was;
    // the parser's own errors keep the whole line.
    skedproperty error = make_error(text, message, type, 0, 256, 256);
    if (error != nullptr) (void)attach_property(comp, error);
}
