// Library-private side of skedparser: the line reader's process-wide state and the string
// line source's variables, for the parser and for tests.
#ifndef SKEDPARSER_INTERNAL_H
#define SKEDPARSER_INTERNAL_H

#include <cstddef>

#include "skedparser.h"

namespace sked::detail {

// Size of the look-ahead buffer handed to every line source call; never changed.
inline constexpr std::size_t line_piece_size = 80;

// The look-ahead: the piece most recently received from the line source and not yet
// consumed (see skedparser.cpp for the bookkeeping around it).
extern char temp[line_piece_size];
extern std::size_t tmp_buf_size;
// 1 when the piece last appended to a logical line did not finish its physical line.
extern int buffer_full;

// The text read by string_line_generator and its next unread character (null: the next
// call starts at the beginning of the text).
extern const char *string_line_generator_str;
extern const char *string_line_generator_pos;

// Forgets the look-ahead and starts the reader afresh, as at process start (the next
// piece counts as the start of an input). For tests, and after an aborted parse.
void reset_line_reader();

}  // namespace sked::detail

#endif
