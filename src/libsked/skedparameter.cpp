// Parameter objects: the record behind `skedparameter`, creation, copy and release, creation
// from the text of a content line, rendering as NAME=value, the extension name and value,
// the parent link, and the typed families generated from SKED_PARAMETER_FAMILIES.
//
// The texts of the enumerated values live in skedparameter_members.def. Both the renderer
// (member -> text, an array per kind) and the reader (text -> member, one hash table over
// all kinds) are built from it at compile time, so the two cannot disagree and reading a
// parameter costs one pass over its text.
#include "skedparameter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "skedenums.h"
#include "skedenums_internal.h"
#include "skederror.h"
#include "skedblocks_internal.h"
#include "skedinternal.h"
#include "skednames_internal.h"
#include "skedmemory.h"
#include "skedparameter_internal.h"
#include "skedsink_internal.h"

namespace {

using sked::from_int;
using sked::to_int;

// ---- Kinds -------------------------------------------------------------------------------

enum class shape { NONE, TEXT, OPEN, CLOSED };

struct kind_info {
    shape form;
    int xname;  // the extension member of an OPEN kind
};

constexpr int kind_count = SKED_X_PARAMETER + 1;

constexpr bool is_kind(int kind) { return kind >= 0 && kind < kind_count; }
static_assert(kind_count <= INT16_MAX);  // every kind of the table fits a record's field

constexpr std::array<kind_info, kind_count> kind_table = [] {
    std::array<kind_info, kind_count> t{};
#define SKED_PARAMETER_KIND_ROW(name, KIND, type, SHAPE, XNAME) t[KIND] = {shape::SHAPE, (XNAME)};
    SKED_PARAMETER_FAMILIES(SKED_PARAMETER_KIND_ROW)
#undef SKED_PARAMETER_KIND_ROW
    return t;
}();

// Every kind from ALTREP to X has a family, and NO/ANY have none.
static_assert([] {
    for (int k = SKED_ALTREP_PARAMETER; k < kind_count; ++k)
        if (kind_table[k].form == shape::NONE) return false;
    return kind_table[SKED_NO_PARAMETER].form == shape::NONE &&
           kind_table[SKED_ANY_PARAMETER].form == shape::NONE;
}());

// ---- Value texts -------------------------------------------------------------------------

struct member_row {
    int kind;
    int member;
    const char *text;
    bool render;
};

namespace use {
constexpr bool RENDER = true;
constexpr bool READ = false;
}  // namespace use

constexpr member_row member_rows[] = {
#define SKED_PARAMETER_TEXT(KIND, MEMBER, TEXT, USE) {(KIND), (MEMBER), TEXT, use::USE},
#include "skedparameter_members.def"
};

constexpr int member_min = -1;  // SKED_XSKDCOMPARETYPE_LESS
constexpr int member_max = SKED_VALUE_UTCOFFSET;
// A member's rendered text, its length, and whether it is a token that needs neither quotes
// nor escapes (every text of the table is; the flag is computed, not assumed).
struct member_render {
    const char *text = nullptr;
    std::size_t size = 0;
    bool plain = false;
};
using render_row = std::array<member_render, member_max - member_min + 1>;

constexpr bool is_plain_text(const char *text) {
    if (text[0] == '\0') return false;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p == ':' || *p == ';' || *p == ',' || *p == '"' || *p == '^' || *p == '\n' || *p == '\r') return false;
    return true;
}

// render_table[kind][member - member_min]: the text rendering writes, or null.
constexpr std::array<render_row, kind_count> render_table = [] {
    std::array<render_row, kind_count> t{};
    for (const member_row &r : member_rows) {
        if (!r.render) continue;
        std::size_t size = 0;
        while (r.text[size] != '\0') ++size;
        t[r.kind][r.member - member_min] = {r.text, size, is_plain_text(r.text)};
    }
    return t;
}();

static_assert([] {
    for (const member_row &r : member_rows) {
        if (!is_kind(r.kind) || r.member < member_min || r.member > member_max) return false;
        // A member has at most one rendered text, and the enumerated kinds only have texts.
        shape f = kind_table[r.kind].form;
        if (f != shape::OPEN && f != shape::CLOSED) return false;
        if (r.member == kind_table[r.kind].xname && f == shape::OPEN) return false;
        int renders = 0;
        for (const member_row &s : member_rows)
            if (s.render && s.kind == r.kind && s.member == r.member) ++renders;
        if (renders > 1) return false;
    }
    return true;
}());

const member_render *member_entry(int kind, int member) {
    if (member < member_min || member > member_max) return nullptr;
    const member_render &m = render_table[kind][member - member_min];
    return m.text != nullptr ? &m : nullptr;
}

// The names parameters render with, by kind.
constexpr auto kNames = sked::name_table<kind_count>(
    sked::detail::parameter_map, [](const skedparameter_kind_map &r) { return r.kind == SKED_NO_PARAMETER; });

// The whole NAME=TEXT of every enumerated value that is written as a plain token, by kind and
// member: most parameters of a calendar are such (ROLE=CHAIR, VALUE=DATE), and a rendering
// copies them in one piece with the separator. A member that parts_of would write otherwise
// (the extension member of an open kind, a text that needs quotes) has no entry.
struct whole_ref {
    std::uint16_t at = 0;   // where the text starts in whole_table::text
    std::uint8_t size = 0;  // its length; 0 for no entry
};

constexpr bool has_whole(int kind, int member) {
    // (Sizes, not addresses: every name and plain text has at least one byte, and a
    // comparison of an address with null is no constant expression under every build.)
    if (!is_kind(kind) || kind == SKED_X_PARAMETER || kNames[kind].size == 0) return false;
    const kind_info &info = kind_table[kind];
    if (info.form != shape::OPEN && info.form != shape::CLOSED) return false;
    if (info.form == shape::OPEN && member == info.xname && kind != SKED_ENCODING_PARAMETER) return false;
    if (kind == SKED_MEMBER_PARAMETER || kind == SKED_DELEGATEDTO_PARAMETER || kind == SKED_DELEGATEDFROM_PARAMETER)
        return false;
    if (member < member_min || member > member_max) return false;
    const member_render &m = render_table[kind][member - member_min];
    return m.plain;  // a plain text is never empty
}

constexpr std::size_t whole_bytes = [] {
    std::size_t n = 0;
    for (int k = 0; k < kind_count; ++k)
        for (int m = member_min; m <= member_max; ++m)
            if (has_whole(k, m)) n += kNames[k].size + 1 + render_table[k][m - member_min].size;
    return n;
}();
static_assert(whole_bytes < 65536);

struct whole_table {
    std::array<char, whole_bytes + 1> text{};
    std::array<std::array<whole_ref, member_max - member_min + 1>, kind_count> at{};
};

constexpr whole_table kWhole = [] {
    whole_table t{};
    std::size_t n = 0;
    for (int k = 0; k < kind_count; ++k)
        for (int m = member_min; m <= member_max; ++m) {
            if (!has_whole(k, m)) continue;
            const member_render &r = render_table[k][m - member_min];
            const std::size_t size = kNames[k].size + 1 + r.size;
            t.at[k][m - member_min] = {static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(size)};
            for (std::size_t i = 0; i < kNames[k].size; ++i) t.text[n++] = kNames[k].text[i];
            t.text[n++] = '=';
            for (std::size_t i = 0; i < r.size; ++i) t.text[n++] = r.text[i];
        }
    return t;
}();
static_assert([] {
    for (int k = 0; k < kind_count; ++k)
        for (int m = member_min; m <= member_max; ++m)
            if (has_whole(k, m) && kWhole.at[k][m - member_min].size == 0) return false;
    return true;
}());

