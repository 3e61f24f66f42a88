// Value scanner and value grammar: the text of one structured value (date, date-time,
// duration, period, recurrence rule, UTC offset) in, a value object out.
//
// The scanner cuts the text into tokens according to a start state chosen from the value kind;
// the grammar is one grammar for all structured kinds, and the value it builds follows the
// shape of the text, not the kind that was asked for.
//
// Engine: a hand-written scanner that reads the caller's text in place (tokens are views into
// it, so no token is ever copied or allocated) and a deterministic recursive-descent parser
// with one token of look-ahead. The grammar is LALR(1) without conflicts, so the language
// that this parser accepts is exactly the language of the grammar: every alternative is
// chosen on the look-ahead token alone and the whole text must be consumed. Lists (BY parts,
// the parts of a rule) are loops, so no recursion grows with the input. A value object is
// made only once the text has been read to its end, so a rejected text allocates nothing.
//
// All state is the calling thread's: one parse at a time in each thread.
#include "skeditip.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "skederror.h"
#include "skedinternal.h"
#include "skeditip_internal.h"
#include "skedtypes.h"
#include "skedvalue.h"
#include "skedvalue_internal.h"

namespace sked::itip {

thread_local std::string_view yytext;
thread_local int yylval_int = 0;

namespace {

// ---- Scanner state ------------------------------------------------------------------------
// All of the scanner's and the grammar's working state is the calling thread's, so values are
// read in several threads at once.

thread_local const char *input_buffer = "";    // the text being scanned (owned by the caller)
thread_local const char *input_buffer_p = "";  // next character not yet scanned
thread_local start_state state = ignore_state;

// ---- Grammar working variables ------------------------------------------------------------

constexpr int skiplist_size = 367;

thread_local skedvalue skedparser_yy_value = nullptr;  // the value built by the parse
thread_local int utc = 0;                              // first date-time ended in Z
thread_local int utc_b = 0;                            // second date-time of a period ended in Z
thread_local int utcsign = 1;                          // sign of the UTC offset being read
thread_local skeddurationtype duration{};              // parts of the duration being read; zero between
thread_local skedrecurrencetype recur;                 // parts of the rule being read
// One BY list, until copied into `recur`; every unused slot holds the end mark.
thread_local short skiplist[skiplist_size] = {};
thread_local short skippos = 0;    // next slot of skiplist
thread_local short skipused = 0;   // slots below this may hold entries; all above hold the end mark
thread_local bool skiplist_filled = false;  // the end mark has been written to every slot once

// The look-ahead token of the parser, with its text and number.
thread_local int la_tok = TOK_END;
thread_local std::string_view la_text;
thread_local int la_int = 0;

// ---- Character helpers ----------------------------------------------------------------------

inline bool is_digit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }
inline unsigned char to_upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}
inline bool is_sign_or_digit(unsigned char c) { return is_digit(c) || c == '+' || c == '-'; }
inline bool is_number_char(unsigned char c) { return is_sign_or_digit(c) || c == '.'; }

// Length of a line end at p: "\n" is 1, "\r\n" is 2, anything else 0.
inline int eol_length(const char *p) {
    if (p[0] == '\n') return 1;
    if (p[0] == '\r' && p[1] == '\n') return 2;
    return 0;
}

// Ends the token [start, end) and moves the input past it.
inline int emit(const char *start, const char *end, int tok) {
    input_buffer_p = end;
    yytext = std::string_view(start, static_cast<std::size_t>(end - start));
    return tok;
}

// A run token (DIGITS, INTNUMBER, STRING): longer than the token limit, it fails the text.
inline int emit_run(const char *start, const char *end, int tok) {
    if (static_cast<std::size_t>(end - start) > token_max) tok = TOK_TOO_LONG;
    return emit(start, end, tok);
}

