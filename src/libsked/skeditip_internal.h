// Internals of the value scanner and grammar, for the tests. Not installed, not part of the
// C API; every name lives in sked::itip, so nothing here can clash with a program's own
// generated scanner or parser.
#ifndef SKEDITIP_INTERNAL_H
#define SKEDITIP_INTERNAL_H

#include <string_view>

#include "skedenums.h"
#include "skedinternal.h"
#include "skedtypes.h"
#include "skedvalue.h"

namespace sked::itip {

// What the scanner can yield. A single-character token (+ - / D H M P S W, in whatever case
// the text has it) is the character's own code; the named tokens are above 255; 0 ends the
// text.
enum token : int {
    TOK_END = 0,
    TOK_DIGITS = 258,
    TOK_INTNUMBER,
    TOK_STRING,
    TOK_EOL,
    TOK_TIME_CHAR,
    TOK_UTC_CHAR,
    TOK_EQUALS,
    TOK_COMMA,
    TOK_SEMICOLON,
    TOK_FREQ,
    TOK_INTERVAL,
    TOK_COUNT,
    TOK_UNTIL,
    TOK_WKST,
    TOK_BYSECOND,
    TOK_BYMINUTE,
    TOK_BYHOUR,
    TOK_BYDAY,
    TOK_BYMONTHDAY,
    TOK_BYYEARDAY,
    TOK_BYWEEKNO,
    TOK_BYMONTH,
    TOK_BYSETPOS,
    // Frequencies in the order of their codes 1..7.
    TOK_SECONDLY,
    TOK_MINUTELY,
    TOK_HOURLY,
    TOK_DAILY,
    TOK_WEEKLY,
    TOK_MONTHLY,
    TOK_YEARLY,
    // Weekdays in the order of their codes 1..7.
    TOK_SU,
    TOK_MO,
    TOK_TU,
    TOK_WE,
    TOK_TH,
    TOK_FR,
    TOK_SA,
    // Not a token of the grammar: the scanner met a token longer than token_max characters.
    // No production accepts it, so the text fails.
    TOK_TOO_LONG,
};

// The longest token the scanner delivers; a longer run of token characters fails the text.
inline constexpr std::size_t token_max = 8191;

// Which tokens the text can yield; chosen from the value kind before every parse.
enum start_state : int {
    ignore_state,
    line_state,
    number_state,
    datetime_state,
    duration_state,
    period_state,
    recur_state,
    utcoffset_state,
};

// Selects the start state for the value kind numbered `kind` (a number, so that one outside
// the enumeration is no undefined behaviour). A kind without one (METHOD, TRIGGER, X-NAME,
// numbers beyond QUERY) stops the process with the failed assertion "(1==0)".
void set_parser_value_state(int kind);
start_state current_start_state();

// Hands `text` to the scanner, read from its start. The text is not copied and must outlive
// the scan: token texts point into it.
void set_scanner_input(const char *text);
// Marks the rest of the text as consumed: the next yylex returns 0.
void clear_scanner_input();

// The next token of the text, or 0 at its end. Characters that no rule of the start state
// matches are dropped. After a call, yytext is the token's text (a view into the input,
// not NUL-terminated) and, for an INTNUMBER, yylval_int its value.
int yylex();
extern thread_local std::string_view yytext;
extern thread_local int yylval_int;

// The runtime library's atoi of a token text (one sign, digits, stop at the first other
// character; beyond the range of long it saturates as strtol does, then narrows to int).
int number(std::string_view text);

// A date-time read from a digit string for the date ("%4d%2d%2d") and one for the time
// ("%2d%2d%2d"), as sscanf would read them; fields the strings do not reach stay 0, and an
// empty string reads nothing. is_utc and is_date are 0.
skedtimetype fill_datetime(std::string_view datestr, std::string_view timestr);

// Runs the grammar over the tokens of the current input. 0 when the whole text was accepted,
// 1 when it did not fit (the rest of the text is then marked consumed).
int yyparse();

// The common shapes of the structured kinds (a date, a date-time, a duration, a rule in
// upper case) read in one pass: true when `text` (`length` characters, strlen(text)) is one
// of them and fits `kind`, *status then saying what became of the value (Status::ok with it
// in *out, or Status::out_of_memory with *out null); false, with *status and *out
// untouched, for any other text, which the full road (syntax check, then parse_value) then
// reads to the same value or refusal.
bool read_common_shape(int kind, const char *text, std::size_t length, Status *status, skedvalue *out);

// Reads `text` as a value of the kind numbered `kind` (checked as set_parser_value_state
// checks it) into *out: Status::ok with the value, Status::refused when the text does not
// fit the kind's grammar, Status::out_of_memory when the value could not be allocated.
// *out is null unless the status is ok. Sets neither errno nor skederrno.
Status parse_value(int kind, const char *text, skedvalue *out);

}  // namespace sked::itip

#endif