// Text -> member: the name index over (kind, text).
constexpr auto text_index = sked::names::build<256>(
    member_rows, [](const member_row &) { return false; }, [](const member_row &r) { return r.kind; },
    [](const member_row &r) { return r.text; });

inline char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// Finds `text` (whole) among the texts of `kind`, letters compared without regard to case:
// enumerated parameter values are case-insensitive (RFC 5545 section 2). Every text of the
// table is upper case; a text with a lower-case letter is looked up again in upper case.
static_assert([] {
    for (const member_row &r : member_rows)
        for (const char *p = r.text; *p != '\0'; ++p)
            if (*p >= 'a' && *p <= 'z') return false;
    return true;
}());
// The lookup of a text not found as written: only one that holds a lower-case letter is
// looked up again, in upper case. Out of line: the parse's texts are nearly all found as
// written.
#if defined(__GNUC__)
[[gnu::noinline]]
#endif
bool lookup_folded(int kind, const char *text, std::size_t len, int *member) {
    if (!std::any_of(text, text + len, [](char c) { return c >= 'a' && c <= 'z'; })) return false;
    char upper[text_index.longest];
    for (std::size_t i = 0; i < len; ++i) upper[i] = upper_ascii(text[i]);
    const int row = sked::names::find(text_index, kind, upper, len);
    if (row < 0) return false;
    *member = member_rows[row].member;
    return true;
}

// The text is [text, text + len) (`len` at most text_index.longest, as lookup_folded's
// buffer needs).
inline bool lookup_text(int kind, const char *text, std::size_t len, int *member) {
    if (len > text_index.longest) return false;  // longer than every known text
    const int row = sked::names::find(text_index, kind, text, len);
    if (row < 0) return lookup_folded(kind, text, len, member);
    *member = member_rows[row].member;
    return true;
}

// The same lookup for the parser, for a text in its line buffer (at least 16 readable bytes
// from its start): a word index over the same (kind, text) pairs, one bucket a text. A text
// not found as written goes to lookup_folded, as above.
constexpr int no_member = INT_MIN;
constexpr auto text_word_index = sked::names::build_keyed_words<512, 64>(
    member_rows, [](const member_row &) { return false; }, [](const member_row &r) { return r.kind; },
    [](const member_row &r) { return r.text; }, [](const member_row &r) { return r.member; }, no_member);
static_assert(text_word_index.longest == text_index.longest);

inline bool lookup_line_text(int kind, const char *text, std::size_t len, int *member) {
    const int found = sked::names::find_keyed_word(text_word_index, kind, text, len, no_member);
    if (found != no_member) {
        *member = found;
        return true;
    }
    if (len > text_index.longest) return false;
    return lookup_folded(kind, text, len, member);
}

// The same for a terminated text, measured no further than the longest known text.
bool lookup_text(int kind, const char *text, int *member) {
    std::size_t len = 0;
    for (; text[len] != '\0'; ++len)
        if (len == text_index.longest) return false;
    return lookup_text(kind, text, len, member);
}

constexpr char no_parameter[] = "Error: No Parameter";

// ---- Record ------------------------------------------------------------------------------

void fail_allocation() {
    errno = ENOMEM;
    skederror_set_errno(SKED_NEWFAILED_ERROR);
}

using sked::parameter_kind;

unsigned char slot_use(const skedparameter_impl *p) { return p->flags & sked::parameter_slot_mask; }

skedparameter_extra *extra_of(const skedparameter_impl *p) {
    return slot_use(p) == sked::parameter_slot_extra ? p->slot.extra : nullptr;
}

void set_slot_use(skedparameter_impl *p, unsigned char use) {
    p->flags = static_cast<unsigned char>((p->flags & ~(sked::parameter_slot_mask | sked::parameter_text_in_place)) | use);
}

bool kind_fits(int kind) { return kind > INT16_MIN && kind <= INT16_MAX; }

// A parameter of `kind` with the enumerated value `v`, the text `string` and the name
// `x_name` (either may be null), all copied: one block for the record and its text when
// the record holds everything, else the record and an extra block that holds the texts.
// `string_len` and `name_len` are the lengths of `string` and `x_name` when the caller knows
// them (the texts need not end there), SIZE_MAX to measure them. Null when memory ran out
// (errno ENOMEM, skederrno SKED_NEWFAILED_ERROR).
skedparameter make_param(int kind, int v, const char *string, const char *x_name,
                         std::size_t string_len = SIZE_MAX, std::size_t name_len = SIZE_MAX) {
    if (string != nullptr && string_len == SIZE_MAX) string_len = std::strlen(string);
    if (x_name != nullptr && name_len == SIZE_MAX) name_len = std::strlen(x_name);
    const std::size_t string_size = string != nullptr ? string_len + 1 : 0;
    const std::size_t name_size = x_name != nullptr ? name_len + 1 : 0;
    const bool plain = kind_fits(kind) && x_name == nullptr && (string == nullptr || v == 0);
    unsigned char cut = 0;
    char *room = nullptr;
    auto *block = static_cast<unsigned char *>(
        sked::blocks::record_block(sizeof(skedparameter_impl), plain ? string_size : 0, &room, &cut));
    if (block == nullptr) {
        fail_allocation();
        return nullptr;
    }
    auto *param = reinterpret_cast<skedparameter_impl *>(block);
    param->kind16 = kind_fits(kind) ? static_cast<std::int16_t>(kind) : sked::parameter_kind_elsewhere;
    param->flags = cut ? sked::parameter_cut : 0;
    std::memcpy(param->id, "para", sizeof param->id);
    param->slot.extra = nullptr;
    param->next = nullptr;
    if (plain) {
        if (string != nullptr) {
            param->slot.string = static_cast<char *>(std::memcpy(room, string, string_len));
            room[string_len] = '\0';
            param->flags |= sked::parameter_slot_text | sked::parameter_text_in_place;
        } else {
            param->slot.v_int = v;
        }
        return param;
    }
    unsigned char extra_cut = 0;
    auto *e = static_cast<skedparameter_extra *>(
        sked::blocks::record_block(sizeof(skedparameter_extra), string_size + name_size, &room, &extra_cut));
    if (e == nullptr) {
        sked::blocks::record_release(param, cut);
        fail_allocation();
        return nullptr;
    }
    e->string = nullptr;
    if (string != nullptr) {
        e->string = static_cast<char *>(std::memcpy(room, string, string_len));
        room[string_len] = '\0';
    }
    e->x_name = nullptr;
    if (x_name != nullptr) {
        e->x_name = static_cast<char *>(std::memcpy(room + string_size, x_name, name_len));
        room[string_size + name_len] = '\0';
    }
    e->parent = nullptr;
    e->v_int = v;
    e->kind = kind;
    e->string_in_place = 1;
    e->x_name_in_place = 1;
    e->cut = extra_cut;
    param->slot.extra = e;
    param->flags |= sked::parameter_slot_extra;
    return param;
}