template <class Pred>
inline const char *run_end(const char *p, Pred pred) {
    while (pred(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// ---- Recurrence keywords ------------------------------------------------------------------

struct keyword {
    const char *word;  // upper case
    unsigned char length;
    int tok;
};

constexpr keyword keywords[] = {
    {"INTERVAL", 8, TOK_INTERVAL},   {"COUNT", 5, TOK_COUNT},         {"UNTIL", 5, TOK_UNTIL},
    {"FREQ", 4, TOK_FREQ},           {"BYDAY", 5, TOK_BYDAY},         {"BYHOUR", 6, TOK_BYHOUR},
    {"BYMINUTE", 8, TOK_BYMINUTE},   {"BYMONTH", 7, TOK_BYMONTH},     {"BYMONTHDAY", 10, TOK_BYMONTHDAY},
    {"BYSECOND", 8, TOK_BYSECOND},   {"BYSETPOS", 8, TOK_BYSETPOS},   {"BYWEEKNO", 8, TOK_BYWEEKNO},
    {"BYYEARDAY", 9, TOK_BYYEARDAY}, {"DAILY", 5, TOK_DAILY},         {"SECONDLY", 8, TOK_SECONDLY},
    {"MINUTELY", 8, TOK_MINUTELY},   {"HOURLY", 6, TOK_HOURLY},       {"MONTHLY", 7, TOK_MONTHLY},
    {"WEEKLY", 6, TOK_WEEKLY},       {"YEARLY", 6, TOK_YEARLY},       {"WKST", 4, TOK_WKST},
    {"MO", 2, TOK_MO},               {"SA", 2, TOK_SA},               {"SU", 2, TOK_SU},
    {"TU", 2, TOK_TU},               {"WE", 2, TOK_WE},               {"TH", 2, TOK_TH},
    {"FR", 2, TOK_FR},
};

// Keywords grouped by their first letter, longest first within a group, so that the first
// keyword of its group that matches is the longest match (no two keywords share length and
// spelling, so it is unique).
struct keyword_index {
    unsigned char start[27];  // group of letter i: order[start[i]] .. order[start[i + 1]]
    unsigned char order[std::size(keywords)];
};

constexpr keyword_index make_keyword_index() {
    keyword_index index{};
    unsigned char n = 0;
    for (int letter = 0; letter < 26; ++letter) {
        index.start[letter] = n;
        for (int length = 10; length > 0; --length)
            for (unsigned char k = 0; k < std::size(keywords); ++k)
                if (keywords[k].word[0] == 'A' + letter && keywords[k].length == length) index.order[n++] = k;
    }
    index.start[26] = n;
    return index;
}

constexpr keyword_index keyword_groups = make_keyword_index();
static_assert(keyword_groups.start[26] == std::size(keywords), "every keyword starts with a letter A-Z");

// The longest keyword that the text at p starts with, letters compared without regard to
// case; null when none does.
const keyword *match_keyword(const char *p) {
    const unsigned letter = to_upper(static_cast<unsigned char>(*p)) - 'A';
    if (letter >= 26) return nullptr;
    // A keyword longer than the run of letters here cannot match; most words are whole keywords.
    unsigned letters = 1;
    while (letters <= 10 && static_cast<unsigned>(to_upper(static_cast<unsigned char>(p[letters])) - 'A') < 26u)
        ++letters;
    for (unsigned i = keyword_groups.start[letter]; i < keyword_groups.start[letter + 1]; ++i) {
        const keyword &k = keywords[keyword_groups.order[i]];
        if (k.length > letters) continue;
        unsigned j = 1;
        // The text is NUL-terminated, so a mismatch at its end stops the comparison.
        while (j < k.length && to_upper(static_cast<unsigned char>(p[j])) == static_cast<unsigned char>(k.word[j]))
            ++j;
        if (j == k.length) return &k;
    }
    return nullptr;
}

// ---- Scanner, one function per start state ------------------------------------------------
// Each returns the next token from p on, dropping characters that no rule matches.

int scan_line(const char *p) {
    if (!*p) return emit(p, p, TOK_END);
    if (int n = eol_length(p)) return emit(p, p + n, TOK_EOL);
    // A carriage return belongs to the run unless it starts a line end (handled above).
    return emit_run(p, run_end(p, [](unsigned char c) { return c != '\n' && c != 0; }), TOK_STRING);
}

int scan_number(const char *p) {
    for (;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!c) return emit(p, p, TOK_END);
        if (is_number_char(c)) {
            const int tok = emit_run(p, run_end(p, is_number_char), TOK_INTNUMBER);
            if (tok == TOK_INTNUMBER) yylval_int = number(yytext);
            return tok;
        }
        if (int n = eol_length(p)) return emit(p, p + n, TOK_EOL);
    }
}

// The date-time, duration and period states differ only in the characters they know.
template <bool utc_char, bool designators, bool slash>
int scan_datetime_like(const char *p) {
    for (;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!c) return emit(p, p, TOK_END);
        if (is_digit(c)) return emit_run(p, run_end(p, is_digit), TOK_DIGITS);
        const unsigned char u = to_upper(c);
        if (u == 'T') return emit(p, p + 1, TOK_TIME_CHAR);
        if (utc_char && u == 'Z') return emit(p, p + 1, TOK_UTC_CHAR);
        if (designators) {
            switch (u) {
            case '+': case '-': case 'D': case 'H': case 'M': case 'P': case 'S': case 'W':
                return emit(p, p + 1, c);  // delivered as read: lower case stays lower case
            default: break;
            }
        }
        if (slash && c == '/') return emit(p, p + 1, c);
        if (int n = eol_length(p)) return emit(p, p + n, TOK_EOL);
    }
}

int scan_recur(const char *p) {
    for (;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!c) return emit(p, p, TOK_END);
        if (const keyword *k = match_keyword(p)) return emit(p, p + k->length, k->tok);
        switch (c) {
        case '=': return emit(p, p + 1, TOK_EQUALS);
        case ',': return emit(p, p + 1, TOK_COMMA);
        case ';': return emit(p, p + 1, TOK_SEMICOLON);
        default: break;
        }
        if (is_sign_or_digit(c)) return emit_run(p, run_end(p, is_sign_or_digit), TOK_DIGITS);
        const unsigned char u = to_upper(c);
        if (u == 'T') return emit(p, p + 1, TOK_TIME_CHAR);
        if (u == 'Z') return emit(p, p + 1, TOK_UTC_CHAR);
        if (int n = eol_length(p)) return emit(p, p + n, TOK_EOL);
    }
}

int scan_utcoffset(const char *p) {
    for (;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!c) return emit(p, p, TOK_END);
        if (int n = eol_length(p)) return emit(p, p + n, TOK_EOL);
        if (c == '+' || c == '-') return emit(p, p + 1, c);
        // Exactly two digits make a number; a lone digit is dropped.
        if (is_digit(c) && is_digit(static_cast<unsigned char>(p[1]))) {
            yylval_int = (c - '0') * 10 + (p[1] - '0');
            return emit(p, p + 2, TOK_INTNUMBER);
        }
    }
}

// ---- Grammar helpers ----------------------------------------------------------------------

inline void advance() {
    la_tok = yylex();
    la_text = yytext;
    la_int = yylval_int;
}

inline bool at_end() { return la_tok == TOK_END; }

// Takes `tok` as the look-ahead and moves on; false when the look-ahead is another token.
inline bool expect(int tok) {
    if (la_tok != tok) return false;
    advance();
    return true;
}

// Reads one "%<width>d" field as sscanf does on a string without blanks: an optional sign and
// then digits, at most `width` characters in all. False when no digit is there; the field is
// then left alone and reading stops, as sscanf stops at its first failed conversion.
bool scan_field(std::string_view &s, std::size_t width, int &out) {
    std::size_t i = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        i = 1;
    }
    const std::size_t first_digit = i;
    int v = 0;
    while (i < s.size() && i < width && is_digit(static_cast<unsigned char>(s[i])))
        v = v * 10 + (s[i++] - '0');
    if (i == first_digit) return false;
    out = negative ? -v : v;
    s.remove_prefix(i);
    return true;
}

