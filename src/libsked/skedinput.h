/* Parsing from where the data is: a stdio stream, a buffer with a length, or a line source
 * that is handed a pointer of the caller's. Each gives the tree skedparser_parse_string
 * gives for the same text: the component closed last, owned by the caller, or null when
 * the text holds no complete component. Nothing in the text stops a parse; what cannot be
 * read becomes X-SKD-ERROR properties in the tree (see skedparser.h). When memory runs out
 * the result is null (errno ENOMEM, skederrno SKED_NEWFAILED_ERROR). */
#ifndef SKEDINPUT_H
#define SKEDINPUT_H

#include <stddef.h>
#include <stdio.h>

#include "skeddefs.h"
#include "skedparser.h"

SKED_BEGIN_DECLS

/* Parses what `f` delivers from its current position to its end, in binary: CR LF and LF
 * line ends are both read. The stream is not closed. A NUL byte is read as in
 * skedparser_parse_buffer.
 * When reading fails (a directory, a stream that is not open for reading or whose
 * descriptor was closed, an I/O error), the result is null, skederrno SKED_FILE_ERROR and
 * errno what the C library set (EISDIR, EBADF, EIO, ...); what was read is released. A null
 * stream, such as a failed fopen gives, is accepted: null, SKED_FILE_ERROR, errno left as
 * the failed call set it (EBADF when it is 0). A stream already passed to fclose cannot be
 * used at all (C leaves that undefined). */
SKED_API skedcomponent skedparser_parse_file(FILE *f);

/* Parses the `length` bytes at `data`, which need no terminator and are not read beyond.
 * A NUL byte among them ends nothing: the line that holds it is not read as a content line
 * but becomes one X-SKD-ERROR property (type COMPONENT_PARSE_ERROR, "Line holds a NUL
 * byte") of the component it is in, whose text is the whole line with each NUL shown as
 * U+FFFD; the lines around it are read as usual. A length that ends inside a line makes
 * that the last line, as text that ends there would; a multi-byte character cut at the end
 * keeps the bytes that are there (text is read as 8-bit bytes, unconverted). A null `data`
 * is accepted with a length of 0 (the result is null). */
SKED_API skedcomponent skedparser_parse_buffer(const char *data, size_t length);

/* skedparser_parse over `source`, which is handed `user` as its last argument on every
 * call. The source follows the protocol of skedparser_line_gen_func: a NUL-terminated piece
 * of at most size - 1 characters in the buffer it is given (so a NUL byte ends its piece),
 * or null at the end of the input; its return value only tells the two apart, the piece is
 * always read from the buffer. A source that writes no terminator within `size` bytes
 * wrote more than it was asked for: nothing beyond the buffer is read, the piece counts as
 * size - 1 characters that fill it (so its physical line runs on to the next LF the source
 * delivers), and that logical line becomes an X-SKD-ERROR property with the text that
 * arrived instead of being read (writing past the buffer itself cannot be caught: the
 * source must not do it). A source may start
 * another parse, and parses may run in several threads at once. `source` must not be null. */
SKED_API skedcomponent skedparser_parse_with(skedparser_line_gen_func source, void *user);

SKED_END_DECLS

#endif