skedparameter skedparameter_new_impl(int kind) { return make_param(kind, 0, nullptr, nullptr); }

// The two records a parse makes most, without the general case's measuring and branching:
// an enumerated value alone, and a text alone whose size (its NUL included) is known. Both
// for a kind that 16 bits hold.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline skedparameter_impl *start_record(int kind, std::size_t text_size, char **room) {
    unsigned char cut = 0;
    auto *param = static_cast<skedparameter_impl *>(
        sked::blocks::record_block(sizeof(skedparameter_impl), text_size, room, &cut));
    if (param == nullptr) {
        fail_allocation();
        return nullptr;
    }
    param->kind16 = static_cast<std::int16_t>(kind);
    param->flags = cut ? sked::parameter_cut : 0;
    std::memcpy(param->id, "para", sizeof param->id);
    param->slot.extra = nullptr;
    param->next = nullptr;
    return param;
}

skedparameter make_enum(int kind, int v) {
    if (!kind_fits(kind)) return make_param(kind, v, nullptr, nullptr);
    char *room;
    skedparameter_impl *param = start_record(kind, 0, &room);
    if (param != nullptr) param->slot.v_int = v;
    return param;
}

skedparameter make_text(int kind, const char *text, std::size_t size) {
    if (!kind_fits(kind)) return make_param(kind, 0, text, nullptr);
    char *room;
    skedparameter_impl *param = start_record(kind, size, &room);
    if (param == nullptr) return nullptr;
    param->slot.string = static_cast<char *>(std::memcpy(room, text, size));
    param->flags |= sked::parameter_slot_text | sked::parameter_text_in_place;
    return param;
}

// The parameter's extra block, made now when it has none: the slot's datum moves into it.
// Null when it cannot be made (errno ENOMEM, nothing changed).
skedparameter_extra *make_extra(skedparameter_impl *p) {
    if (skedparameter_extra *e = extra_of(p)) return e;
    unsigned char cut = 0;
    auto *e = static_cast<skedparameter_extra *>(sked::blocks::record_block(sizeof(skedparameter_extra), &cut));
    if (e == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    e->string = nullptr;
    e->x_name = nullptr;
    e->parent = nullptr;
    e->v_int = 0;
    e->kind = p->kind16;  // a kind held elsewhere already has its block
    e->string_in_place = 0;
    e->x_name_in_place = 0;
    e->cut = cut;
    if (slot_use(p) == sked::parameter_slot_int) {
        e->v_int = p->slot.v_int;
    } else {
        e->string = p->slot.string;
        e->string_in_place = (p->flags & sked::parameter_text_in_place) ? 1 : 0;
    }
    p->slot.extra = e;
    set_slot_use(p, sked::parameter_slot_extra);
    return e;
}

// The data of a parameter, wherever they are kept.
char *string_of(const skedparameter_impl *p) {
    switch (slot_use(p)) {
    case sked::parameter_slot_text: return p->slot.string;
    case sked::parameter_slot_extra: return p->slot.extra->string;
    default: return nullptr;
    }
}
char *xname_of(const skedparameter_impl *p) {
    const skedparameter_extra *e = extra_of(p);
    return e != nullptr ? e->x_name : nullptr;
}
int int_of(const skedparameter_impl *p) {
    switch (slot_use(p)) {
    case sked::parameter_slot_int: return p->slot.v_int;
    case sked::parameter_slot_extra: return p->slot.extra->v_int;
    default: return 0;
    }
}

// Stores the enumerated value; false when it needs an extra block (beside a text) that
// cannot be had (errno ENOMEM, nothing changed).
bool set_int(skedparameter_impl *p, int v) {
    switch (slot_use(p)) {
    case sked::parameter_slot_int: p->slot.v_int = v; return true;
    case sked::parameter_slot_extra: p->slot.extra->v_int = v; return true;
    default:
        if (v == 0) return true;
        if (skedparameter_extra *e = make_extra(p)) {
            e->v_int = v;
            return true;
        }
        return false;
    }
}

// set_int for a typed setter: a value that cannot be stored is reported.
void set_int_or_report(skedparameter_impl *p, int v) {
    if (set_int(p, v)) return;
    skederror_set_errno(SKED_ALLOCATION_ERROR);
}

// Drops the text; one kept in a block of the parameter's own is not freed on its own.
void drop_string(skedparameter_impl *p) {
    if (skedparameter_extra *e = extra_of(p)) {
        if (!e->string_in_place) sked::xfree(e->string);
        e->string = nullptr;
        e->string_in_place = 0;
    } else if (slot_use(p) == sked::parameter_slot_text) {
        if (!(p->flags & sked::parameter_text_in_place)) sked::xfree(p->slot.string);
        p->slot.extra = nullptr;
        set_slot_use(p, sked::parameter_slot_int);  // beside a text the value was 0
    }
}

// Releases the texts and the extra block: the record is left with neither.
void release_data(skedparameter_impl *p) {
    drop_string(p);
    if (skedparameter_extra *e = extra_of(p)) {
        if (!e->x_name_in_place) sked::xfree(e->x_name);
        sked::blocks::record_release(e, e->cut);
    }
    p->slot.extra = nullptr;
    set_slot_use(p, sked::parameter_slot_int);
}

// Replaces the text with a copy of v. The copy is made first, so v may be the old text.
// Returns false (text untouched, errno ENOMEM) when the copy cannot be made.
bool replace_string(skedparameter_impl *p, const char *v) {
    if (slot_use(p) == sked::parameter_slot_int && p->slot.v_int != 0) {
        // Beside an enumerated value: the text goes into a new extra block of its own size.
        const std::size_t size = std::strlen(v) + 1;
        unsigned char cut = 0;
        char *room = nullptr;
        auto *e = static_cast<skedparameter_extra *>(
            sked::blocks::record_block(sizeof(skedparameter_extra), size, &room, &cut));
        if (e == nullptr) {
            errno = ENOMEM;
            return false;
        }
        e->string = static_cast<char *>(std::memcpy(room, v, size));
        e->x_name = nullptr;
        e->parent = nullptr;
        e->v_int = p->slot.v_int;
        e->kind = p->kind16;
        e->string_in_place = 1;
        e->x_name_in_place = 0;
        e->cut = cut;
        p->slot.extra = e;
        set_slot_use(p, sked::parameter_slot_extra);
        return true;
    }
    char *copy = sked::xstrdup(v);
    if (copy == nullptr) {
        errno = ENOMEM;
        return false;
    }
    drop_string(p);
    if (skedparameter_extra *e = extra_of(p)) {
        e->string = copy;
    } else {
        p->slot.string = copy;
        set_slot_use(p, sked::parameter_slot_text);
    }
    return true;
}

// ---- Family bodies -----------------------------------------------------------------------
// The public family functions (generated at the end of this file) do their argument checks
// themselves, so that a failed check names them; these do the rest.

// Text setter: a copy that cannot be made keeps the previous text and reports
// SKED_NEWFAILED_ERROR (errno ENOMEM), so a constructor never hands out a parameter that
// silently lost its text.
void text_set(skedparameter p, const char *v) {
    skederror_clear_errno();
    if (!replace_string(p, v)) skederror_set_errno(SKED_NEWFAILED_ERROR);
}

// The record and a copy of the text in one block.
skedparameter text_new(int kind, const char *v, std::size_t length) {
    skederror_clear_errno();
    return make_text(kind, v, length + 1);
}
skedparameter text_new(int kind, const char *v) { return text_new(kind, v, std::strlen(v)); }

skedparameter enum_new(int kind, int v) {
    skederror_clear_errno();
    return make_enum(kind, v);  // no range check: any number is stored
}

int open_get(skedparameter p, int xname) { return string_of(p) != nullptr ? xname : int_of(p); }

}  // namespace