skedtimetype make_date(std::string_view datestr) {
    skedtimetype t = fill_datetime(datestr, {});
    t.hour = t.minute = t.second = -1;
    t.is_utc = 0;
    t.is_date = 1;
    return t;
}

skedtimetype make_datetime(std::string_view datestr, std::string_view timestr, int is_utc) {
    skedtimetype t = fill_datetime(datestr, timestr);
    t.is_utc = is_utc;
    t.is_date = 0;
    return t;
}

inline bool build(skedvalue v) {
    skedparser_yy_value = v;  // null when memory ran out: the entry then returns null
    return true;
}

// Puts the end mark back into every slot of skiplist. Only the slots written since the last
// refill can hold anything else, so only those are rewritten.
void refill_skiplist() {
    const std::size_t n = skiplist_filled ? static_cast<std::size_t>(skipused) : skiplist_size;
    std::memset(skiplist, SKED_RECURRENCE_ARRAY_MAX_BYTE, n * sizeof(short));
    skiplist_filled = true;
    skippos = 0;
    skipused = 0;
}

void clear_recur() {
    refill_skiplist();
    skedrecurrencetype_clear(&recur);
}

// Moves the first `size` slots of skiplist into `array` and empties skiplist.
void copy_list(short *array, std::size_t size) {
    std::memcpy(array, skiplist, size * sizeof(short));
    refill_skiplist();
}

// A weekday goes to skippos, which stops advancing at slot 8: a ninth and every later weekday
// overwrite slot 8, which no by_day copy reaches.
inline void append_weekday(short code) {
    skiplist[skippos] = code;
    if (skippos >= skipused) skipused = static_cast<short>(skippos + 1);
    if (skippos <= 7) ++skippos;
}

// Numbers beyond the 367th are dropped.
inline void append_number(int n) {
    if (skippos < skiplist_size) {
        skiplist[skippos++] = static_cast<short>(n);
        if (skippos > skipused) skipused = skippos;
    }
}

inline bool is_weekday(int tok) { return tok >= TOK_SU && tok <= TOK_SA; }
inline short weekday_code(int tok) { return static_cast<short>(tok - TOK_SU + 1); }

// ---- Grammar ------------------------------------------------------------------------------

// After T: hours, hours and minutes, hours minutes and seconds, minutes, minutes and seconds,
// or seconds, each a number with its upper-case designator. Hours then seconds do not fit.
bool parse_dur_time() {
    advance();  // the T
    if (la_tok != TOK_DIGITS) return false;
    unsigned n = static_cast<unsigned>(number(la_text));
    advance();
    switch (la_tok) {
    case 'H':
        duration.hours = n;
        advance();
        if (la_tok != TOK_DIGITS) return true;
        n = static_cast<unsigned>(number(la_text));
        advance();
        if (la_tok != 'M') return false;
        [[fallthrough]];
    case 'M':
        duration.minutes = n;
        advance();
        if (la_tok != TOK_DIGITS) return true;
        n = static_cast<unsigned>(number(la_text));
        advance();
        if (la_tok != 'S') return false;
        [[fallthrough]];
    case 'S':
        duration.seconds = n;
        advance();
        return true;
    default:
        return false;
    }
}

// After P: days with an optional time part, a time part, or weeks. Fills `duration`.
bool parse_duration_body() {
    if (la_tok == TOK_TIME_CHAR) return parse_dur_time();
    if (la_tok != TOK_DIGITS) return false;
    const unsigned n = static_cast<unsigned>(number(la_text));
    advance();
    if (la_tok == 'W') {
        duration.weeks = n;
        advance();
        return true;
    }
    if (la_tok != 'D') return false;
    duration.days = n;
    advance();
    if (la_tok == TOK_TIME_CHAR) return parse_dur_time();
    return true;
}

// An optional sign, P, then the body; the sign is kept in is_neg.
bool parse_duration() {
    int is_neg = 0;
    if (la_tok == '+' || la_tok == '-') {
        is_neg = la_tok == '-';
        advance();
    }
    if (!expect('P')) return false;
    duration.is_neg = is_neg;
    return parse_duration_body();
}

// A whole duration value; `duration` is all zero again afterwards.
bool finish_duration() {
    if (!at_end()) return false;
    build(skedvalue_new_duration(duration));
    duration = skeddurationtype{};
    return true;
}

// A date, a date-time, or a period with start and end or start and duration; the look-ahead
// is the first DIGITS.
bool parse_date_shapes() {
    const std::string_view date1 = la_text;
    advance();
    if (at_end()) return build(skedvalue_new_date(make_date(date1)));
    if (!expect(TOK_TIME_CHAR)) return false;
    if (la_tok != TOK_DIGITS) return false;
    const std::string_view time1 = la_text;
    advance();
    utc = la_tok == TOK_UTC_CHAR;
    if (utc) advance();
    if (at_end()) return build(skedvalue_new_datetime(make_datetime(date1, time1, utc)));
    if (!expect('/')) return false;

    skedperiodtype period;
    if (la_tok == TOK_DIGITS) {
        const std::string_view date2 = la_text;
        advance();
        if (!expect(TOK_TIME_CHAR)) return false;
        if (la_tok != TOK_DIGITS) return false;
        const std::string_view time2 = la_text;
        advance();
        utc_b = la_tok == TOK_UTC_CHAR;
        if (utc_b) advance();
        if (!at_end()) return false;
        period.start = make_datetime(date1, time1, utc);
        period.end = make_datetime(date2, time2, utc_b);
        // The unused duration: every count all bits set. is_neg keeps its 0-or-1 meaning.
        period.duration = skeddurationtype{~0u, ~0u, ~0u, ~0u, ~0u, 0};
    } else {
        if (!parse_duration() || !at_end()) return false;
        period.start = make_datetime(date1, time1, utc);
        period.end = skedtimetype{-1, -1, -1, -1, -1, -1, 0, 0};
        period.duration = duration;
        duration = skeddurationtype{};
    }
    return build(skedvalue_new_period(period));
}

