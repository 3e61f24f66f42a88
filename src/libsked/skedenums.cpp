// Name maps of the calendar vocabulary: the public tables (weekdays, frequencies, methods,
// request statuses) and every lookup over them and over the private kind maps of
// skedenums_internal.h.
//
// Each lookup gives exactly the result of a first-match linear scan that stops at the table's
// end row. For speed the scans are replaced by indexes computed at compile time from the same
// tables: kind -> name by direct indexing, name -> kind by a small open-addressing hash table
// holding, for every name, the first row before the end row that carries it.
#include "skedenums.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "skedenums_internal.h"
#include "skednames_internal.h"

// The extern declaration in the header gives this table external linkage, which a constexpr array
// would otherwise lack. A row number is not an enumerator here: Sunday is number 1 but sits in row
// 0, because the end row, number 0, comes last.
constexpr skedrecurrencetype_weekday_map wd_map[8] = {
    {SKED_SUNDAY_WEEKDAY, "SU"},    {SKED_MONDAY_WEEKDAY, "MO"},   {SKED_TUESDAY_WEEKDAY, "TU"},
    {SKED_WEDNESDAY_WEEKDAY, "WE"}, {SKED_THURSDAY_WEEKDAY, "TH"}, {SKED_FRIDAY_WEEKDAY, "FR"},
    {SKED_SATURDAY_WEEKDAY, "SA"},  {SKED_NO_WEEKDAY, nullptr},
};

// Shifted like wd_map: SKED_SECONDLY_RECURRENCE is 1 and sits in row 0. The null text of the end
// row never reaches an index, since both builders stop before that row.
constexpr skedrecurrencetype_frequency_map freq_map[8] = {
    {SKED_SECONDLY_RECURRENCE, "SECONDLY"},
    {SKED_MINUTELY_RECURRENCE, "MINUTELY"},
    {SKED_HOURLY_RECURRENCE, "HOURLY"},
    {SKED_DAILY_RECURRENCE, "DAILY"},
    {SKED_WEEKLY_RECURRENCE, "WEEKLY"},
    {SKED_MONTHLY_RECURRENCE, "MONTHLY"},
    {SKED_YEARLY_RECURRENCE, "YEARLY"},
    {SKED_NO_RECURRENCE, nullptr},
};

// Row numbers equal the enumerators here. Unlike the two tables above, the end row carries a real
// text, "NONE", but it still ends the scan and so is not indexed in either direction.
constexpr skedproperty_method_map method_map[16] = {
    {SKED_METHOD_PUBLISH, "PUBLISH"},
    {SKED_METHOD_REQUEST, "REQUEST"},
    {SKED_METHOD_REPLY, "REPLY"},
    {SKED_METHOD_ADD, "ADD"},
    {SKED_METHOD_CANCEL, "CANCEL"},
    {SKED_METHOD_REFRESH, "REFRESH"},
    {SKED_METHOD_COUNTER, "COUNTER"},
    {SKED_METHOD_DECLINECOUNTER, "DECLINECOUNTER"},
    {SKED_METHOD_CREATE, "CREATE"},
    {SKED_METHOD_READ, "READ"},
    {SKED_METHOD_RESPONSE, "RESPONSE"},
    {SKED_METHOD_MOVE, "MOVE"},
    {SKED_METHOD_MODIFY, "MODIFY"},
    {SKED_METHOD_GENERATEUID, "GENERATEUID"},
    {SKED_METHOD_DELETE, "DELETE"},
    {SKED_METHOD_NONE, "NONE"},
};