namespace sked {

namespace {

template <bool InLine>
Status from_text(skedparameter_kind kind, const char *value, std::size_t length, skedparameter *out) {
    *out = nullptr;
    const int k = to_int(kind);
    if (!is_kind(k)) return Status::refused;
    const kind_info &info = kind_table[k];
    int member = 0;
    skedparameter p = nullptr;
    char *room = nullptr;
    switch (info.form) {
    case shape::TEXT:
        // The record and its text in one block, as text_new makes it; every kind of the
        // table fits the record's field.
        skederror_clear_errno();
        p = start_record(k, length + 1, &room);
        if (p == nullptr) return Status::out_of_memory;
        p->slot.string = static_cast<char *>(std::memcpy(room, value, length));
        room[length] = '\0';
        p->flags |= sked::parameter_slot_text | sked::parameter_text_in_place;
        break;
    case shape::OPEN:
    case shape::CLOSED:
        if (InLine ? lookup_line_text(k, value, length, &member) : lookup_text(k, value, length, &member)) {
            skederror_clear_errno();
            p = start_record(k, 0, &room);
            if (p != nullptr) p->slot.v_int = member;
            break;
        }
        if (info.form == shape::CLOSED || k == SKED_VALUE_PARAMETER) return Status::refused;
        p = make_param(k, info.xname, value, nullptr, length);
        break;
    case shape::NONE:
        return Status::refused;
    }
    if (p == nullptr) return Status::out_of_memory;
    *out = p;
    return Status::ok;
}

}  // namespace

Status parameter_from_text(skedparameter_kind kind, const char *value, std::size_t length,
                           skedparameter *out) {
    return from_text<false>(kind, value, length, out);
}

Status parameter_from_line_text(skedparameter_kind kind, const char *value, std::size_t length,
                                skedparameter *out) {
    return from_text<true>(kind, value, length, out);
}

Status parameter_new_x(const char *name, std::size_t name_len, const char *value, std::size_t length,
                       skedparameter *out) {
    // The name and the text in one extra block beside the record.
    *out = make_param(SKED_X_PARAMETER, 0, value, name, length, name_len);
    return *out != nullptr ? Status::ok : Status::out_of_memory;
}

SKED_SINK_HOT parameter_parts parts_of(skedparameter param) {
    parameter_parts parts;
    const int k = parameter_kind(param);
    if (k == SKED_X_PARAMETER) {
        // An extension parameter is written under its own name (X-NUM-GUESTS=0); without
        // one it has no name to write.
        parts.name = xname_of(param);
        if (parts.name != nullptr) parts.name_size = std::strlen(parts.name);
    } else if (is_kind(k)) {
        parts.name = kNames[k].text;
        parts.name_size = kNames[k].size;
    }
    if (parts.name == nullptr || kind_table[k].form == shape::NONE) {
        parts.name = nullptr;
        return parts;
    }
    parts.list = k == SKED_MEMBER_PARAMETER || k == SKED_DELEGATEDTO_PARAMETER ||
                 k == SKED_DELEGATEDFROM_PARAMETER;
    const kind_info &info = kind_table[k];
    if (info.form == shape::TEXT) {
        parts.text = string_of(param);
        return parts;
    }
    const int v = int_of(param);
    if (info.form == shape::OPEN && v == info.xname && k != SKED_ENCODING_PARAMETER) {
        parts.text = string_of(param);
        return parts;
    }
    if (const member_render *m = member_entry(k, v)) {
        parts.text = m->text;
        parts.plain = m->plain;
        parts.plain_size = m->size;
        return parts;
    }
    // A number outside the enumeration (or a member without a text, such as
    // SKED_VALUE_ERROR), and ENCODING at its extension member, which RFC 2445 does not
    // allow: flagged, except for the error type of the parser's own error properties.
    // Written as the x value when there is one (the text read from the calendar), else as an
    // empty value.
    parts.bad = k != SKED_XSKDERRORTYPE_PARAMETER;
    parts.text = string_of(param) != nullptr ? string_of(param) : "";
    return parts;
}

namespace {

// What a parameter value's bytes ask for: a quoted-string when it holds ':', ';' or ','
// (RFC 5545 3.1), RFC 6868's caret escapes for the three characters that no parameter value
// can hold as they are: '"' as ^', a line break (LF, CR LF or a lone CR) as ^n, and '^'
// itself as ^^.
enum : unsigned char { kQuote = 1, kCaret = 2 };
constexpr std::array<unsigned char, 256> kValueBytes = [] {
    std::array<unsigned char, 256> t{};
    t[':'] = t[';'] = t[','] = kQuote;
    t['"'] = t['\n'] = t['\r'] = t['^'] = kCaret;
    return t;
}();

constexpr sked::escapes kCaretEscapes = [] {
    sked::escapes e{};
    e.lead = '^';
    e.code['"'] = '\'';
    e.code['\n'] = 'n';
    e.code['\r'] = 'n';
    e.code['^'] = '^';
    e.bytes = {'"', '\n', '\r', '^', '^'};
    return e;
}();

// One value item of `n` bytes whose bytes ask for `needs` (kValueBytes, or-ed): quoted when
// it must be, and an empty one too (some readers drop a parameter whose value is empty and
// bare), caret-escaped where it must be.
void emit_item(const char *s, std::size_t n, unsigned needs, line_writer &out) {
    const bool quote = n == 0 || (needs & kQuote) != 0;
    if (quote) out.atom('"');
    if ((needs & kCaret) != 0)
        out.escaped(s, n, kCaretEscapes);
    else
        out.text(s, n);
    if (quote) out.atom('"');
}

// What the bytes of [s, end) ask for.
unsigned needs_of(const char *s, const char *end) {
    unsigned needs = 0;
    for (; s != end; ++s) needs |= kValueBytes[static_cast<unsigned char>(*s)];
    return needs;
}

#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
// kQuote and kCaret for the block at `at`, from its compares with the bytes that ask for them.
SKED_SINK_HOT unsigned block_needs(__m128i w) {
    const __m128i quote = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8(':')),
                                                    _mm_cmpeq_epi8(w, _mm_set1_epi8(';'))),
                                       _mm_cmpeq_epi8(w, _mm_set1_epi8(',')));
    const __m128i caret = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8('"')),
                                                    _mm_cmpeq_epi8(w, _mm_set1_epi8('\n'))),
                                       _mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8('\r')),
                                                    _mm_cmpeq_epi8(w, _mm_set1_epi8('^'))));
    return (_mm_movemask_epi8(quote) != 0 ? unsigned{kQuote} : 0u) | (_mm_movemask_epi8(caret) != 0 ? unsigned{kCaret} : 0u);
}
#endif

