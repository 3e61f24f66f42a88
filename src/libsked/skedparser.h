/* Text parsing: the line reader, which turns the pieces a line source delivers into the
 * logical lines of iCalendar (RFC 2445), and the content-line parser, which turns those
 * lines into a component tree.
 *
 * Nothing in the text is fatal to a parse: whatever cannot be read becomes an error
 * property X-SKD-ERROR (with one X-SKD-ERRORTYPE parameter classifying it) inside the
 * component where it was met, and the parse goes on. Each parse has its own line reader,
 * so parses may run in several threads at once, and a line source may itself start
 * another parse; skedparser_get_line keeps its look-ahead per thread. */
#ifndef SKEDPARSER_H
#define SKEDPARSER_H

#include <stddef.h>

#include "skeddefs.h"
#include "skedenums.h"

SKED_BEGIN_DECLS

/* ---- Line sources and logical lines ---------------------------------------------- */

/* A line source. Each call writes the next piece of input into `buf` as a NUL-terminated
 * text of at most size - 1 characters and returns `buf`, or returns null when the input
 * is exhausted. A physical line comes with the LF that ends it (the last one may lack
 * it); a line longer than size - 1 characters arrives over several consecutive calls.
 * `d` is opaque; skedparser_parse and skedparser_get_line pass null, skedparser_parse_with
 * (skedinput.h) the pointer it is given. */
typedef char *(*skedparser_line_gen_func)(char *buf, size_t size, void *d);

/* The next logical line read through `line_gen_func`: pieces of one physical line are
 * joined, continuation lines (a physical line beginning with a space) are unfolded with
 * that one space removed, and the line end (LF, or CR LF) is removed. A line that holds
 * nothing but its line end is returned as the one-character text "\n". The reader keeps
 * one piece of look-ahead, so the first call on a new input normally returns the empty
 * text. A UTF-8 byte order mark at the very start of an input is skipped.
 * Returns a heap buffer owned by the caller (release it with skedmemory_free_buffer),
 * or null at the end of input, and also when memory runs out (errno = ENOMEM, skederrno
 * = SKED_NEWFAILED_ERROR; the look-ahead is then dropped). `lineno` is not maintained.
 * The look-ahead belongs to the calling thread: lines of one input are read in one thread,
 * and an input is read to its end before another is started in the same thread. */
SKED_API char *skedparser_get_line(skedparser_line_gen_func line_gen_func, int *lineno);

/* ---- Content-line parser ---------------------------------------------------------- */

/* Parses the whole input of `line_gen_func` (read to its end) and returns the component
 * closed last, owned by the caller, or null when no component was closed or a surplus
 * END line followed it. Top-level components not returned are released. When memory runs
 * out the whole tree is released and the result is null (errno = ENOMEM, skederrno =
 * SKED_NEWFAILED_ERROR).
 * The objects of the tree share memory blocks of 256 kB (2 MB for the later part of a large
 * input), each freed when its last object is: an object taken out of the tree and kept
 * after the tree is freed keeps its block. Keep a clone instead to hold only its own
 * memory. */
SKED_API skedcomponent skedparser_parse(skedparser_line_gen_func line_gen_func);

/* skedparser_parse over the NUL-terminated text `str`, which must stay unchanged during
 * the call. */
SKED_API skedcomponent skedparser_parse_string(const char *str);

/* The first occurrence of `c` in `str` that is outside double quotes and not escaped (the
 * character before it is not a backslash), or null. A double quote that is not escaped
 * toggles the quoting. The first character of `str` is never escaped. */
SKED_API const char *skedparser_get_next_char(int c, const char *str);

/* A scratch copy (ring buffer; never free it) of the characters from `start` up to but
 * not including `end`, NUL-terminated; null when memory runs out. */
SKED_API char *skedparser_make_segment(const char *start, const char *end);

/* The splitting operations cut pieces off a logical line in order. `line` is the
 * position to read from and *end receives the position at which the caller continues.
 * Results are scratch copies (never free them). `line` is taken as the start of the
 * logical line: no character before it is looked at. */

/* The text before the first unquoted, unescaped ';' or ':', whichever comes first (may
 * be empty); *end moves past that delimiter. Null when there is neither. */
SKED_API char *skedparser_get_prop_name(const char *line, const char **end);

/* The text of a parameter segment before its first '='; *end moves past the '=', so that
 * it points at the parameter's value text. Null when there is no '='. */
SKED_API char *skedparser_get_param_name(const char *line, const char **end);

/* The text up to the next unquoted, unescaped ',' or the end; *end moves past the comma
 * or to the terminator. Null when that text is empty. */
SKED_API char *skedparser_get_next_paramvalue(const char *line, const char **end);

/* The next value: the text up to the next separating comma, or to the end. For
 * SKED_RECUR_VALUE no comma separates; otherwise a comma whose third preceding character
 * is a backslash does not separate either. *end moves past the comma, or to the
 * terminator. Null when the value is empty. */
SKED_API char *skedparser_get_next_value(const char *line, const char **end, skedvalue_kind kind);

/* The next parameter: the text up to the next ';' when it comes before the first ':',
 * else up to that ':'; *end moves past the delimiter. Null, with *end unchanged, when no
 * ':' follows. */
SKED_API char *skedparser_get_next_parameter(const char *line, const char **end);

/* Appends to `comp` an error property X-SKD-ERROR whose text is "<message>: '<text>'"
 * (only the first 256 characters of a longer `text`, followed by "..."), with one
 * X-SKD-ERRORTYPE parameter of `type`. Adds nothing when memory runs out. */
SKED_API void skedparser_insert_error(skedcomponent comp, const char *text, const char *message,
                                      skedparameter_xskderrortype type);

SKED_END_DECLS

#endif