// The texts stand exactly as written here, double spaces and trailing blanks included.
constexpr skedrequeststatus_map status_map[32] = {
    {SKED_2_0_SUCCESS_STATUS, 2, 0, "Success."},
    {SKED_2_1_FALLBACK_STATUS, 2, 1, "Success but fallback taken  on one or more property  values."},
    {SKED_2_2_IGPROP_STATUS, 2, 2, "Success, invalid property ignored."},
    {SKED_2_3_IGPARAM_STATUS, 2, 3, "Success, invalid property parameter ignored."},
    {SKED_2_4_IGXPROP_STATUS, 2, 4, "Success, unknown non-standard property ignored."},
    {SKED_2_5_IGXPARAM_STATUS, 2, 5, "Success, unknown non standard property value  ignored."},
    {SKED_2_6_IGCOMP_STATUS, 2, 6, "Success, invalid calendar component ignored."},
    {SKED_2_7_FORWARD_STATUS, 2, 7, "Success, request forwarded to Calendar User."},
    {SKED_2_8_ONEEVENT_STATUS, 2, 8, "Success, repeating event ignored. Scheduled as a  single component."},
    {SKED_2_9_TRUNC_STATUS, 2, 9, "Success, truncated end date time to date boundary."},
    {SKED_2_10_ONETODO_STATUS, 2, 10, "Success, repeating VTODO ignored. Scheduled as a  single VTODO."},
    {SKED_2_11_TRUNCRRULE_STATUS, 2, 11, "Success, unbounded RRULE clipped at some finite  number of instances  "},
    {SKED_3_0_INVPROPNAME_STATUS, 3, 0, "Invalid property name."},
    {SKED_3_1_INVPROPVAL_STATUS, 3, 1, "Invalid property value."},
    {SKED_3_2_INVPARAM_STATUS, 3, 2, "Invalid property parameter."},
    {SKED_3_3_INVPARAMVAL_STATUS, 3, 3, "Invalid property parameter  value."},
    {SKED_3_4_INVCOMP_STATUS, 3, 4, "Invalid calendar component  sequence."},
    {SKED_3_5_INVTIME_STATUS, 3, 5, "Invalid date or time."},
    {SKED_3_6_INVRULE_STATUS, 3, 6, "Invalid rule."},
    {SKED_3_7_INVCU_STATUS, 3, 7, "Invalid Calendar User."},
    {SKED_3_8_NOAUTH_STATUS, 3, 8, "No authority."},
    {SKED_3_9_BADVERSION_STATUS, 3, 9, "Unsupported version."},
    {SKED_3_10_TOOBIG_STATUS, 3, 10, "Request entity too large."},
    {SKED_3_11_MISSREQCOMP_STATUS, 3, 11, "Required component or property missing."},
    {SKED_3_12_UNKCOMP_STATUS, 3, 12, "Unknown component or property found."},
    {SKED_3_13_BADCOMP_STATUS, 3, 13, "Unsupported component or property found"},
    {SKED_3_14_NOCAP_STATUS, 3, 14, "Unsupported capability."},
    {SKED_4_0_BUSY_STATUS, 4, 0, "Event conflict. Date/time  is busy."},
    {SKED_5_0_MAYBE_STATUS, 5, 0, "Request MAY supported."},
    {SKED_5_1_UNAVAIL_STATUS, 5, 1, "Service unavailable."},
    {SKED_5_2_NOSERVICE_STATUS, 5, 2, "Invalid calendar service."},
    {SKED_5_3_NOSCHED_STATUS, 5, 3, "No scheduling support for  user."},
};