// What the `n` bytes at `s` ask for, as needs_of gives it, 16 bytes at a time: a text
// shorter than a block is compared as its first and last eight (or four) bytes, zeros after
// them (no byte that asks for anything is a zero), a longer one ends with its last 16 bytes,
// read again.
SKED_SINK_HOT unsigned text_needs(const char *s, std::size_t n) {
#if defined(__SSE2__) && !defined(SKED_PORTABLE_SCAN)
    if (n < 16) {
        if (n >= 8) return block_needs(short_block<std::uint64_t>(s, n));
        if (n >= 4) return block_needs(short_block<std::uint32_t>(s, n));
        return needs_of(s, s + n);
    }
    auto at = [](const char *b) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(b)); };
    unsigned needs = 0;
    for (std::size_t i = 0; i + 16 < n; i += 16) needs |= block_needs(at(s + i));
    return needs | block_needs(at(s + n - 16));
#else
    return needs_of(s, s + n);
#endif
}

}  // namespace

void parameter_value_write(const char *text, bool list, line_writer &out) {
    if (!list) {
        // One pass finds the end and what the value asks for: parameter values are short.
        unsigned needs = 0;
        const char *end = text;
        for (; *end != '\0'; ++end) needs |= kValueBytes[static_cast<unsigned char>(*end)];
        emit_item(text, static_cast<std::size_t>(end - text), needs, out);
        return;
    }
    // Each item of a list on its own: MEMBER="mailto:a","mailto:b".
    const char *end = text + std::strlen(text);
    for (const char *item = text;;) {
        const char *comma = static_cast<const char *>(std::memchr(item, ',', static_cast<std::size_t>(end - item)));
        const char *stop = comma != nullptr ? comma : end;
        emit_item(item, static_cast<std::size_t>(stop - item), needs_of(item, stop), out);
        if (comma == nullptr) break;
        out.atom(',');
        item = comma + 1;
    }
}

