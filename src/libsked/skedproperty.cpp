// Properties: the property record, its creation (from a kind or a name), deep copy,
// release, parameter list and cursor, value, extension name and parent link, the rendering
// of a property as folded content-line text, and the 50 typed families generated from
// SKED_PROPERTY_FAMILIES in skedproperty.h.
//
// The parser creates one property per content line and the renderer visits every property
// of a calendar, so the name lookups in both directions are the indexes of skedenums (same
// answers as linear scans of its name map), parameters are linked through their own records,
// and rendering builds its text in one buffer that starts on the stack and is copied into
// the scratch ring once.
#include "skedproperty.h"

#include <algorithm>
#include <cstddef>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "skedblocks_internal.h"
#include "skedenums_internal.h"
#include "skedinternal.h"
#include "skedlist_internal.h"
#include "skedmemory.h"
#include "skedmemory_internal.h"
#include "skedparameter.h"
#include "skedparameter_internal.h"
#include "skedproperty_internal.h"
#include "skedsink_internal.h"
#include "skedvalue.h"
#include "skedvalue_internal.h"

namespace {

constexpr const char (&kTag)[5] = sked::property_tag;

using sked::from_int;
using sked::to_int;


// ---- Name lookups --------------------------------------------------------------------

// Name -> kind is the hashed index of skedenums; kind -> name for rendering is kNames below,
// built from the same rows.

// The kind that `name` names in the map (whole, case-sensitive), or SKED_NO_PROPERTY: the
// hashed lookup of skedenums, which gives the first row with that name, and every kind's
// first row is the only one with its name.
skedproperty_kind kind_of_name(const char *name) { return skedenum_string_to_property_kind(name); }

// ---- Extra block ----------------------------------------------------------------------
//
// A parsed calendar has a property record for nearly every line but few extension names
// and fewer cursors, so those live in a block of their own that a property gets the first
// time it needs one (skedproperty_internal.h). Without the block the cursor is null.

skedproperty_extra *extra_of(const skedproperty_impl *prop) {
    return (prop->flags & sked::property_has_extra) ? prop->slot.extra : nullptr;
}

// The parameter slot, wherever it lives.
skedparameter &param_slot(skedproperty_impl *prop) {
    return (prop->flags & sked::property_has_extra) ? prop->slot.extra->parameters : prop->slot.parameters;
}
skedparameter param_slot(const skedproperty_impl *prop) {
    return (prop->flags & sked::property_has_extra) ? prop->slot.extra->parameters : prop->slot.parameters;
}

const char *x_name_of(const skedproperty_impl *prop) {
    const skedproperty_extra *e = extra_of(prop);
    return e != nullptr ? e->x_name : nullptr;
}

// The property's extra block, made with `name_room` bytes for a name in the same block when
// it has none yet; null when it cannot be made (errno ENOMEM, nothing changed). Taken like a
// record, so that a parse cuts it from its chunks.
skedproperty_extra *make_extra(skedproperty_impl *prop, std::size_t name_room) {
    if (prop->flags & sked::property_has_extra) return prop->slot.extra;
    unsigned char cut = 0;
    char *room = nullptr;
    void *block = sked::blocks::record_block(sizeof(skedproperty_extra), name_room, &room, &cut);
    if (block == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    auto *e = static_cast<skedproperty_extra *>(block);
    e->parameters = prop->slot.parameters;
    e->x_name = room;
    e->parameter_iterator = nullptr;
    e->iterator_before_head = 0;
    e->x_name_in_place = name_room > 0 ? 1 : 0;
    e->cut = cut;
    prop->slot.extra = e;
    prop->flags |= sked::property_has_extra;
    return e;
}

// Gives a property without an extension name the copy of `name`, in its extra block when
// that is made now; false when memory ran out (the property then has no name).
bool give_x_name(skedproperty_impl *prop, const char *name) {
    const std::size_t size = std::strlen(name) + 1;
    if (!(prop->flags & sked::property_has_extra)) {
        skedproperty_extra *e = make_extra(prop, size);
        if (e == nullptr) return false;
        std::memcpy(e->x_name, name, size);
        return true;
    }
    char *copy = sked::xstrdup(name);
    if (copy == nullptr) return false;
    prop->slot.extra->x_name = copy;
    return true;
}

// Drops the extension name, keeping the block.
void drop_x_name(skedproperty_extra *e) {
    if (!e->x_name_in_place) sked::xfree(e->x_name);
    e->x_name = nullptr;
    e->x_name_in_place = 0;
}

// The cursor back to its start, as a new property has it.
void reset_cursor(skedproperty_impl *prop) {
    if (skedproperty_extra *e = extra_of(prop)) {
        e->iterator_before_head = 0;
        e->parameter_iterator = nullptr;
    }
}

// The map's names with their lengths, for the renderer.
constexpr auto kNames = sked::name_table<SKED_NO_PROPERTY + 1>(
    sked::detail::property_map, [](const skedproperty_kind_map &r) { return r.kind == SKED_NO_PROPERTY; });

// What a property of each kind starts its content line with: its name and what leads to the
// value of a property without parameters, "NAME:" in the RFC 5545 layout, the classic
// "NAME", its line end and " :" in the other; with room after the last entry, so that a lead
// is copied as one block of 32 bytes whatever its size, not with the size branches of a short
// copy, mispredicted as the names' lengths follow each other. A property with parameters
// writes its name as before (from the table here it cost more than it saved). The extension
// kind, whose name is the property's own, has no entry.
struct lead_ref {
    std::uint16_t at = 0;   // where the lead starts in lead_table::text
    std::uint8_t size = 0;  // its length; 0 for no entry
};
struct lead_table {
    std::array<char, [] {
        std::size_t n = 32;
        for (const sked::name_ref &r : kNames) n += r.size + 4;
        return n;
    }()> text{};
    std::array<lead_ref, SKED_NO_PROPERTY + 1> at{};
};
constexpr lead_table make_lead_table(bool rfc5545) {
    lead_table t{};
    std::size_t n = 0;
    for (std::size_t k = 0; k < kNames.size(); ++k) {
        if (kNames[k].size == 0 || k == static_cast<std::size_t>(SKED_X_PROPERTY) || kNames[k].size > 28) continue;
        const std::size_t size = kNames[k].size + (rfc5545 ? 1 : 3);
        t.at[k] = {static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(size)};
        for (std::size_t i = 0; i < kNames[k].size; ++i) t.text[n++] = kNames[k].text[i];
        if (!rfc5545) {
            t.text[n++] = '\n';
            t.text[n++] = ' ';
        }
        t.text[n++] = ':';
    }
    return t;
}
constexpr lead_table kLeads[2] = {make_lead_table(false), make_lead_table(true)};
static_assert(kLeads[0].text.size() < 65536);

// The name a property renders with, and its length: an extension property's own name, else
// the map's; a null name for a kind without one.
SKED_SINK_HOT sked::name_ref property_name_ref(const skedproperty_impl *prop) {
    const int k = prop->kind;
    if (k == SKED_X_PROPERTY) {
        if (const char *x_name = x_name_of(prop)) return {x_name, std::strlen(x_name)};
    }
    if (k < 0 || k > SKED_NO_PROPERTY) return {};
    return kNames[static_cast<std::size_t>(k)];
}

// ---- Parameter ring -----------------------------------------------------------------
//
// A property's parameters form a sked::ring (skedlist_internal.h) in order of addition; the
// property holds its tail.

skedparameter first_parameter(const skedproperty_impl *prop) { return sked::ring::first(param_slot(prop)); }

// The parameter after `p` in the ring of `prop`; null after the last.
skedparameter parameter_after(const skedproperty_impl *prop, skedparameter p) {
    return sked::ring::after(param_slot(prop), p);
}

void ring_push(skedproperty_impl *prop, skedparameter p) { sked::ring::push(param_slot(prop), p); }

// Unlinks `p`; `before` is the parameter before it, null when `p` is the first.
void ring_unlink(skedproperty_impl *prop, skedparameter p, skedparameter before) {
    sked::ring::unlink(param_slot(prop), p, before);
}

// ---- Shared parameters ---------------------------------------------------------------
//
// The properties made from one content line with several values carry the same parameters.
// Rather than a copy of every parameter for every value, which grows with their product, the
// line's parameters go into a pack that those properties (and their clones) share, counted
// atomically since the properties may end up in trees of different threads. The pack's
// parameters are never changed and never handed out: a property that is asked for a
// parameter handle, or whose parameters are added to or removed, first takes copies of its
// own (or the pack itself, when it holds the last reference). Rendering, cloning, counting
// and freeing read the pack as it is.

struct parameter_pack {
    std::atomic<long> refs;
    skedparameter tail;  // the ring of parameters, as a property holds it
};

parameter_pack *pack_of(const skedproperty_impl *prop) {
    return reinterpret_cast<parameter_pack *>(param_slot(prop));
}

// The ring a property's parameters are read from: its own, or the shared pack's.
skedparameter ring_tail(const skedproperty_impl *prop) {
    return prop->shares_parameters ? pack_of(prop)->tail : param_slot(prop);
}

skedparameter first_in(skedparameter tail) { return sked::ring::first(tail); }
skedparameter after_in(skedparameter tail, skedparameter p) { return sked::ring::after(tail, p); }

// Releases every parameter of a ring that no property holds. A parameter that holds its
// enumerated value, or its text in its own block (nearly all of a parse), owns nothing but
// its record, which is released here; any other goes through parameter_teardown.
inline void release_record(sked::blocks::Batch &releases, void *block, unsigned char cut) {
    sked::blocks::record_release(releases, block, cut);
}
inline void release_record(sked::blocks::Run &releases, void *block, unsigned char cut) { releases.add(block, cut); }

template <typename Releases>
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline void free_ring(skedparameter tail, Releases &releases) {
    if (tail == nullptr) return;
    skedparameter p = tail->next;
    for (;;) {
        skedparameter next = p->next;
        const bool was_tail = p == tail;
        const unsigned char flags = p->flags;
        const unsigned char use = flags & sked::parameter_slot_mask;
        if (use == sked::parameter_slot_int ||
            (use == sked::parameter_slot_text && (flags & sked::parameter_text_in_place))) {
            p->id[0] = 'X';
            release_record(releases, p, (flags & sked::parameter_cut) ? 1 : 0);
        } else {
            sked::parameter_teardown(p);
        }
        if (was_tail) break;
        p = next;
    }
}

void free_ring(skedparameter tail) {
    sked::blocks::Batch releases;
    free_ring(tail, releases);
}

void release_pack(parameter_pack *k) {
    if (k->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    free_ring(k->tail);
    k->~parameter_pack();
    sked::xfree(k);
}

// Gives a property that shares its parameters copies of its own. False when memory ran out;
// the property then still shares them.
bool own_parameters(skedproperty_impl *prop) {
    if (!prop->shares_parameters) return true;
    parameter_pack *k = pack_of(prop);
    skedparameter tail = nullptr;
    if (k->refs.load(std::memory_order_acquire) == 1) {
        // The last holder takes the ring itself.
        tail = k->tail;
        k->~parameter_pack();
        sked::xfree(k);
    } else {
        for (skedparameter e = first_in(k->tail); e != nullptr; e = after_in(k->tail, e)) {
            skedparameter c = skedparameter_new_clone(e);
            if (c == nullptr) {
                free_ring(tail);
                return false;
            }
            sked::ring::push(tail, c);
        }
        release_pack(k);
    }
    param_slot(prop) = tail;
    prop->shares_parameters = 0;
    return true;
}

// own_parameters for a public function that cannot go on without: on failure it reports
// running out of memory (errno ENOMEM, skederrno SKED_ALLOCATION_ERROR).
bool own_parameters_or_report(skedproperty_impl *prop) {
    if (own_parameters(prop)) return true;
    errno = ENOMEM;
    skederror_set_errno(SKED_ALLOCATION_ERROR);
    return false;
}

// Formats the usage-error message about a nameless parameter and stops the process.
[[noreturn]] void unknown_parameter_fail(const char *func, int line, const char *prop_name) {
    static const char fmt[] = "Got a parameter of unknown kind in %s property";
    std::size_t size = sizeof fmt + std::strlen(prop_name);
    char local[256];
    char *msg = size <= sizeof local ? local : static_cast<char *>(sked::xmalloc(size));
    if (msg == nullptr) {  // out of memory while stopping anyway: a shortened name will do
        msg = local;
        size = sizeof local;
    }
    std::snprintf(msg, size, fmt, prop_name);
    sked::usage_fail(func, SKED_FILE, line, msg, false);
}

// ---- Typed getters -------------------------------------------------------------------
//
// A getter reads the property's value only when the value's kind stores the datum the
// family returns, so that a property built by the parser with another value kind (a
// VALUE= parameter, or the parser's own default kind) is never misread:
//   texts:    TEXT, CAL-ADDRESS, URI, BINARY, QUERY values; otherwise null.
//   int:      INTEGER, UTC-OFFSET, BOOLEAN values; otherwise 0.
//   date-time records: DATE, DATE-TIME, DATE-TIME-or-DATE, TIME values.
//   periods:  PERIOD and DATE-TIME-or-PERIOD values; a DATE, DATE-TIME or DATE-TIME-or-DATE
//             value (RDATE as the parser reads it) gives a period whose start is that
//             date-time and whose end fields are -1 (the date-time-only form).
//   triggers: TRIGGER values; a DURATION value fills the duration member, a DATE-TIME value
//             the time member (TRIGGER as the parser reads it).
//   methods:  METHOD values; a TEXT value (METHOD as the parser reads it) gives the method
//             its text names; otherwise SKED_METHOD_NONE (never PUBLISH, which is 0).
//   attachments: ATTACH values; a URI value (ATTACH as the parser reads it) gives a record
//             whose url points at the value's own text (not a copy, not to be freed).
//   recurrence rules: RECUR values; otherwise an empty rule as skedrecurrencetype_clear
//             makes it, so that every by_ list reads as absent.
//   anything else, and a property without a value: the record with all fields zero.

bool is_time_kind(skedvalue_kind k) {
    return k == SKED_DATE_VALUE || k == SKED_DATETIME_VALUE || k == SKED_DATETIMEDATE_VALUE ||
           k == SKED_TIME_VALUE;
}

template <typename T>
T read_as(skedvalue v);

template <>
const char *read_as<const char *>(skedvalue v) {
    switch (skedvalue_isa(v)) {
    case SKED_TEXT_VALUE:
    case SKED_CALADDRESS_VALUE:
    case SKED_URI_VALUE:
    case SKED_BINARY_VALUE:
    case SKED_QUERY_VALUE:
        return skedvalue_get_text(v);
    default:
        return nullptr;
    }
}

template <>
int read_as<int>(skedvalue v) {
    switch (skedvalue_isa(v)) {
    case SKED_INTEGER_VALUE:
    case SKED_UTCOFFSET_VALUE:
    case SKED_BOOLEAN_VALUE:
        return skedvalue_get_integer(v);
    default:
        return 0;
    }
}

template <>
skedtimetype read_as<skedtimetype>(skedvalue v) {
    if (is_time_kind(skedvalue_isa(v))) return skedvalue_get_datetime(v);
    return skedtimetype{};
}

template <>
skedperiodtype read_as<skedperiodtype>(skedvalue v) {
    skedvalue_kind k = skedvalue_isa(v);
    if (k == SKED_PERIOD_VALUE || k == SKED_DATETIMEPERIOD_VALUE) return skedvalue_get_period(v);
    skedperiodtype p{};
    if (is_time_kind(k)) {
        p.start = skedvalue_get_datetime(v);
        p.end = skedtimetype{-1, -1, -1, -1, -1, -1, 0, 0};
    }
    return p;
}

template <>
skeddurationtype read_as<skeddurationtype>(skedvalue v) {
    if (skedvalue_isa(v) == SKED_DURATION_VALUE) return skedvalue_get_duration(v);
    return skeddurationtype{};
}

template <>
skedtriggertype read_as<skedtriggertype>(skedvalue v) {
    skedvalue_kind k = skedvalue_isa(v);
    skedtriggertype t{};
    if (k == SKED_TRIGGER_VALUE) {
        t = skedvalue_get_trigger(v);
    } else if (k == SKED_DURATION_VALUE) {
        t.duration = skedvalue_get_duration(v);
    } else if (is_time_kind(k)) {
        t.time = skedvalue_get_datetime(v);
    }
    return t;
}

template <>
skedgeotype read_as<skedgeotype>(skedvalue v) {
    if (skedvalue_isa(v) == SKED_GEO_VALUE) return skedvalue_get_geo(v);
    return skedgeotype{};
}

template <>
skedproperty_method read_as<skedproperty_method>(skedvalue v) {
    switch (skedvalue_isa(v)) {
    case SKED_METHOD_VALUE:  // by representation: a method may be any number
        return from_int<skedproperty_method>(sked::detail::payload_int(v));
    case SKED_TEXT_VALUE:
        return skedenum_string_to_method(skedvalue_get_text(v));
    default:
        return SKED_METHOD_NONE;
    }
}

template <>
skedattachtype read_as<skedattachtype>(skedvalue v) {
    skedvalue_kind k = skedvalue_isa(v);
    if (k == SKED_ATTACH_VALUE) return skedvalue_get_attach(v);
    skedattachtype a{};
    if (k == SKED_URI_VALUE) a.url = const_cast<char *>(skedvalue_get_uri(v));
    return a;
}

template <>
skedrecurrencetype read_as<skedrecurrencetype>(skedvalue v) {
    if (skedvalue_isa(v) == SKED_RECUR_VALUE) return skedvalue_get_recur(v);
    skedrecurrencetype r;
    skedrecurrencetype_clear(&r);
    return r;
}

// ---- Typed setters and constructors ---------------------------------------------------

// Whether a value just made from a datum holds all of it. The value layer keeps a value
// whose text or rule it could not copy (it holds null instead); a property built on such a
// value would silently lose its datum, so the families treat it as a failed creation.
bool holds_datum(skedvalue v) {
    switch (skedvalue_isa(v)) {
    case SKED_BINARY_VALUE:
    case SKED_CALADDRESS_VALUE:
    case SKED_TEXT_VALUE:
    case SKED_URI_VALUE:
    case SKED_QUERY_VALUE:
        return v->data.v_string != nullptr;
    case SKED_RECUR_VALUE:
        return v->data.v_recur != nullptr;
    default:
        return true;
    }
}

// Gives a freshly made value to `prop`. A value that could not be made, or lacks its datum,
// leaves the property as it was (skederrno SKED_NEWFAILED_ERROR from the value layer, or
// SKED_ALLOCATION_ERROR for a datum that could not be copied).
void adopt(skedproperty prop, skedvalue value) {
    if (value == nullptr) return;
    if (!holds_datum(value)) {
        skedvalue_free(value);
        skederror_set_errno(SKED_ALLOCATION_ERROR);
        return;
    }
    skedproperty_set_value(prop, value);
}

// A new property of `kind` holding `value`, or null with skederrno SKED_NEWFAILED_ERROR
// (and `value` released) when either could not be made whole.
skedproperty make_with(int kind, skedvalue value) {
    if (value == nullptr) return nullptr;
    if (!holds_datum(value)) {
        skedvalue_free(value);
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return nullptr;
    }
    skedproperty prop = sked::skedproperty_new_impl(from_int<skedproperty_kind>(kind));
    if (prop == nullptr) {
        skedvalue_free(value);
        return nullptr;
    }
    skedproperty_set_value(prop, value);
    return prop;
}

// Copies the value (when `with_value`), extension name and parameters of `from` into the
// empty `to`; false when a copy cannot be made (what was copied stays in `to`, for its owner
// to release).
bool copy_contents(skedproperty from, skedproperty to, bool with_value) {
    if (with_value && from->value != nullptr) {
        skedvalue v = skedvalue_new_clone(from->value);
        if (v == nullptr) return false;
        skedproperty_set_value(to, v);
    }
    if (const char *x_name = x_name_of(from); x_name != nullptr && !give_x_name(to, x_name)) return false;
    if (from->shares_parameters) {
        pack_of(from)->refs.fetch_add(1, std::memory_order_relaxed);
        param_slot(to) = param_slot(from);
        to->shares_parameters = 1;
        return true;
    }
    for (skedparameter e = first_parameter(from); e != nullptr; e = parameter_after(from, e)) {
        skedparameter p = skedparameter_new_clone(e);
        if (p == nullptr) return false;
        sked::property_add_parameter(to, p);
    }
    return true;
}

// The second half of every vanew constructor: attaches the listed parameters to `prop`.
// When the property could not be made the result is null and every listed parameter is
// still the caller's, attached to nothing (linking a parameter allocates nothing, so once
// the property exists it takes them all).
skedproperty finish_vanew(skedproperty prop, std::va_list args) {
    if (prop != nullptr) sked::skedproperty_add_parameters(prop, args);
    return prop;
}

// Whether a value of kind `k` is a text, address or URI, which hold their text in the
// record's own field: one test of a mask, where three compares made as many branches, each
// mispredicted as the kinds of a calendar's values follow each other.
constexpr std::uint32_t kOwnTextKinds =
    std::uint32_t{1} << SKED_TEXT_VALUE | std::uint32_t{1} << SKED_CALADDRESS_VALUE | std::uint32_t{1} << SKED_URI_VALUE;
static_assert(SKED_TEXT_VALUE < 32 && SKED_CALADDRESS_VALUE < 32 && SKED_URI_VALUE < 32);
SKED_SINK_HOT bool holds_own_text(int k) {
    return static_cast<unsigned>(k) < 32 && ((kOwnTextKinds >> static_cast<unsigned>(k)) & 1u) != 0;
}

// The content-line text of `prop`, appended to `out`: in the classic layout the name line,
// one " ;NAME=value" line per parameter and the " :value" line; in the RFC 5545 layout one
// line NAME;NAME=value:value. False when memory ran out on the way (`out` may then hold part
// of it). Moves the parameter cursor to its end. The usage errors name the public
// rendering, whose text this is. The layout is a template argument, so that a loop over
// many properties tests it once; `out` ends its lines in CR LF exactly in the RFC 5545
// layout.
template <bool rfc5545>
SKED_SINK_HOT bool render_property_as(skedproperty prop, sked::line_writer &out) {
    const sked::name_ref name_ref = property_name_ref(prop);
    const char *name = name_ref.text;
    if (name == nullptr)
        sked::usage_fail("skedproperty_as_sked_string", SKED_FILE, __LINE__,
                         "Got a property of an unknown kind.", false);

    // The position in locals, given back to `out` around the calls that write through it.
    // Read straight from the ring (a shared one too); the cursor ends where a loop of
    // get_first/get_next_parameter would leave it, past the last parameter.
    reset_cursor(prop);
    const skedparameter tail = ring_tail(prop);
    sked::line_writer::cursor c = out.open();
    if (tail == nullptr && out.fits(c, name_ref.size + 1)) {
        // No parameters (most properties): the name and what leads to the value, "NAME:"
        // or the classic "NAME", its line end and " :", in one piece, as the pieces below
        // would leave them when the name fits: the lead of the table where the kind has one.
        const unsigned kind = static_cast<unsigned>(prop->kind);
        const lead_table &leads = kLeads[rfc5545 ? 1 : 0];
        const lead_ref lead = kind <= static_cast<unsigned>(SKED_NO_PROPERTY) ? leads.at[kind] : lead_ref{};
        if (lead.size != 0) {
            if (out.reserve(c, 32)) {
                sked::copy_32(c.w, leads.text.data() + lead.at);
                if constexpr (rfc5545) {
                    out.advance(c, c.w + lead.size);
                } else {
                    c.w += lead.size;
                    c.col = 2;
                }
            }
        } else if (out.reserve(c, name_ref.size + 5)) {
            char *w = sked::copy_bytes(c.w, name, name_ref.size);
            if constexpr (rfc5545) {
                *w++ = ':';
                out.advance(c, w);
            } else {
                out.end_line_at<false>(c, w);
                c.w[0] = ' ';
                c.w[1] = ':';
                out.advance(c, c.w + 2);
            }
        }
    } else {
        if (!rfc5545 && out.fits(c, name_ref.size)) {
            // The classic layout's name line, with its line end, in one piece.
            if (out.reserve(c, name_ref.size + 2))
                out.end_line_at<false>(c, sked::copy_bytes(c.w, name, name_ref.size));
        } else {
            out.text(c, name, name_ref.size);
            if constexpr (!rfc5545) out.end_line<false>(c);
        }
        if (tail != nullptr) {
            out.close(c);
            if (sked::parameters_write_in_line(tail, rfc5545, out) != nullptr)
                unknown_parameter_fail("skedproperty_as_sked_string", __LINE__, name);
            c = out.open();
        }
        // A property without a value, or whose value has no text form, writes nothing after
        // the colon rather than an invented text that would be read back as the value.
        if constexpr (rfc5545)
            out.atom(c, ":", 1);
        else
            out.atom(c, " :", 2);
    }
    // A text, address or URI value (half of a calendar's) is written here, as value_write
    // writes it: the text escaped, or copied as it is.
    if (const skedvalue_impl *v = prop->value) {
        const int k = v->kind16;
        if (holds_own_text(k) && v->data.v_string) {
            const char *text = v->data.v_string;
            // The line end comes with the text's room, one request for both. In the classic
            // layout an escaped text's line end is asked for apart: there GCC's allocation of
            // the loop's registers comes out worse the other way (0.8 M more instructions a
            // rendering of 10 MB, where the RFC 5545 layout saves as much).
            if (k != SKED_TEXT_VALUE) {
                out.text_line<rfc5545>(c, text, std::strlen(text));
            } else if constexpr (rfc5545) {
                out.escaped_line<true>(c, text, std::strlen(text), sked::text_escapes);
            } else {
                out.escaped(c, text, std::strlen(text), sked::text_escapes);
                out.end_line<false>(c);
            }
            out.close(c);
            return !out.failed();
        }
    }
    out.close(c);
    if (prop->value == nullptr)
        out.end_line();
    else if (sked::value_write(prop->value, out, true) == sked::Status::out_of_memory)
        return false;
    return !out.failed();
}

SKED_SINK_HOT bool render_property(skedproperty prop, sked::line_writer &out, bool rfc5545) {
    return rfc5545 ? render_property_as<true>(prop, out) : render_property_as<false>(prop, out);
}

// Whether `flags` names a layout; anything else is a usage error.
bool known_flags(unsigned flags) { return (flags & ~static_cast<unsigned>(SKED_RENDER_RFC5545)) == 0; }

const char *render_to_scratch(skedproperty prop, bool rfc5545) {
    sked::text_sink text;
    sked::line_writer out(text, rfc5545, sked::fold_limit);
    if (!render_property(prop, out, rfc5545)) return nullptr;
    return text.to_scratch();
}

}  // namespace

namespace sked {

namespace {

template <bool rfc5545>
bool properties_write_as(skedproperty first, line_writer &out) {
    // No look-ahead: asking for the records of the property after next and for the next
    // value's text took loads of records not yet there, on which the loop waited, for lines
    // the caches mostly held or the processor's own prefetching brought (a parsed tree's
    // records lie in the order the walk reads them); without it a rendering of 10 MB takes
    // 3% less time and 2.9 M fewer instructions.
    for (skedproperty e = first; e != nullptr; e = e->next)
        if (!render_property_as<rfc5545>(e, out)) return false;
    return true;
}

}  // namespace

bool properties_write(skedproperty first, line_writer &out, bool rfc5545) {
    // The layouts' writers end lines as their layouts do (see render_property_as).
    if (out.crlf() != rfc5545) std::abort();
    return rfc5545 ? properties_write_as<true>(first, out) : properties_write_as<false>(first, out);
}

skedproperty property_copy(skedproperty prop, bool with_value) {
    skedproperty copy = skedproperty_new_impl(from_int<skedproperty_kind>(prop->kind));
    if (copy == nullptr) return nullptr;
    if (!copy_contents(prop, copy, with_value)) {
        skedproperty_free(copy);
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        return nullptr;
    }
    return copy;
}

Status property_from_name(const char *str, skedproperty *out) {
    *out = nullptr;
    const skedproperty_kind kind = kind_of_name(str);
    if (kind == SKED_NO_PROPERTY && !(str[0] == 'X' && str[1] == '-' && is_name_token(str))) return Status::refused;
    skedproperty_impl *prop = sked::property_record(to_int(kind != SKED_NO_PROPERTY ? kind : SKED_X_PROPERTY));
    if (prop == nullptr) return Status::out_of_memory;
    if (kind == SKED_NO_PROPERTY) {
        if (!give_x_name(prop, str)) {  // a nameless copy would render as X_PROPERTY
            skedproperty_free(prop);
            return Status::out_of_memory;
        }
    }
    *out = prop;
    return Status::ok;
}

void property_add_parameter(skedproperty prop, skedparameter parameter) {
    // A parameter in a list already would have two owners and corrupt both lists.
    if (sked::ring::linked(parameter))
        usage_fail("skedproperty_add_parameter", SKED_FILE, __LINE__,
                   "The parameter is already in the parameter list of a property", false);
    if (!own_parameters_or_report(prop)) return;  // the parameter stays the caller's
    ring_push(prop, parameter);
}

bool property_share_parameters(skedproperty prop) {
    if (prop->shares_parameters || param_slot(prop) == nullptr) return true;
    void *block = xmalloc(sizeof(parameter_pack));
    if (block == nullptr) return false;
    auto *k = new (block) parameter_pack{{1}, param_slot(prop)};
    param_slot(prop) = reinterpret_cast<skedparameter>(k);
    prop->shares_parameters = 1;
    return true;
}

void skedproperty_add_parameters(skedproperty prop, std::va_list args) {
    for (void *obj = va_arg(args, void *); obj != nullptr; obj = va_arg(args, void *)) {
        if (skedvalue_isa_value(obj)) continue;
        if (!skedparameter_isa_parameter(obj)) std::abort();
        property_add_parameter(prop, static_cast<skedparameter>(obj));
    }
}

}  // namespace sked

skedproperty skedproperty_new(skedproperty_kind kind) {
    return sked::skedproperty_new_impl(kind);
}

skedproperty skedproperty_new_from_string(const char *str) {
    SKED_CHECK_ARG(str!=0);
    skedproperty prop = nullptr;
    switch (sked::property_from_name(str, &prop)) {
    case sked::Status::ok: break;
    case sked::Status::refused: skederror_set_errno(SKED_MALFORMEDDATA_ERROR); break;
    case sked::Status::out_of_memory:
        errno = ENOMEM;
        skederror_set_errno(SKED_NEWFAILED_ERROR);
        break;
    }
    return prop;
}

// A copy that lacks any part of its source (a value or parameter that could not be
// copied) is released and reported as a failure, never returned as if complete.
skedproperty skedproperty_new_clone(skedproperty prop) {
    SKED_CHECK_ARG(prop!=0);
    return sked::property_copy(prop, true);
}

void skedproperty_free(skedproperty prop) {
    SKED_CHECK_ARG(prop!=0);
    if (prop->parent != nullptr) return;
    sked::property_teardown(prop);
}

namespace {

// What property_teardown does, for it and for the loop over a whole list.
template <typename Releases>
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline void teardown(skedproperty prop, Releases &releases) {
    // The property owns its value and its parameters, whatever parent links a caller set
    // on them.
    if (skedvalue v = prop->value) {
        // Most values own nothing but their record (as value_teardown says).
        if (sked::detail::value_owns_nothing_more(v)) {
            v->id[0] = 'X';
            release_record(releases, v, (v->flags & sked::detail::value_cut) ? 1 : 0);
        } else {
            sked::value_teardown(v);
        }
    }
    if (prop->shares_parameters) {
        release_pack(pack_of(prop));
        prop->shares_parameters = 0;
    } else {
        free_ring(param_slot(prop), releases);
    }
    if (skedproperty_extra *e = extra_of(prop)) {
        drop_x_name(e);
        prop->flags &= static_cast<unsigned char>(~sked::property_has_extra);
        release_record(releases, e, e->cut);
    }
    prop->id[0] = 'X';
    release_record(releases, prop, prop->cut);
}

}  // namespace

void sked::property_teardown(skedproperty prop) {
    sked::blocks::Batch releases;
    teardown(prop, releases);
}

void sked::properties_teardown(skedproperty first) {
    // The list's records are counted in a run of the loop's own; the few that own more go
    // through their own teardown, which counts into the thread's batch when there is one.
    sked::blocks::Run releases;
    while (first != nullptr) {
        skedproperty next = first->next;
        // The next property, which the loop reads next, is asked for while this one is
        // released: a whole tree is read back once, from memory it has left.
        SKED_PREFETCH(next);
        teardown(first, releases);
        first = next;
    }
}

const char *skedproperty_as_sked_string(skedproperty prop) {
    SKED_CHECK_ARG(prop!=0);
    return render_to_scratch(prop, false);
}

const char *skedproperty_as_sked_string_with(skedproperty prop, unsigned flags) {
    SKED_CHECK_ARG(prop!=0);
    SKED_CHECK_ARG(known_flags(flags));
    return render_to_scratch(prop, (flags & SKED_RENDER_RFC5545) != 0);
}

skedproperty_kind skedproperty_isa(skedproperty prop) {
    skederror_stop_here();
    return prop != nullptr ? from_int<skedproperty_kind>(prop->kind) : SKED_NO_PROPERTY;
}

int skedproperty_isa_property(void *property) {
    SKED_CHECK_ARG(property!=0);
    return sked::has_tag(property, offsetof(skedproperty_impl, id), kTag) ? 1 : 0;
}

void skedproperty_add_parameter(skedproperty prop, skedparameter parameter) {
    SKED_CHECK_ARG(prop!=0);
    SKED_CHECK_ARG(parameter!=0);
    sked::property_add_parameter(prop, parameter);
}

// Removes the first parameter of `kind` (SKED_ANY_PARAMETER: the first parameter of any
// kind), unlinked but not released: the caller frees it, typically having fetched it first.
void skedproperty_remove_parameter(skedproperty prop, skedparameter_kind kind) {
    SKED_CHECK_ARG(prop!=0);
    if (!own_parameters_or_report(prop)) return;
    skedparameter before = nullptr;
    for (skedparameter p = first_parameter(prop); p != nullptr; before = p, p = parameter_after(prop, p)) {
        int wanted = to_int(kind);
        if (wanted != SKED_ANY_PARAMETER && to_int(skedparameter_isa(p)) != wanted) continue;
        skedproperty_extra *e = extra_of(prop);
        if (e != nullptr && e->parameter_iterator == p) {
            // Step the cursor back so that get_next continues with the following parameter.
            e->parameter_iterator = before;
            if (e->parameter_iterator == nullptr) e->iterator_before_head = 1;
        }
        ring_unlink(prop, p, before);
        return;
    }
}

int skedproperty_count_parameters(skedproperty prop) {
    skederror_stop_here();
    if (prop == nullptr) {
        skederror_set_errno(SKED_USAGE_ERROR);
        return -1;
    }
    // Counted, not kept: the walk is as long as the list a caller reads after counting.
    int n = 0;
    const skedparameter tail = ring_tail(prop);
    for (skedparameter p = first_in(tail); p != nullptr; p = after_in(tail, p)) ++n;
    return n;
}

// The kind argument does not filter: every parameter is returned, in order of addition.
skedparameter skedproperty_get_first_parameter(skedproperty prop, skedparameter_kind kind) {
    (void)kind;
    SKED_CHECK_ARG(prop!=0);
    if (!own_parameters_or_report(prop)) return nullptr;
    const skedparameter first = first_parameter(prop);
    skedproperty_extra *e = extra_of(prop);
    if (e == nullptr) {
        if (first == nullptr) return nullptr;  // a cursor at the end needs no block
        e = make_extra(prop, 0);
        if (e == nullptr) {
            skederror_set_errno(SKED_ALLOCATION_ERROR);
            return nullptr;
        }
    }
    e->iterator_before_head = 0;
    e->parameter_iterator = first;
    return first;
}

skedparameter skedproperty_get_next_parameter(skedproperty prop, skedparameter_kind kind) {
    (void)kind;
    SKED_CHECK_ARG(prop!=0);
    if (!own_parameters_or_report(prop)) return nullptr;
    skedproperty_extra *e = extra_of(prop);
    if (e == nullptr) return nullptr;  // no cursor was ever set
    if (e->iterator_before_head) {
        e->iterator_before_head = 0;
        e->parameter_iterator = first_parameter(prop);
    } else {
        if (e->parameter_iterator == nullptr) return nullptr;
        e->parameter_iterator = parameter_after(prop, e->parameter_iterator);
    }
    return e->parameter_iterator;
}

// A lookup by kind that leaves the cursor alone; the kind is compared by representation,
// as skedproperty_remove_parameter does, so any number a C caller passes is safe.
skedparameter skedproperty_get_parameter(skedproperty prop, skedparameter_kind kind) {
    skederror_stop_here();
    if (prop == nullptr) return nullptr;  // the end of a chain of lookups that found nothing
    if (!own_parameters_or_report(prop)) return nullptr;
    const int wanted = to_int(kind);
    for (skedparameter p = first_parameter(prop); p != nullptr; p = parameter_after(prop, p))
        if (wanted == SKED_ANY_PARAMETER || sked::parameter_kind(p) == wanted) return p;
    return nullptr;
}

// Whether `p` is what `like` replaces: the same kind, and for extension parameters the same
// name (two nameless ones count as the same).
static bool same_slot(skedparameter p, skedparameter like) {
    const int kind = sked::parameter_kind(p);
    if (kind != sked::parameter_kind(like)) return false;
    if (kind != SKED_X_PARAMETER) return true;
    const char *a = skedparameter_get_xname(p);
    const char *b = skedparameter_get_xname(like);
    return a == nullptr || b == nullptr ? a == b : std::strcmp(a, b) == 0;
}

void skedproperty_set_parameter(skedproperty prop, skedparameter parameter) {
    SKED_CHECK_ARG(prop!=0);
    SKED_CHECK_ARG(parameter!=0);
    if (sked::ring::linked(parameter))
        sked::usage_fail("skedproperty_set_parameter", SKED_FILE, __LINE__,
                         "The parameter is already in the parameter list of a property", false);
    skedparameter before = nullptr;
    skedparameter old = first_parameter(prop);
    for (; old != nullptr; before = old, old = parameter_after(prop, old))
        if (same_slot(old, parameter)) break;
    if (old == nullptr) {
        ring_push(prop, parameter);
        return;
    }
    // The new parameter takes the old one's link in the ring, and its place as the last.
    if (old->next == old) {
        parameter->next = parameter;
    } else {
        skedparameter prev = before != nullptr ? before : param_slot(prop);
        prev->next = parameter;
        parameter->next = old->next;
    }
    if (param_slot(prop) == old) param_slot(prop) = parameter;
    skedproperty_extra *e = extra_of(prop);
    if (e != nullptr && e->parameter_iterator == old) e->parameter_iterator = parameter;
    old->next = nullptr;
    skedparameter_set_parent(old, nullptr);
    skedparameter_free(old);
}

// Giving the property the value it already holds changes nothing (replacing it would free
// the value being stored).
void skedproperty_set_value(skedproperty prop, skedvalue value) {
    SKED_CHECK_ARG(prop!=0);
    SKED_CHECK_ARG(value!=0);
    if (value == prop->value) return;
    if (prop->value != nullptr) sked::value_teardown(prop->value);  // whatever its parent link says
    prop->value = value;
    value->parent = prop;
}

skedvalue skedproperty_get_value(skedproperty prop) {
    SKED_CHECK_ARG(prop!=0);
    return prop->value;
}

void skedproperty_set_x_name(skedproperty prop, const char *name) {
    SKED_CHECK_ARG(prop!=0);
    SKED_CHECK_ARG(name!=0);
    if (!sked::is_name_token(name)) {  // it would break the line it is written in
        skederror_set_errno(SKED_BADARG_ERROR);
        return;
    }
    skedproperty_extra *e = extra_of(prop);
    if (e == nullptr || e->x_name == nullptr) {
        if (!give_x_name(prop, name)) skederror_set_errno(SKED_ALLOCATION_ERROR);
        return;
    }
    char *copy = sked::xstrdup(name);  // before the release: `name` may be the current one
    drop_x_name(e);
    e->x_name = copy;
    if (copy == nullptr) skederror_set_errno(SKED_ALLOCATION_ERROR);
}

const char *skedproperty_get_x_name(skedproperty prop) {
    SKED_CHECK_ARG(prop!=0);
    return x_name_of(prop);
}

int skedproperty_get_lineno(skedproperty prop) {
    SKED_CHECK_ARG(prop!=0);
    return prop->lineno;
}

void skedproperty_set_parent(skedproperty prop, skedcomponent component) {
    SKED_CHECK_ARG(prop!=0);
    prop->parent = component;
}

skedcomponent skedproperty_get_parent(skedproperty prop) {
    SKED_CHECK_ARG(prop!=0);
    return prop->parent;
}

// ---- Typed families ------------------------------------------------------------------
//
// Each row of SKED_PROPERTY_FAMILIES gives four functions. The argument checks stay in the
// generated bodies so that a failed check names the public function.

#define SKED_PROPERTY_CHECK_TEXT(v) SKED_CHECK_ARG(v!=0)
#define SKED_PROPERTY_CHECK_NONE(v) ((void)0)

#define SKED_PROPERTY_DEFINE_FAMILY(name, KIND, VKIND, vname, ctype, ARG)          \
    skedproperty skedproperty_new_##name(ctype v) {                                \
        SKED_PROPERTY_CHECK_##ARG(v);                                              \
        return make_with(SKED_##KIND##_PROPERTY, skedvalue_new_##vname(v)); \
    }                                                                              \
    skedproperty skedproperty_vanew_##name(ctype v, ...) {                         \
        SKED_PROPERTY_CHECK_##ARG(v);                                              \
        std::va_list args;                                                         \
        va_start(args, v);                                                         \
        skedproperty prop =                                                        \
            make_with(SKED_##KIND##_PROPERTY, skedvalue_new_##vname(v));  \
        prop = finish_vanew(prop, args);                                           \
        va_end(args);                                                              \
        return prop;                                                               \
    }                                                                              \
    void skedproperty_set_##name(skedproperty prop, ctype v) {                     \
        SKED_PROPERTY_CHECK_##ARG(v);                                              \
        SKED_CHECK_ARG(prop!=0);                                                   \
        adopt(prop, skedvalue_new_##vname(v));                            \
    }                                                                              \
    ctype skedproperty_get_##name(skedproperty prop) {                             \
        SKED_CHECK_ARG(prop!=0);                                                   \
        return read_as<ctype>(prop->value);                                        \
    }

// skedproperty_vanew_method starts its argument list after an enumeration parameter, which
// the C interface fixes. The enumeration is int-sized and passed as an int by every ABI the
// library builds for; clang warns about it in general terms.
static_assert(sizeof(skedproperty_method) == sizeof(int));
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
SKED_PROPERTY_FAMILIES(SKED_PROPERTY_DEFINE_FAMILY)
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#undef SKED_PROPERTY_DEFINE_FAMILY
#undef SKED_PROPERTY_CHECK_NONE
#undef SKED_PROPERTY_CHECK_TEXT

// Every property kind between the two markers has a family except X, SCOPE, MAXRESULTS,
// MAXRESULTSSIZE, QUERYNAME and TARGET.
#define SKED_PROPERTY_COUNT_FAMILY(...) +1
static_assert(0 SKED_PROPERTY_FAMILIES(SKED_PROPERTY_COUNT_FAMILY) == 50, "50 typed property families");
#undef SKED_PROPERTY_COUNT_FAMILY