// plusminus INTNUMBER INTNUMBER [INTNUMBER]: hours, minutes and seconds, the sign applying to
// the whole. The look-ahead is the first number.
bool parse_utcoffset() {
    const int hours = la_int;
    advance();
    if (la_tok != TOK_INTNUMBER) return false;
    const int minutes = la_int;
    advance();
    int seconds = 0;
    if (la_tok == TOK_INTNUMBER) {
        seconds = la_int;
        advance();
    }
    if (!at_end()) return false;
    return build(skedvalue_new_utcoffset(utcsign * (hours * 3600 + minutes * 60 + seconds)));
}

// A BY list of numbers: DIGITS, then COMMA DIGITS any number of times.
// A list longer than its array is refused rather than cut short: the line is then kept whole
// in an error property instead of reading as a different rule.
bool parse_recur_list(short *array, std::size_t size) {
    if (la_tok != TOK_DIGITS) return false;
    for (std::size_t items = 1;; ++items) {
        if (items > size) return false;
        append_number(number(la_text));
        advance();
        if (la_tok != TOK_COMMA) break;
        advance();
        if (la_tok != TOK_DIGITS) return false;
    }
    copy_list(array, size);
    return true;
}

// The largest ordinal whose by_day entry (ordinal * 8 + weekday) stays a signed 16-bit number
// below the end mark; a larger one would read as a different weekday or end the list.
constexpr int max_ordinal = (SKED_RECURRENCE_ARRAY_MAX - 1 - 7) / 8;

// A BYDAY list: weekdays separated by commas, each with an optional ordinal before it.
// More entries than by_day holds are refused, like an overlong number list.
bool parse_weekday_list() {
    for (int items = 1;; ++items) {
        if (items > 7) return false;
        int ordinal = 0;
        if (la_tok == TOK_DIGITS) {
            ordinal = number(la_text);
            if (ordinal > max_ordinal || ordinal < -max_ordinal) return false;
            advance();
        }
        if (!is_weekday(la_tok)) return false;
        append_weekday(static_cast<short>(SKED_RECURRENCE_BYDAY_ENCODE(ordinal, weekday_code(la_tok))));
        advance();
        if (la_tok != TOK_COMMA) break;
        advance();
    }
    copy_list(recur.by_day, 7);
    return true;
}

// One part of a rule other than FREQ.
bool parse_recur_skip() {
    const int part = la_tok;
    advance();
    if (!expect(TOK_EQUALS)) return false;
    switch (part) {
    case TOK_INTERVAL:
        if (la_tok != TOK_DIGITS) return false;
        recur.interval = static_cast<short>(number(la_text));
        advance();
        return true;
    case TOK_COUNT:
        if (la_tok != TOK_DIGITS) return false;
        recur.count = number(la_text);
        advance();
        return true;
    case TOK_WKST:
        if (!is_weekday(la_tok)) return false;
        recur.week_start = static_cast<skedrecurrencetype_weekday>(weekday_code(la_tok));
        advance();
        return true;
    case TOK_UNTIL: {
        if (la_tok != TOK_DIGITS) return false;
        const std::string_view datestr = la_text;
        advance();
        if (la_tok != TOK_TIME_CHAR) {
            recur.until = make_date(datestr);
            return true;
        }
        advance();
        if (la_tok != TOK_DIGITS) return false;
        const std::string_view timestr = la_text;
        advance();
        utc = la_tok == TOK_UTC_CHAR;
        if (utc) advance();
        recur.until = make_datetime(datestr, timestr, utc);
        return true;
    }
    case TOK_BYSECOND: return parse_recur_list(recur.by_second, 60);
    case TOK_BYMINUTE: return parse_recur_list(recur.by_minute, 60);
    case TOK_BYHOUR: return parse_recur_list(recur.by_hour, 24);
    case TOK_BYDAY: return parse_weekday_list();
    case TOK_BYMONTH: return parse_recur_list(recur.by_month, 12);
    case TOK_BYMONTHDAY: return parse_recur_list(recur.by_month_day, 31);
    case TOK_BYYEARDAY: return parse_recur_list(recur.by_year_day, 366);
    case TOK_BYWEEKNO: return parse_recur_list(recur.by_week_no, 53);
    case TOK_BYSETPOS: return parse_recur_list(recur.by_set_pos, 366);
    default: return false;
    }
}

// The parts of a rule in any order (RFC 5545 section 3.3.10), separated by semicolons, a
// trailing semicolon accepted. FREQ is required and no part may come twice.
bool parse_recur() {
    static_assert(TOK_BYSETPOS - TOK_FREQ < 32, "one bit per part");
    clear_recur();
    unsigned seen = 0;
    for (;;) {
        const int part = la_tok;
        if (part < TOK_FREQ || part > TOK_BYSETPOS) return false;
        const unsigned bit = 1u << (part - TOK_FREQ);
        if ((seen & bit) != 0) return false;
        seen |= bit;
        if (part == TOK_FREQ) {
            advance();
            if (!expect(TOK_EQUALS)) return false;
            if (la_tok < TOK_SECONDLY || la_tok > TOK_YEARLY) return false;
            recur.freq = static_cast<skedrecurrencetype_frequency>(la_tok - TOK_SECONDLY + 1);
            advance();
        } else if (!parse_recur_skip()) {
            return false;
        }
        if (la_tok != TOK_SEMICOLON) break;
        advance();
        if (at_end()) break;
    }
    if ((seen & 1u) == 0 || !at_end()) return false;
    // A rule value whose rule record could not be allocated holds no rule. Such a value is
    // no result: release it and build nothing, which the entry reports as out of memory.
    skedvalue v = skedvalue_new_recur(recur);
    if (v && v->data.v_recur == nullptr) {
        skedvalue_free(v);
        return build(nullptr);
    }
    return build(v);
}