namespace {

// NAME=value of `parts` after the separator `sep` (an atom of `sep_size` bytes; none when 0).
SKED_SINK_HOT void write_parts(const parameter_parts &parts, const char *sep, std::size_t sep_size, line_writer &out) {
    const char *text = parts.text != nullptr ? parts.text : "";
    if (!parts.list) {
        std::size_t n = parts.plain_size;
        unsigned needs = 0;
        if (!parts.plain) {
            n = std::strlen(text);
            needs = text_needs(text, n);
        }
        const bool quote = n == 0 || (needs & kQuote) != 0;
        // Most parameters fit on the line as they stand: the separator and NAME=value (or
        // NAME="value") are then copied in one piece, as the piece-by-piece writing below
        // would leave them.
        const std::size_t whole = sep_size + parts.name_size + 1 + n + (quote ? 2 : 0);
        line_writer::cursor c = out.open();
        if ((needs & kCaret) == 0 && out.fits(c, whole)) {
            if (out.reserve(c, whole)) {
                char *w = sked::copy_bytes(c.w, sep, sep_size);
                w = sked::copy_bytes(w, parts.name, parts.name_size);
                *w++ = '=';
                if (quote) *w++ = '"';
                w = sked::copy_bytes(w, text, n);
                if (quote) *w++ = '"';
                out.advance(c, w);
            }
            out.close(c);
            return;
        }
        if (sep_size != 0) out.atom(c, sep, sep_size);
        out.text(c, parts.name, parts.name_size);
        out.atom(c, "=", 1);
        out.close(c);
        emit_item(text, n, needs, out);
        return;
    }
    if (sep_size != 0) out.atom(sep, sep_size);
    out.text(parts.name, parts.name_size);
    out.atom('=');
    parameter_value_write(text, true, out);
}

// The whole text of each enumerated member as a parameter of a content line writes it: with
// its separator, ";NAME=TEXT" in the RFC 5545 layout, " ;NAME=TEXT" and the line end in the
// classic one. The table has room after its last entry, so that an entry is copied in blocks
// of 16 bytes (the bytes past its end are written over by what follows).
struct line_table {
    std::array<char, whole_bytes + 3 * kind_count * (member_max - member_min + 1) + 32> text{};
    std::array<std::array<whole_ref, member_max - member_min + 1>, kind_count> at{};
};

constexpr line_table make_line_table(bool rfc5545) {
    line_table t{};
    std::size_t n = 0;
    for (int k = 0; k < kind_count; ++k)
        for (int m = member_min; m <= member_max; ++m) {
            const whole_ref whole = kWhole.at[k][m - member_min];
            if (whole.size == 0) continue;
            const std::size_t size = whole.size + (rfc5545 ? 1 : 3);
            t.at[k][m - member_min] = {static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(size)};
            if (!rfc5545) t.text[n++] = ' ';
            t.text[n++] = ';';
            for (std::size_t i = 0; i < whole.size; ++i) t.text[n++] = kWhole.text[whole.at + i];
            if (!rfc5545) t.text[n++] = '\n';
        }
    return t;
}
constexpr line_table kLines[2] = {make_line_table(false), make_line_table(true)};
static_assert([] {
    for (const line_table &t : kLines)
        for (int k = 0; k < kind_count; ++k)
            for (int m = member_min; m <= member_max; ++m)
                if (kWhole.at[k][m - member_min].size != 0 &&
                    (t.at[k][m - member_min].size <= kWhole.at[k][m - member_min].size ||
                     std::size_t{t.at[k][m - member_min].at} + 32 > t.text.size()))
                    return false;
    return true;
}());

// The head of each kind's parameter in a content line, its separator, name and '='
// (";NAME=" in the RFC 5545 layout, " ;NAME=" in the classic one), with room after the last
// entry, so that a head is copied as two blocks of 16 bytes whatever its size.
struct head_table {
    std::array<char, [] {
        std::size_t n = 32;
        for (int k = 0; k < kind_count; ++k) n += kNames[k].size + 3;
        return n;
    }()> text{};
    std::array<whole_ref, kind_count> at{};
};
constexpr head_table make_head_table(bool rfc5545) {
    head_table t{};
    std::size_t n = 0;
    for (int k = 0; k < kind_count; ++k) {
        if (kNames[k].size == 0) continue;
        const std::size_t size = kNames[k].size + (rfc5545 ? 2 : 3);
        t.at[k] = {static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(size)};
        if (!rfc5545) t.text[n++] = ' ';
        t.text[n++] = ';';
        for (std::size_t i = 0; i < kNames[k].size; ++i) t.text[n++] = kNames[k].text[i];
        t.text[n++] = '=';
    }
    return t;
}
constexpr head_table kHeads[2] = {make_head_table(false), make_head_table(true)};
static_assert(kHeads[0].text.size() < 65536 && [] {
    for (int k = 0; k < kind_count; ++k)
        if (kHeads[0].at[k].size > 32) return false;
    return true;
}());

// No byte of an enumerated value's whole text is beyond ASCII (see write_in_line).
static_assert([] {
    for (char ch : kWhole.text)
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
}());

// The kinds whose text held in the record write_in_line writes: a single text under the
// kind's own name (not a list of addresses, not an extension parameter, which has its name
// elsewhere). One look-up per parameter instead of a chain of tests.
constexpr std::array<bool, kind_count> kTextInLine = [] {
    std::array<bool, kind_count> t{};
    for (int k = 0; k < kind_count; ++k)
        t[k] = kind_table[k].form == shape::TEXT && k != SKED_X_PARAMETER && k != SKED_MEMBER_PARAMETER &&
               k != SKED_DELEGATEDTO_PARAMETER && k != SKED_DELEGATEDFROM_PARAMETER && kNames[k].size != 0;
    return t;
}();

// An enumerated value's piece of the RFC 5545 layout (`n` bytes at `text`, an entry of its
// table) that does not fit the current line, as one run of text. Kept out of the loop over
// a property's parameters: most pieces fit, and the fold's writing inlined there took
// registers the loop's cursor needs.
SKED_SINK_COLD void write_crossing_piece(const char *text, std::size_t n, line_writer &out, line_writer::cursor &c) {
    if (n <= 32)
        out.ascii_piece<true>(c, text, n);
    else
        out.text(c, text, n);
}

// Writes the parameter `p` at the cursor as write_parts writes it after the separator `sep`
// (";" in the RFC 5545 layout, else " ;" and the line end after the parameter), for the
// parameters of a parsed calendar: an enumerated value held in the record with its whole
// NAME=TEXT in the table, and a text held in the record (CN=..., TZID=...) or an extension
// parameter's text, either needing no caret escape. False, with nothing written, for any
// other parameter, and for one of the classic layout that does not fit on its line.
//
// A parameter of the RFC 5545 layout that does not fit the current line is written as
// write_parts writes it piece by piece: its separator, name, '=' and quotes are one-byte
// atoms and ASCII, which fold exactly where a run of text holding them folds, so the
// pieces up to the value are one run of text, then the value, then the closing quote.
template <bool rfc5545>
SKED_SINK_HOT bool write_in_line(skedparameter p, const char *sep, std::size_t sep_size, line_writer &out,
                                 line_writer::cursor &c) {
    const int k = p->kind16;
    const unsigned char use = slot_use(p);
    if (use == parameter_slot_int) {
        if (!is_kind(k) || p->slot.v_int < member_min || p->slot.v_int > member_max) return false;
        const line_table &lines = kLines[rfc5545 ? 1 : 0];
        const whole_ref entry = lines.at[k][p->slot.v_int - member_min];
        if (entry.size == 0) return false;
        const char *const text = lines.text.data() + entry.at;
        // The classic layout's entry ends with its line end (the writer's, as it does not
        // end lines in CR LF), which does not count on the line.
        const std::size_t on_line = entry.size - (rfc5545 ? 0 : 1);
        if (out.fits(c, on_line)) {
            if (out.reserve(c, entry.size + 32)) {
                if (entry.size <= 32) {
                    // Two blocks whatever the size: no branch on it.
                    copy_32(c.w, text);
                } else {
                    copy_bytes(c.w, text, entry.size);
                }
                if constexpr (rfc5545)
                    out.advance(c, c.w + entry.size);
                else
                    out.line_ended_at(c, c.w + entry.size);
            }
            return true;
        }
        if (!rfc5545) return false;
        write_crossing_piece(text, entry.size, out, c);
        return true;
    }
    name_ref name;
    const char *text = nullptr;
    bool ascii_name = true;
    if (use == parameter_slot_text) {
        if (static_cast<unsigned>(k) >= static_cast<unsigned>(kind_count) || !kTextInLine[k]) return false;
        name = kNames[k];
        text = p->slot.string;
    } else if (use == parameter_slot_extra && k == SKED_X_PARAMETER) {
        // An extension parameter under its own name (X-NUM-GUESTS=0).
        const skedparameter_extra *e = p->slot.extra;
        if (e->x_name == nullptr) return false;
        name = {e->x_name, std::strlen(e->x_name)};
        text = e->string;
        ascii_name = false;
    } else {
        return false;
    }
    if (text == nullptr) text = "";
    const std::size_t n = std::strlen(text);
    const unsigned needs = text_needs(text, n);
    if ((needs & kCaret) != 0) return false;
    const bool quote = n == 0 || (needs & kQuote) != 0;
    const std::size_t whole = sep_size + name.size + 1 + n + (quote ? 2 : 0);
    // A kind of the table has its head there (ASCII, at most 32 bytes).
    const char *head = nullptr;
    std::size_t head_size = 0;
    if (ascii_name) {
        const whole_ref h = kHeads[rfc5545 ? 1 : 0].at[k];
        head = kHeads[rfc5545 ? 1 : 0].text.data() + h.at;
        head_size = h.size;
    }
    if (out.fits(c, whole)) {
        if (out.reserve(c, whole + 34)) {
            char *w = c.w;
            if (head != nullptr) {
                copy_32(w, head);
                w += head_size;
            } else {
                w = copy_bytes(w, sep, sep_size);
                w = copy_bytes(w, name.text, name.size);
                *w++ = '=';
            }
            if (quote) *w++ = '"';
            w = copy_bytes(w, text, n);
            if (quote) *w++ = '"';
            if constexpr (rfc5545)
                out.advance(c, w);
            else
                out.end_line_at(c, w);
        }
        return true;
    }
    if (!rfc5545) return false;
    if (head != nullptr) {
        // The head and the opening quote are one-byte atoms and ASCII: runs of text.
        out.ascii_piece<true>(c, head, head_size);
        if (quote) out.text(c, "\"", 1);
        out.text(c, text, n);
        if (quote) out.text(c, "\"", 1);
        return true;
    }
    // The head (separator, name, '=' and the opening quote) as one run of text, when it is
    // short and ASCII.
    if (name.size > 60) return false;
    char lead[80];
    char *h = copy_bytes(lead, sep, sep_size);
    h = copy_bytes(h, name.text, name.size);
    for (const char *b = lead; b != h; ++b)
        if (static_cast<unsigned char>(*b) >= 0x80) return false;
    *h++ = '=';
    if (quote) *h++ = '"';
    out.text(c, lead, static_cast<std::size_t>(h - lead));
    out.text(c, text, n);
    if (quote) out.text(c, "\"", 1);
    return true;
}

}  // namespace

parameter_parts parameter_parts_of(skedparameter param) { return parts_of(param); }

void parameter_write(const parameter_parts &parts, line_writer &out) { write_parts(parts, "", 0, out); }

bool parameter_write_in_line(skedparameter param, bool rfc5545, line_writer &out) {
    const parameter_parts parts = parts_of(param);
    if (parts.name == nullptr) return false;
    if (rfc5545) {
        write_parts(parts, ";", 1, out);
    } else {
        write_parts(parts, " ;", 2, out);
        out.end_line();
    }
    return true;
}