namespace {

using namespace sked::detail;

// Taking the array by reference lets N be deduced from its type; a pointer parameter would lose
// the length.
template <typename T, std::size_t N>
constexpr std::size_t rows_of(const T (&)[N]) {
    return N;
}

// ---- kind -> field, by direct indexing ---------------------------------------------------

// Index of `Size` entries (kinds 0 .. Size-1): for each kind the `field` of the first row
// before the end row whose key is that kind, else `miss`. Kinds outside the index miss too.
template <std::size_t Size, typename Out, typename Row, std::size_t N, typename IsEnd,
          typename Key, typename Field>
constexpr std::array<Out, Size> build_kind_index(const Row (&rows)[N], IsEnd is_end, Key key,
                                                 Field field, Out miss) {
    // Both arrays are value-initialised because a constexpr function before C++20 may not leave a
    // local uninitialised.
    std::array<Out, Size> index{};
    std::array<bool, Size> set{};
    // Kinds that no row mentions must answer `miss`, which need not be the zero value that the
    // initialisation above left behind.
    for (std::size_t k = 0; k < Size; ++k) index[k] = miss;
    // The bound is tested before is_end reads the row, so a table without an end row is scanned in
    // full and no further.
    for (std::size_t r = 0; r < N && !is_end(rows[r]); ++r) {
        const int k = key(rows[r]);
        // The sign test comes first because a negative k cast to size_t would turn into a huge
        // number. A row whose kind is Size or more is skipped silently, so Size must be the
        // highest named kind plus one.
        if (k >= 0 && static_cast<std::size_t>(k) < Size && !set[k]) {
            index[k] = field(rows[r]);
            // The separate flag keeps the first row for a kind even when its field happens to
            // equal `miss`; comparing index[k] with `miss` could not tell that case from an unset
            // entry.
            set[k] = true;
        }
    }
    return index;
}

// Out is deduced from both the index and `miss`, so the two types must agree exactly. Example with
// the 8 entries of weekday_names: 7 gives "SA", while 8 and -1 give `miss` without touching the
// array. Kind 0 is inside the array and reads the null stored at build time.
template <typename Out, std::size_t Size>
inline Out by_kind(const std::array<Out, Size> &index, int kind, Out miss) {
    return kind >= 0 && static_cast<std::size_t>(kind) < Size ? index[kind] : miss;
}

// ---- name -> row: the name index (skednames_internal.h), every name under key 0 ----------

constexpr auto no_key = [](const auto &) { return 0; };

// Slots has to leave room for every name before the end row. The one use here puts the 15 method
// names in 32 slots.
template <std::size_t Slots, typename Row, std::size_t N, typename IsEnd, typename Name>
constexpr sked::names::Index<Slots> build_name_index(const Row (&rows)[N], IsEnd is_end, Name name) {
    return sked::names::build<Slots>(rows, is_end, no_key, name);
}

// Row number of `text` in the indexed table, or -1.
template <std::size_t Slots>
int find_name(const sked::names::Index<Slots> &index, const char *text) {
    // The 0 must stay equal to what no_key returned when the index was built, since key and text
    // are looked up together.
    return sked::names::find(index, 0, text);
}

// ---- the indexes --------------------------------------------------------------------------

constexpr auto kind_of = [](const auto &row) { return static_cast<int>(row.kind); };
// The row must arrive by reference: `name` is a char array inside the row, so the returned pointer
// leads into the static table. With a by-value row it would point into a copy that dies with the
// call.
constexpr auto name_of = [](const auto &row) -> const char * { return row.name; };
// Here the row holds only a pointer to a literal, so the text does not live in the row itself.
constexpr auto str_of = [](const auto &row) -> const char * { return row.str; };

// The end row is recognised by its kind, as `name` is an array and can never be null. For
// properties that mark is the highest number, 57, whereas the other kind maps use 0.
constexpr auto property_is_end = [](const skedproperty_kind_map &r) {
    return r.kind == SKED_NO_PROPERTY;
};
constexpr auto parameter_is_end = [](const skedparameter_kind_map &r) {
    return r.kind == SKED_NO_PARAMETER;
};
constexpr auto value_is_end = [](const skedvalue_kind_map &r) { return r.kind == SKED_NO_VALUE; };
constexpr auto component_is_end = [](const skedcomponent_kind_map &r) {
    return r.kind == SKED_NO_COMPONENT;
};
// This table ends on the value, not on the property. A row pairing any property with SKED_NO_VALUE
// would therefore cut off all rows after it, so a property without a default is expressed by
// having no row.
constexpr auto propval_is_end = [](const skedproperty_kind_value_map &r) {
    return r.value == SKED_NO_VALUE;
};
constexpr auto wd_is_end = [](const skedrecurrencetype_weekday_map &r) {
    return r.wd == SKED_NO_WEEKDAY;
};
constexpr auto freq_is_end = [](const skedrecurrencetype_frequency_map &r) {
    return r.kind == SKED_NO_RECURRENCE;
};
// Stopping at SKED_METHOD_NONE keeps the text "NONE" out of method_names and method_by_name.
constexpr auto method_is_end = [](const skedproperty_method_map &r) {
    return r.method == SKED_METHOD_NONE;
};

// Size and Out are given explicitly, which lets a plain nullptr convert to the `miss` parameter.
// The array has 58 entries; the last, for SKED_NO_PROPERTY, stays null because the end row is not
// indexed.
constexpr auto property_names = build_kind_index<SKED_NO_PROPERTY + 1, const char *>(
    property_map, property_is_end, kind_of, name_of, nullptr);
// Sized by the highest enumerator, SKED_X_PARAMETER (24). A parameter kind numbered above it needs
// a larger size here, or its name will not be found.
constexpr auto parameter_names = build_kind_index<SKED_X_PARAMETER + 1, const char *>(
    parameter_map, parameter_is_end, kind_of, name_of, nullptr);
// Two kinds may share one text, as both have their own entry.
constexpr auto value_names = build_kind_index<SKED_XNAME_VALUE + 1, const char *>(
    value_map, value_is_end, kind_of, name_of, nullptr);
constexpr auto component_names = build_kind_index<SKED_XSKDINVALID_COMPONENT + 1, const char *>(
    component_map, component_is_end, kind_of, name_of, nullptr);
// The stored miss is SKED_NO_VALUE, the same answer by_kind gives for numbers outside the array.
constexpr auto property_values = build_kind_index<SKED_NO_PROPERTY + 1, skedvalue_kind>(
    propval_map, propval_is_end, [](const auto &r) { return static_cast<int>(r.prop); },
    [](const auto &r) { return r.value; }, SKED_NO_VALUE);
// Eight entries for seven weekdays: the entries are numbered by enumerator, so entry 1 is "SU" and
// entry 0 stays null.
constexpr auto weekday_names = build_kind_index<SKED_SATURDAY_WEEKDAY + 1, const char *>(
    wd_map, wd_is_end, [](const auto &r) { return static_cast<int>(r.wd); }, str_of, nullptr);
constexpr auto frequency_names = build_kind_index<SKED_YEARLY_RECURRENCE + 1, const char *>(
    freq_map, freq_is_end, kind_of, str_of, nullptr);
// Entry 15 exists but stays null, so SKED_METHOD_NONE has no name even though its table row has
// one.
constexpr auto method_names = build_kind_index<SKED_METHOD_NONE + 1, const char *>(
    method_map, method_is_end, [](const auto &r) { return static_cast<int>(r.method); }, str_of,
    nullptr);

// The kind maps' name indexes are skedenums_internal.h's, shared with the parser.
constexpr const auto &property_by_name = property_name_index;
// These are references, not copies. The row numbers they yield are used on parameter_map and
// component_map, so each index must be built from that same map.
constexpr const auto &parameter_by_name = parameter_name_index;
constexpr const auto &component_by_name = component_name_index;
constexpr auto method_by_name = build_name_index<32>(method_map, method_is_end, str_of);

// Ties the lengths to those in the header's extern declarations. It counts array bounds, not the
// rows written out.
static_assert(rows_of(wd_map) == 8 && rows_of(freq_map) == 8 && rows_of(method_map) == 16 &&
              rows_of(status_map) == 32);

}  // namespace