bool parse_value() {
    switch (la_tok) {
    case TOK_DIGITS:
        return parse_date_shapes();
    case 'P':
        advance();
        return parse_duration_body() && finish_duration();
    case '+':
    case '-': {
        // A sign starts a duration when P follows, a UTC offset when a number does.
        const int sign = la_tok;
        advance();
        if (la_tok == TOK_INTNUMBER) {
            utcsign = sign == '-' ? -1 : 1;
            return parse_utcoffset();
        }
        if (!expect('P')) return false;
        duration.is_neg = sign == '-';
        return parse_duration_body() && finish_duration();
    }
    default:
        // A rule starts with any of its parts.
        if (la_tok >= TOK_FREQ && la_tok <= TOK_BYSETPOS) return parse_recur();
        return false;
    }
}

// ---- Common shapes, read directly -----------------------------------------------------------
// Nearly every structured value of a calendar is a date of 8 digits, a date-time of 15 or 16
// characters, a short duration or a rule in upper case. Such a text is read here in one pass
// over its characters, without the syntax check, the scanner and the grammar. The readers
// take only texts that the check passes and whose value is plain to see; on anything else
// (another shape, a field out of its range, a count of many digits, lower case, a list
// longer than its record holds) they decline, and the text takes the full road, so every
// value and every refusal is the one the full road gives.

inline int two_digits(const char *p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// True when the n characters at p are digits; stops at the first that is not (the text's
// terminator among them), so nothing past the end is read.
inline bool digits_at(const char *p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!is_digit(static_cast<unsigned char>(p[i]))) return false;
    return true;
}

// Year, month and day from 8 digits at p, month 1-12 and day 1-31.
bool direct_date(const char *p, skedtimetype &t) {
    if (!digits_at(p, 8)) return false;
    t.year = two_digits(p) * 100 + two_digits(p + 2);
    t.month = two_digits(p + 4);
    t.day = two_digits(p + 6);
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31;
}

// Hour, minute and second from 6 digits at p (a leap second is 60).
bool direct_time(const char *p, skedtimetype &t) {
    if (!digits_at(p, 6)) return false;
    t.hour = two_digits(p);
    t.minute = two_digits(p + 2);
    t.second = two_digits(p + 4);
    return t.hour <= 23 && t.minute <= 59 && t.second <= 60;
}