namespace {

// A run of enumerated parameters (two to four in a row) is written from the writer's memo:
// the pieces of its members, each as write_in_line writes it, side by side. Each parameter
// gives a part of the key, its kind and member (plus one, so that no part is 0), 16 bits.
static_assert(kind_count <= 1 << 10 && member_max - member_min < 32);
constexpr int run_most = 4;

// The key part of `p`, or 0 when it holds no enumerated value.
SKED_SINK_HOT unsigned run_part(skedparameter p) {
    if (slot_use(p) != parameter_slot_int) return 0;
    const unsigned k = static_cast<unsigned>(p->kind16);
    const unsigned m = static_cast<unsigned>(p->slot.v_int - member_min);
    if (k >= static_cast<unsigned>(kind_count) || m > static_cast<unsigned>(member_max - member_min)) return 0;
    return (k << 5 | m) + 1;
}

// Makes the memo's entry for the `count` parameters from `p` on, every one with a key part:
// their pieces from the layout's table. False when one has no piece there, or one longer
// than 32 bytes, or (classic layout) one that would not fit on a line of its own.
template <bool rfc5545>
SKED_SINK_COLD bool fill_run(skedparameter p, int count, std::size_t limit, piece_memo::entry &e) {
    const line_table &lines = kLines[rfc5545 ? 1 : 0];
    std::size_t n = 0;
    for (int i = 0; i < count; ++i, p = p->next) {
        const whole_ref entry = lines.at[p->kind16][p->slot.v_int - member_min];
        if (entry.size == 0 || entry.size > 32) return false;
        const std::size_t on_line = entry.size - (rfc5545 ? 0 : 1);
        if (on_line > limit) return false;
        if (i == 0) e.first = static_cast<unsigned char>(on_line);
        std::memcpy(e.text + n, lines.text.data() + entry.at, entry.size);
        n += entry.size;
    }
    std::memset(e.text + n, 0, sizeof e.text - n);
    e.size = static_cast<unsigned char>(n);
    return true;
}

// Writes the run of enumerated parameters from `p` on (up to `tail`, the ring's last) at the
// cursor, as write_in_line writes them one by one, and gives the last one written; null,
// with nothing written, when fewer than two in a row hold an enumerated value, or the run has
// no entry. In the RFC 5545 layout the pieces are ASCII runs of text, which fold where their
// concatenation folds; in the classic one each ends its line, so only the first piece's
// place on the line matters.
template <bool rfc5545>
SKED_SINK_HOT skedparameter write_run(skedparameter p, skedparameter tail, piece_memo &memo, line_writer &out,
                                      line_writer::cursor &c) {
    std::uint64_t key = run_part(p);
    if (key == 0) return nullptr;
    skedparameter last = p;
    int count = 1;
    for (; count < run_most && last != tail; ++count) {
        const unsigned part = run_part(last->next);
        if (part == 0) break;
        key = key << 16 | part;
        last = last->next;
    }
    if (count < 2) return nullptr;
    // Two ways: the key's slot and its neighbour. A new key takes the slot, what it held
    // moving to the neighbour.
    std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - piece_memo::slot_bits));
    if (memo.key[slot] != key) {
        if (memo.key[slot ^ 1] == key) {
            slot ^= 1;
        } else {
            if (memo.key[slot] != 0) {
                memo.at[slot ^ 1] = memo.at[slot];
                memo.key[slot ^ 1] = memo.key[slot];
            }
            memo.key[slot] = 0;
            if (!fill_run<rfc5545>(p, count, out.limit(), memo.at[slot])) return nullptr;
            memo.key[slot] = key;
        }
    }
    const piece_memo::entry &e = memo.at[slot];
    const std::size_t n = e.size;
    if (!out.fits(c, rfc5545 ? n : e.first)) {
        if (!rfc5545) return nullptr;
        // As text() folds an ASCII run: at the limit, as often as it takes. Written out here:
        // handing the run to text() costs 1.2 M more instructions a rendering of 10 MB.
        const std::size_t limit = out.limit();
        if (out.reserve(c, n + 3 * (n / (limit - 1) + 2))) {
            const char *t = e.text;
            std::size_t left = n;
            std::size_t r = limit > c.col ? limit - c.col : 0;
            char *w = c.w;
            do {
                w = copy_bytes(w, t, r);
                t += r;
                left -= r;
                *w++ = '\r';
                *w++ = '\n';
                *w++ = ' ';
                r = limit - 1;
            } while (left > r);
            c.w = copy_bytes(w, t, left);
            c.col = 1 + left;
        }
        return last;
    }
    if (out.reserve(c, piece_memo::text_bytes + 1)) {
        copy_32(c.w, e.text);
        copy_32(c.w + 32, e.text + 32);
        if (n > 64) {
            copy_32(c.w + 64, e.text + 64);
            copy_32(c.w + 96, e.text + 96);
        }
        if constexpr (rfc5545)
            out.advance(c, c.w + n);
        else
            out.line_ended_at(c, c.w + n);
    }
    return last;
}

// parameters_write_in_line in one layout.
template <bool rfc5545>
skedparameter parameters_write_as(skedparameter tail, line_writer &out) {
    const char *const sep = rfc5545 ? ";" : " ;";
    const std::size_t sep_size = rfc5545 ? 1 : 2;
    piece_memo *const memo = out.memo();
    line_writer::cursor c = out.open();
    for (skedparameter p = tail->next;; p = p->next) {
        if (memo != nullptr && p != tail) {
            if (const skedparameter last = write_run<rfc5545>(p, tail, *memo, out, c)) {
                if (last == tail) break;
                p = last;
                continue;
            }
        }
        if (!write_in_line<rfc5545>(p, sep, sep_size, out, c)) {
            // Anything else goes the general road, which writes through `out` itself.
            out.close(c);
            if (!parameter_write_in_line(p, rfc5545, out)) return p;
            c = out.open();
        }
        if (p == tail) break;
    }
    out.close(c);
    return nullptr;
}

}  // namespace

skedparameter parameters_write_in_line(skedparameter tail, bool rfc5545, line_writer &out) {
    if (tail == nullptr) return nullptr;
    return rfc5545 ? parameters_write_as<true>(tail, out) : parameters_write_as<false>(tail, out);
}

}  // namespace sked

// ---- Core --------------------------------------------------------------------------------

skedparameter skedparameter_new(skedparameter_kind kind) {
    skederror_stop_here();
    return skedparameter_new_impl(to_int(kind));
}

skedparameter skedparameter_new_clone(skedparameter param) {
    SKED_CHECK_ARG(param!=0);
    // The copies of the texts go into the new parameter's own blocks; the copy has no parent.
    return make_param(parameter_kind(param), int_of(param), string_of(param), xname_of(param));
}

skedparameter skedparameter_new_from_string(skedparameter_kind kind, const char *value) {
    SKED_CHECK_ARG(value!=0);
    const int k = to_int(kind);
    if (!is_kind(k)) return nullptr;
    const kind_info &info = kind_table[k];
    int member = 0;
    switch (info.form) {
    case shape::TEXT:
        // Also SKED_X_PARAMETER: its value is the text, its name is set by the caller.
        skederror_clear_errno();
        return text_new(k, value);
    case shape::OPEN:
    case shape::CLOSED: {
        // Every kind reads the texts it renders, X-SKD-COMPARETYPE included, so that a
        // comparison type written by the renderer is read back rather than refused.
        if (lookup_text(k, value, &member)) return enum_new(k, member);
        // Closed kinds refuse unknown texts, and so does VALUE: its extension member is
        // reached only through skedparameter_set_value. skederrno is left as it was.
        if (info.form == shape::CLOSED || k == SKED_VALUE_PARAMETER) return nullptr;
        // The extension text is the whole value: a parameter without it is not made.
        skederror_clear_errno();
        return make_param(k, info.xname, value, nullptr);
    }
    case shape::NONE:
        break;
    }
    return nullptr;
}

