// Library-private side of skedparser: the line reader's state, the parse with a user pointer
// for its line source, and the string line sources, for the parser and for tests.
#ifndef SKEDPARSER_INTERNAL_H
#define SKEDPARSER_INTERNAL_H

#include <cstddef>

#include "skedparser.h"

namespace sked::detail {

// Size of the look-ahead buffer handed to every line source call; never changed.
inline constexpr std::size_t line_piece_size = 80;

// Input that the reader takes straight from memory instead of through a line source: the
// bytes [pos, end), which may hold NUL bytes. When they are used up, `refill` (when set) is
// called: it sets the next range and returns true, or returns false at the end of the input.
// With `no_nul` no range holds a NUL byte, so none is looked for (a C string, whose ranges
// end before its terminator).
// `lf_mask` caches the LF lanes of the 64 bytes from `mask_base` for the reader of C strings.
struct ByteInput {
    const char *pos = nullptr;
    const char *end = nullptr;
    bool (*refill)(ByteInput &in) = nullptr;
    bool no_nul = false;
    const char *mask_base = nullptr;
    unsigned long long lf_mask = 0;
};

// Why a logical line cannot be read as a content line although its text arrived.
enum class BadPiece : unsigned char {
    none,
    nul,       // it holds a NUL byte (only bytes read from memory can carry one)
    overlong,  // its line source wrote no terminator within the buffer it was given
};

// The state of one line reader: its source and the pointer every call of the source is
// given, the look-ahead (the piece most recently received and not yet consumed) and its
// bookkeeping. Every parse has its own, so a line source may itself start a parse;
// skedparser_get_line uses one per thread.
struct LineReader {
    skedparser_line_gen_func source = nullptr;
    void *user = nullptr;
    char temp[line_piece_size] = {};
    std::size_t temp_start = 0;  // first unconsumed character (after a fold space or a BOM)
    std::size_t temp_len = 0;    // characters not yet consumed; 0: the look-ahead is empty
    bool temp_filled = false;    // the piece filled the buffer, so its physical line goes on
    bool buffer_full = false;    // the piece appended last did not finish its physical line
    bool at_input_start = true;  // the next piece received is the first one of an input
    long lines_read = 0;         // physical lines of the input appended to logical lines so far
    ByteInput *bytes = nullptr;  // when set, lines come from here and `source` is not called
    BadPiece temp_bad = BadPiece::none;  // what is wrong with the look-ahead piece
    BadPiece line_bad = BadPiece::none;  // what is wrong with the logical line read last

    // Forgets the look-ahead: the next piece counts as the start of an input.
    void reset();
};

// Parses the whole input of `source`, each call of which is given `user`; otherwise as
// skedparser_parse.
skedcomponent parse(skedparser_line_gen_func source, void *user);

// Parses the bytes `in` delivers (NUL bytes included, see BadPiece); otherwise as
// skedparser_parse. A logical line holding a bad piece becomes an error property of the
// component it is in, with the whole line as its text (each NUL shown as U+FFFD).
skedcomponent parse_bytes(ByteInput &in);

// A text being read by string_source: the next unread character and the end.
struct StringCursor {
    const char *pos;
    const char *end;
};

// The line source over a StringCursor (`cursor`): the next piece of its text, a physical
// line or at most size - 1 characters of one, in `out`; null at the end.
char *string_source(char *out, std::size_t size, void *cursor);

// The line source over the calling thread's string_line_generator_str (`d` is ignored), as
// string_source; it starts at string_line_generator_pos, or at the beginning when that is
// null. For tests of the line reader.
char *string_line_generator(char *out, std::size_t buf_size, void *d);
extern thread_local const char *string_line_generator_str;
extern thread_local const char *string_line_generator_pos;

// Prints every logical line of `str` on standard output as "#%d: %s\n" (the counter stays
// 0), starting with the empty first line, and then clears the thread's string text.
void print_lines(const char *str);

// Forgets the look-ahead of the calling thread's skedparser_get_line reader, as at the start.
void reset_line_reader();

}  // namespace sked::detail

#endif