// Eight bytes at p as one word, in memory order.
inline std::uint64_t load8(const char *p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A word whose bytes, in memory order, are the given ones: masks that do not depend on the
// machine's byte order.
inline std::uint64_t bytes8(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3,
                            unsigned char b4, unsigned char b5, unsigned char b6, unsigned char b7) {
    const unsigned char b[8] = {b0, b1, b2, b3, b4, b5, b6, b7};
    std::uint64_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

// True when every byte of `x` that `high` marks (0xF0, the others 0) is a digit: its high
// half is 3, and stays 3 when 6 is added to the byte. Only marked bytes get the 6, and none
// of them can reach 0x100, so no sum carries into another byte.
inline bool digits_where(std::uint64_t x, std::uint64_t high) {
    const std::uint64_t threes = high & 0x3333333333333333ull;
    const std::uint64_t sixes = (high >> 4) & 0x0606060606060606ull;
    return (x & high) == threes && ((x + sixes) & high) == threes;
}

// A date "YYYYMMDD" (is_date 1) or a date-time "YYYYMMDDTHHMMSS" with an optional Z, the
// letters in either case, as the whole text of `length` characters.
enum class date_shape { none, date, date_time };

date_shape direct_date_shape(const char *p, std::size_t length, skedtimetype &t) {
    if (length != 8 && length != 15 && length != 16) return date_shape::none;
    const std::uint64_t all = 0xF0F0F0F0F0F0F0F0ull;
    if (!digits_where(load8(p), all)) return date_shape::none;
    t = skedtimetype{};
    t.year = two_digits(p) * 100 + two_digits(p + 2);
    t.month = two_digits(p + 4);
    t.day = two_digits(p + 6);
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return date_shape::none;
    if (length == 8) {
        t.hour = t.minute = t.second = -1;
        t.is_date = 1;
        return date_shape::date;
    }
    // The time's six digits, read as the word from the T on (the Z or the terminator ends it).
    const std::uint64_t middle = bytes8(0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0);
    if (to_upper(static_cast<unsigned char>(p[8])) != 'T' ||
        !digits_where(load8(p + 8), middle))
        return date_shape::none;
    t.hour = two_digits(p + 9);
    t.minute = two_digits(p + 11);
    t.second = two_digits(p + 13);
    if (t.hour > 23 || t.minute > 59 || t.second > 60) return date_shape::none;
    if (length == 16) {
        if (to_upper(static_cast<unsigned char>(p[15])) != 'Z') return date_shape::none;
        t.is_utc = 1;
    }
    return date_shape::date_time;
}

// A count of one to nine digits (so it fits any field); more digits are the full road's.
inline bool direct_count(const char *&p, unsigned &out) {
    const char *start = p;
    unsigned v = 0;
    while (is_digit(static_cast<unsigned char>(*p)) && p - start < 9)
        v = v * 10 + static_cast<unsigned>(*p++ - '0');
    if (p == start || is_digit(static_cast<unsigned char>(*p))) return false;
    out = v;
    return true;
}

// A duration as the whole text: an optional sign, P, then weeks, or days with an optional
// time part, or a time part alone, whose counts come with H, M and S in this order, starting
// with any of them and skipping none after the first; designators in upper case.
bool direct_duration(const char *p, skeddurationtype &d) {
    d = skeddurationtype{};
    if (*p == '+' || *p == '-') d.is_neg = *p++ == '-';
    if (*p++ != 'P') return false;
    unsigned n = 0;
    if (*p != 'T') {
        if (!direct_count(p, n)) return false;
        if (*p == 'W') {
            d.weeks = n;
            return p[1] == '\0';
        }
        if (*p++ != 'D') return false;
        d.days = n;
        if (*p == '\0') return true;
    }
    if (*p++ != 'T') return false;
    unsigned *const fields[] = {&d.hours, &d.minutes, &d.seconds};
    constexpr char designators[] = {'H', 'M', 'S'};
    int next = 0;
    do {
        if (!direct_count(p, n)) return false;
        int j = next;
        while (j < 3 && *p != designators[j]) ++j;
        if (j == 3 || (next > 0 && j != next)) return false;
        *fields[j] = n;
        ++p;
        next = j + 1;
    } while (*p != '\0');
    return true;
}

// ---- Rules, read directly ----

// The parts of a rule, as the grammar numbers them (one bit each in the set of parts seen).
struct rule_part {
    const char *name;
    unsigned char length;
    int tok;
};
constexpr rule_part rule_parts[] = {
    {"FREQ", 4, TOK_FREQ},         {"UNTIL", 5, TOK_UNTIL},           {"COUNT", 5, TOK_COUNT},
    {"INTERVAL", 8, TOK_INTERVAL}, {"BYDAY", 5, TOK_BYDAY},           {"BYMONTHDAY", 10, TOK_BYMONTHDAY},
    {"BYMONTH", 7, TOK_BYMONTH},   {"WKST", 4, TOK_WKST},             {"BYHOUR", 6, TOK_BYHOUR},
    {"BYMINUTE", 8, TOK_BYMINUTE}, {"BYSECOND", 8, TOK_BYSECOND},     {"BYSETPOS", 8, TOK_BYSETPOS},
    {"BYYEARDAY", 9, TOK_BYYEARDAY}, {"BYWEEKNO", 8, TOK_BYWEEKNO},
};

// A BY list of numbers: how many entries the grammar takes, and what the syntax check allows
// of each (digits, range, sign).
struct number_list_form {
    unsigned short size;
    unsigned char width;
    short lo, hi;
    bool sign;
};

// The array of `r` that the BY part `tok` fills and the form of its entries; null for a
// part that is no number list.
short *number_list_of(int tok, skedrecurrencetype &r, number_list_form &form) {
    switch (tok) {
    case TOK_BYSECOND: form = {60, 2, 0, 60, false}; return r.by_second;
    case TOK_BYMINUTE: form = {60, 2, 0, 59, false}; return r.by_minute;
    case TOK_BYHOUR: form = {24, 2, 0, 23, false}; return r.by_hour;
    case TOK_BYMONTHDAY: form = {31, 2, 1, 31, true}; return r.by_month_day;
    case TOK_BYYEARDAY: form = {366, 3, 1, 366, true}; return r.by_year_day;
    case TOK_BYWEEKNO: form = {53, 2, 1, 53, true}; return r.by_week_no;
    case TOK_BYMONTH: form = {12, 2, 1, 12, false}; return r.by_month;
    case TOK_BYSETPOS: form = {366, 3, 1, 366, true}; return r.by_set_pos;
    default: return nullptr;
    }
}

// An optional sign (where `sign` allows one) and one to `width` digits, within [lo, hi].
bool direct_list_number(const char *&p, bool sign, unsigned width, int lo, int hi, int &out) {
    const bool negative = sign && *p == '-';
    if (sign && (*p == '+' || *p == '-')) ++p;
    const char *start = p;
    int v = 0;
    while (is_digit(static_cast<unsigned char>(*p)) && static_cast<unsigned>(p - start) < width)
        v = v * 10 + (*p++ - '0');
    if (p == start || is_digit(static_cast<unsigned char>(*p)) || v < lo || v > hi) return false;
    out = negative ? -v : v;
    return true;
}

// A weekday code 1 (SU) .. 7 (SA) for the two upper-case letters at p, else 0.
int direct_weekday(const char *p) {
    static constexpr char names[] = "SUMOTUWETHFRSA";
    for (int d = 0; d < 7; ++d)
        if (p[0] == names[2 * d] && p[1] == names[2 * d + 1]) return d + 1;
    return 0;
}

// The frequency code 1 (SECONDLY) .. 7 (YEARLY) of the name at p, which must be followed by
// a semicolon or the end; else 0.
int direct_frequency(const char *&p) {
    static constexpr const char *names[] = {"SECONDLY", "MINUTELY", "HOURLY", "DAILY",
                                            "WEEKLY",   "MONTHLY",  "YEARLY"};
    static constexpr unsigned char lengths[] = {8, 8, 6, 5, 6, 7, 6};
    // The one name the first letters can be (both M names differ in their second).
    int f;
    switch (p[0]) {
    case 'S': f = 0; break;
    case 'M': f = p[1] == 'I' ? 1 : 5; break;
    case 'H': f = 2; break;
    case 'D': f = 3; break;
    case 'W': f = 4; break;
    case 'Y': f = 6; break;
    default: return 0;
    }
    const std::size_t n = lengths[f];
    if (std::strncmp(p, names[f], n) != 0 || (p[n] != ';' && p[n] != '\0')) return 0;
    p += n;
    return f + 1;
}

static_assert(offsetof(skedrecurrencetype, freq) < offsetof(skedrecurrencetype, by_second) &&
              offsetof(skedrecurrencetype, until) < offsetof(skedrecurrencetype, by_second) &&
              offsetof(skedrecurrencetype, count) < offsetof(skedrecurrencetype, by_second) &&
              offsetof(skedrecurrencetype, interval) < offsetof(skedrecurrencetype, by_second) &&
              offsetof(skedrecurrencetype, week_start) < offsetof(skedrecurrencetype, by_second),
              "the fields a rule reader sets at once lie before the lists");

// A rule written in upper case, its parts in any order, none twice, FREQ among them, each
// as the syntax check and the grammar take it, filled into `r` as the grammar fills its
// record, of which the first `filled` bytes are set and the rest would be the end mark.
// False for anything else, lower case and overlong lists included.
bool direct_rule(const char *p, skedrecurrencetype &r, std::size_t &filled) {
    // The record is filled as skedrecurrencetype_clear fills it only as far as the parts read
    // reach: the fields before the lists at once, and a list (with every list before it in
    // the record) when its part is read. `filled` says how far that is: a rule that names
    // no late list (by_set_pos is the last) leaves most of the record untouched, and its
    // packing reads no further.
    filled = 0;
    auto fill_to = [&](std::size_t end) {
        if (end <= filled) return;
        std::memset(reinterpret_cast<unsigned char *>(&r) + filled, SKED_RECURRENCE_ARRAY_MAX_BYTE, end - filled);
        filled = end;
    };
    fill_to(offsetof(skedrecurrencetype, by_second));
    r.week_start = SKED_NO_WEEKDAY;
    r.freq = SKED_NO_RECURRENCE;
    r.interval = 0;
    r.until.year = 0;
    r.count = 0;
    unsigned seen = 0;
    for (;;) {
        const char *name = p;
        while (*p >= 'A' && *p <= 'Z') ++p;
        if (*p != '=') return false;
        const std::size_t length = static_cast<std::size_t>(p - name);
        ++p;
        int tok = 0;
        for (const rule_part &part : rule_parts) {
            if (part.length == length && part.name[0] == name[0] && std::memcmp(part.name, name, length) == 0) {
                tok = part.tok;
                break;
            }
        }
        if (tok == 0) return false;
        const unsigned bit = 1u << (tok - TOK_FREQ);
        if ((seen & bit) != 0) return false;
        seen |= bit;
        switch (tok) {
        case TOK_FREQ: {
            const int f = direct_frequency(p);
            if (f == 0) return false;
            r.freq = static_cast<skedrecurrencetype_frequency>(f);
            break;
        }
        case TOK_UNTIL: {
            skedtimetype t{};
            if (!direct_date(p, t)) return false;
            p += 8;
            if (*p == 'T') {
                if (!direct_time(p + 1, t)) return false;
                p += 7;
                if (*p == 'Z') {
                    t.is_utc = 1;
                    ++p;
                }
            } else {
                t.hour = t.minute = t.second = -1;
                t.is_date = 1;
            }
            r.until = t;
            break;
        }
        case TOK_COUNT: {
            unsigned n = 0;
            if (!direct_count(p, n)) return false;
            r.count = static_cast<int>(n);
            break;
        }
        case TOK_INTERVAL: {
            int n = 0;
            if (!direct_list_number(p, false, 5, 1, 32767, n)) return false;
            r.interval = static_cast<short>(n);
            break;
        }
        case TOK_WKST: {
            const int d = direct_weekday(p);
            if (d == 0) return false;
            r.week_start = static_cast<skedrecurrencetype_weekday>(d);
            p += 2;
            break;
        }
        case TOK_BYDAY:
            fill_to(offsetof(skedrecurrencetype, by_day) + sizeof r.by_day);
            for (int items = 0;; ++items) {
                if (items == 7) return false;  // more than by_day holds: the full road refuses it
                int ordinal = 0;
                if (*p == '+' || *p == '-' || is_digit(static_cast<unsigned char>(*p)))
                    if (!direct_list_number(p, true, 2, 1, 53, ordinal)) return false;
                const int d = direct_weekday(p);
                if (d == 0) return false;
                p += 2;
                r.by_day[items] = static_cast<short>(SKED_RECURRENCE_BYDAY_ENCODE(ordinal, d));
                if (*p != ',') break;
                ++p;
            }
            break;
        default: {
            number_list_form form{};
            short *array = number_list_of(tok, r, form);
            // The list and its end mark, and every list before it.
            fill_to(static_cast<std::size_t>(reinterpret_cast<unsigned char *>(array + form.size + 1) -
                                             reinterpret_cast<unsigned char *>(&r)));
            for (unsigned items = 0;; ++items) {
                int n = 0;
                if (items == form.size || !direct_list_number(p, form.sign, form.width, form.lo, form.hi, n))
                    return false;
                array[items] = static_cast<short>(n);
                if (*p != ',') break;
                ++p;
            }
            break;
        }
        }
        if (*p == '\0') break;
        if (*p != ';') return false;
        if (*++p == '\0') break;  // a trailing semicolon
    }
    return (seen & 1u) != 0;
}

// The kinds whose syntax takes a date or a date-time as the whole text; a trigger takes a
// date-time, not a date.
bool takes_date_shapes(int kind) {
    switch (kind) {
    case SKED_DATE_VALUE:
    case SKED_DATETIME_VALUE:
    case SKED_DATETIMEDATE_VALUE:
    case SKED_DATETIMEPERIOD_VALUE:
    case SKED_PERIOD_VALUE: return true;
    default: return false;
    }
}

inline Status made(skedvalue v, skedvalue *out) {
    *out = v;
    return v != nullptr ? Status::ok : Status::out_of_memory;
}

// A rule through direct_rule, as read_common_shape reads it. Kept apart so that the other
// shapes do not carry the rule record on their stack.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool read_rule(const char *text, Status *status, skedvalue *out) {
    skedrecurrencetype r;
    std::size_t filled = 0;
    if (!direct_rule(text, r, filled)) return false;
    // A rule value whose rule could not be packed is no result (as in parse_recur).
    skedvalue v = detail::new_rule_value(r, filled);
    if (v && v->data.v_recur == nullptr) {
        skedvalue_free(v);
        v = nullptr;
    }
    *status = made(v, out);
    return true;
}

}  // namespace