void skedparameter_free(skedparameter param) {
    SKED_CHECK_ARG(param!=0);
    const skedparameter_extra *e = extra_of(param);
    if (e != nullptr && e->parent != nullptr) return;
    sked::parameter_teardown(param);
}

void sked::parameter_teardown(skedparameter param) {
    // A record that holds its enumerated value, or its text in its own block, owns nothing.
    const unsigned char use = param->flags & sked::parameter_slot_mask;
    if (use == sked::parameter_slot_extra ||
        (use == sked::parameter_slot_text && !(param->flags & sked::parameter_text_in_place)))
        release_data(param);
    param->id[0] = 'X';
    sked::blocks::record_release(param, (param->flags & sked::parameter_cut) ? 1 : 0);
}

const char *skedparameter_as_sked_string(skedparameter param) {
    SKED_CHECK_ARG(param!=0);
    const sked::parameter_parts parts = sked::parameter_parts_of(param);
    if (parts.name == nullptr) {
        skederror_set_errno(SKED_BADARG_ERROR);
        return nullptr;
    }
    if (parts.text == nullptr) return no_parameter;
    sked::text_sink out;
    sked::line_writer w(out, false, 0);
    sked::parameter_write(parts, w);
    const char *text = out.to_scratch();
    if (text == nullptr) {
        fail_allocation();
        return nullptr;
    }
    if (parts.bad) skederror_set_errno(SKED_BADARG_ERROR);
    return text;
}

skedparameter_kind skedparameter_isa(skedparameter param) {
    skederror_stop_here();
    if (param == nullptr) return SKED_NO_PARAMETER;
    return from_int<skedparameter_kind>(parameter_kind(param));
}

int skedparameter_isa_parameter(void *param) {
    skederror_stop_here();
    if (param == nullptr) return 0;
    return sked::has_tag(param, offsetof(skedparameter_impl, id), "para") ? 1 : 0;
}

void skedparameter_set_xname(skedparameter param, const char *v) {
    SKED_CHECK_ARG(param!=0);
    SKED_CHECK_ARG(v!=0);
    if (!sked::is_name_token(v)) {  // it would break the line it is written in
        skederror_set_errno(SKED_BADARG_ERROR);
        return;
    }
    // Without room for a name the parameter stays nameless, as when the copy fails.
    skedparameter_extra *e = make_extra(param);
    if (e == nullptr) return;
    char *copy = sked::xstrdup(v);  // before the release: `v` may be the current name
    if (copy == nullptr) errno = ENOMEM;
    if (!e->x_name_in_place) sked::xfree(e->x_name);
    e->x_name = copy;
    e->x_name_in_place = 0;
}

const char *skedparameter_get_xname(skedparameter param) {
    SKED_CHECK_ARG(param!=0);
    return xname_of(param);
}

void skedparameter_set_xvalue(skedparameter param, const char *v) {
    SKED_CHECK_ARG(param!=0);
    SKED_CHECK_ARG(v!=0);
    if (!replace_string(param, v)) drop_string(param);
}

const char *skedparameter_get_xvalue(skedparameter param) {
    SKED_CHECK_ARG(param!=0);
    return string_of(param);
}

// The link lives in the extra block: a link that cannot get one is not set (errno ENOMEM,
// skederrno SKED_ALLOCATION_ERROR), and clearing one never allocates.
void skedparameter_set_parent(skedparameter param, skedproperty property) {
    SKED_CHECK_ARG(param!=0);
    skedparameter_extra *e = extra_of(param);
    if (e == nullptr && property == nullptr) return;
    if (e == nullptr && (e = make_extra(param)) == nullptr) {
        skederror_set_errno(SKED_ALLOCATION_ERROR);
        return;
    }
    e->parent = property;
}

skedproperty skedparameter_get_parent(skedparameter param) {
    SKED_CHECK_ARG(param!=0);
    const skedparameter_extra *e = extra_of(param);
    return e != nullptr ? e->parent : nullptr;
}

// ---- Typed families ----------------------------------------------------------------------

#define SKED_PARAMETER_DEFINE_TEXT(name, KIND, type, XNAME)  \
    skedparameter skedparameter_new_##name(type v) {         \
        skederror_clear_errno();                             \
        SKED_CHECK_ARG(v!=0);                                \
        return text_new(KIND, v);                            \
    }                                                        \
    type skedparameter_get_##name(skedparameter p) {         \
        skederror_clear_errno();                             \
        SKED_CHECK_ARG(p!=0);                                \
        return string_of(p);                                 \
    }                                                        \
    void skedparameter_set_##name(skedparameter p, type v) { \
        SKED_CHECK_ARG(v!=0);                                \
        SKED_CHECK_ARG(p!=0);                                \
        text_set(p, v);                                      \
    }

#define SKED_PARAMETER_DEFINE_ENUM(name, KIND, type)         \
    skedparameter skedparameter_new_##name(type v) {         \
        skederror_stop_here();                               \
        return enum_new(KIND, to_int(v));                    \
    }                                                        \
    void skedparameter_set_##name(skedparameter p, type v) { \
        SKED_CHECK_ARG(p!=0);                                \
        skederror_clear_errno();                             \
        set_int_or_report(p, to_int(v));                     \
    }

// An open kind set to one of its own members drops the extension text it held: the getter
// would otherwise go on answering XNAME for a parameter that renders as the member.
#define SKED_PARAMETER_DEFINE_OPEN(name, KIND, type, XNAME)  \
    skedparameter skedparameter_new_##name(type v) {         \
        skederror_stop_here();                               \
        return enum_new(KIND, to_int(v));                    \
    }                                                        \
    void skedparameter_set_##name(skedparameter p, type v) { \
        SKED_CHECK_ARG(p!=0);                                \
        skederror_clear_errno();                             \
        if (to_int(v) != XNAME) drop_string(p);              \
        set_int_or_report(p, to_int(v));                     \
    }                                                        \
    type skedparameter_get_##name(skedparameter p) {         \
        skederror_clear_errno();                             \
        SKED_CHECK_ARG(p!=0);                                \
        return from_int<type>(open_get(p, XNAME));           \
    }

#define SKED_PARAMETER_DEFINE_CLOSED(name, KIND, type, XNAME) \
    SKED_PARAMETER_DEFINE_ENUM(name, KIND, type)              \
    type skedparameter_get_##name(skedparameter p) {          \
        skederror_clear_errno();                              \
        SKED_CHECK_ARG(p!=0);                                 \
        return from_int<type>(int_of(p));                     \
    }

#define SKED_PARAMETER_DEFINE_FAMILY(name, KIND, type, SHAPE, XNAME) \
    SKED_PARAMETER_DEFINE_##SHAPE(name, KIND, type, XNAME)

SKED_PARAMETER_FAMILIES(SKED_PARAMETER_DEFINE_FAMILY)

#undef SKED_PARAMETER_DEFINE_FAMILY
#undef SKED_PARAMETER_DEFINE_CLOSED
#undef SKED_PARAMETER_DEFINE_OPEN
#undef SKED_PARAMETER_DEFINE_ENUM
#undef SKED_PARAMETER_DEFINE_TEXT