const char *skedenum_property_kind_to_string(skedproperty_kind kind) {
    // The cast is needed because a bare nullptr has its own type and would clash with const char *
    // when Out is deduced.
    return by_kind(property_names, static_cast<int>(kind), static_cast<const char *>(nullptr));
}

skedproperty_kind skedenum_string_to_property_kind(const char *string) {
    const int r = find_name(property_by_name, string);
    // r is a row number, not a kind, hence the second step through the table; -1 must be caught
    // before indexing. The miss result is 57, not 0: zero is SKED_ANY_PROPERTY, so callers cannot
    // test the result for truth.
    return r < 0 ? SKED_NO_PROPERTY : property_map[r].kind;
}

const char *skedenum_parameter_kind_to_string(skedparameter_kind kind) {
    return by_kind(parameter_names, static_cast<int>(kind), static_cast<const char *>(nullptr));
}

skedparameter_kind skedenum_string_to_parameter_kind(const char *string) {
    const int r = find_name(parameter_by_name, string);
    // Here a miss is 0, unlike the property lookup.
    return r < 0 ? SKED_NO_PARAMETER : parameter_map[r].kind;
}

const char *skedenum_value_kind_to_string(skedvalue_kind kind) {
    return by_kind(value_names, static_cast<int>(kind), static_cast<const char *>(nullptr));
}

const char *skedenum_component_kind_to_string(skedcomponent_kind kind) {
    return by_kind(component_names, static_cast<int>(kind), static_cast<const char *>(nullptr));
}

skedcomponent_kind skedenum_string_to_component_kind(const char *string) {
    const int r = find_name(component_by_name, string);
    return r < 0 ? SKED_NO_COMPONENT : component_map[r].kind;
}

skedvalue_kind skedenum_property_kind_to_value_kind(skedproperty_kind kind) {
    return by_kind(property_values, static_cast<int>(kind), SKED_NO_VALUE);
}

// Kept as a second name for the property-to-value map: a caller of this name expects the
// default value kind of the property, so it gives the same answer.
skedvalue_kind skedenum_value_kind_by_prop(skedproperty_kind kind) {
    return skedenum_property_kind_to_value_kind(kind);
}

const char *skedenum_weekday_to_string(skedrecurrencetype_weekday kind) {
    return by_kind(weekday_names, static_cast<int>(kind), static_cast<const char *>(nullptr));
}

const char *skedenum_recurrence_to_string(skedrecurrencetype_frequency kind) {
    return by_kind(frequency_names, static_cast<int>(kind), static_cast<const char *>(nullptr));
}

const char *skedenum_method_to_string(skedproperty_method method) {
    return by_kind(method_names, static_cast<int>(method), static_cast<const char *>(nullptr));
}

skedproperty_method skedenum_string_to_method(const char *str) {
    const int r = find_name(method_by_name, str);
    // "REPLY" is found in row 2 and gives SKED_METHOD_REPLY. "NONE" is not in the index, so it
    // takes the -1 path and gives SKED_METHOD_NONE, just like an unknown text; callers cannot tell
    // the two apart.
    return r < 0 ? SKED_METHOD_NONE : method_map[r].method;
}