bool read_common_shape(int kind, const char *text, std::size_t length, Status *status, skedvalue *out) {
    const bool dates = takes_date_shapes(kind);
    if (dates || kind == SKED_TRIGGER_VALUE) {
        // The value follows the shape of the text, as the grammar builds it.
        skedtimetype t;
        switch (direct_date_shape(text, length, t)) {
        case date_shape::date:
            if (!dates) return false;
            *status = made(detail::new_time_value(SKED_DATE_VALUE, t), out);
            return true;
        case date_shape::date_time:
            *status = made(detail::new_time_value(SKED_DATETIME_VALUE, t), out);
            return true;
        case date_shape::none: break;
        }
    }
    if (kind == SKED_RECUR_VALUE) return read_rule(text, status, out);
    if (kind == SKED_DURATION_VALUE || kind == SKED_TRIGGER_VALUE) {
        skeddurationtype d;
        if (!direct_duration(text, d)) return false;
        *status = made(detail::new_plain_value(SKED_DURATION_VALUE, &d, sizeof d), out);
        return true;
    }
    return false;
}

// ---- Scanner interface ----------------------------------------------------------------------

void set_parser_value_state(int kind) {
    switch (kind) {
    case SKED_ATTACH_VALUE:
    case SKED_BINARY_VALUE:
    case SKED_CALADDRESS_VALUE:
    case SKED_URI_VALUE:
        state = line_state;
        return;
    case SKED_BOOLEAN_VALUE:
    case SKED_FLOAT_VALUE:
    case SKED_INTEGER_VALUE:
        state = number_state;
        return;
    case SKED_DATE_VALUE:
    case SKED_DATETIME_VALUE:
    case SKED_DATETIMEDATE_VALUE:
    case SKED_DATETIMEPERIOD_VALUE:
    case SKED_TIME_VALUE:
        state = datetime_state;
        return;
    case SKED_DURATION_VALUE:
        state = duration_state;
        return;
    case SKED_PERIOD_VALUE:
        state = period_state;
        return;
    case SKED_RECUR_VALUE:
        state = recur_state;
        return;
    case SKED_UTCOFFSET_VALUE:
        state = utcoffset_state;
        return;
    case SKED_NO_VALUE:
    case SKED_TEXT_VALUE:
    case SKED_GEO_VALUE:
    case SKED_QUERY_VALUE:
        state = ignore_state;
        return;
    default:
        // METHOD, TRIGGER, X-NAME and anything unknown have no reading: a usage error.
        SKED_CHECK_ARG(1==0);
    }
}

start_state current_start_state() { return state; }

void set_scanner_input(const char *text) {
    input_buffer = text;
    input_buffer_p = text;
}

void clear_scanner_input() { input_buffer_p = input_buffer + std::strlen(input_buffer); }

int yylex() {
    const char *p = input_buffer_p;
    switch (state) {
    case line_state: return scan_line(p);
    case number_state: return scan_number(p);
    case datetime_state: return scan_datetime_like<true, false, false>(p);
    case duration_state: return scan_datetime_like<false, true, false>(p);
    case period_state: return scan_datetime_like<true, true, true>(p);
    case recur_state: return scan_recur(p);
    case utcoffset_state: return scan_utcoffset(p);
    case ignore_state: break;
    }
    p += std::strlen(p);  // every character is dropped
    return emit(p, p, TOK_END);
}

int number(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude, saturating just past what long can hold.
    constexpr unsigned long long limit = static_cast<unsigned long long>(LONG_MAX) + 1;
    unsigned long long magnitude = 0;
    for (; i < text.size() && is_digit(static_cast<unsigned char>(text[i])); ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) {  // past the range of long, whatever follows
            magnitude = limit + 1;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    long v;
    if (negative)
        v = magnitude >= limit ? LONG_MIN : -static_cast<long>(magnitude);
    else
        v = magnitude > static_cast<unsigned long long>(LONG_MAX) ? LONG_MAX : static_cast<long>(magnitude);
    return static_cast<int>(v);  // narrows modulo 2^32, as the conversion does
}

skedtimetype fill_datetime(std::string_view datestr, std::string_view timestr) {
    skedtimetype t{};
    if (scan_field(datestr, 4, t.year) && scan_field(datestr, 2, t.month)) scan_field(datestr, 2, t.day);
    if (scan_field(timestr, 2, t.hour) && scan_field(timestr, 2, t.minute)) scan_field(timestr, 2, t.second);
    return t;
}

int yyparse() {
    advance();
    if (parse_value() && at_end()) return 0;
    // A text that does not fit: drop whatever was built and consume the rest of the text.
    if (skedparser_yy_value) {
        skedvalue_free(skedparser_yy_value);
        skedparser_yy_value = nullptr;
    }
    clear_scanner_input();
    return 1;
}

Status parse_value(int kind, const char *str, skedvalue *out) {
    *out = nullptr;
    set_scanner_input(str);
    set_parser_value_state(kind);
    skedparser_yy_value = nullptr;
    duration = skeddurationtype{};
    const int rc = yyparse();
    skedvalue v = skedparser_yy_value;
    skedparser_yy_value = nullptr;
    if (rc != 0) {
        if (v) skedvalue_free(v);
        return Status::refused;
    }
    // An accepted text builds nothing only when its value could not be allocated.
    if (!v) return Status::out_of_memory;
    *out = v;
    return Status::ok;
}

}  // namespace sked::itip

skedvalue skedparser_parse_value(skedvalue_kind kind, const char *str, skedproperty *error) {
    if (!str) ::sked::assert_fail("(str!=0)", SKED_FILE, __LINE__, __func__);
    // A C caller may pass any number as the kind; one outside the enumeration reaches the
    // check.
    const int kind_number = sked::to_int(kind);
    skedvalue v = nullptr;
    if (sked::itip::parse_value(kind_number, str, &v) == sked::Status::ok && error) *error = nullptr;
    return v;
}
