// Fields of a component: the getters and setters generated from SKED_COMPONENT_FIELDS in
// skedfields.h. Each is a thin layer over the cursor-free lookup skedcomponent_get_property
// and the typed property family of the same name, which already knows how to read every
// value kind the parser gives that property; this layer adds the answer for an absent
// field and the replace-or-append rule of the setters.
#include "skedfields.h"

#include <type_traits>

#include "skedcomponent.h"
#include "skedcomponent_internal.h"
#include "skedinternal.h"
#include "skedparameter.h"
#include "skedproperty.h"
#include "skedvalue.h"

namespace {

// What a getter gives when the field is absent.
template <typename T>
T absent() {
    if constexpr (std::is_same_v<T, skedtimetype>)
        return skedtimetype{-1, -1, -1, -1, -1, -1, 0, 0};
    else if constexpr (std::is_same_v<T, skedproperty_method>)
        return SKED_METHOD_NONE;
    else
        return T{};  // null text, zero duration, 0
}

// Whether the property family can read a datum of type T from `prop`. Only times need the
// test: the family reads a time-less value as all zeros, which is a date, not "no date".
// For the other types the family's own answer for a value it cannot read (null, zeros,
// SKED_METHOD_NONE) is already the absent answer.
template <typename T>
bool readable(skedproperty prop) {
    if constexpr (std::is_same_v<T, skedtimetype>) {
        switch (skedvalue_isa(skedproperty_get_value(prop))) {
        case SKED_DATE_VALUE:
        case SKED_DATETIME_VALUE:
        case SKED_DATETIMEDATE_VALUE:
            return true;
        default:
            return false;
        }
    } else {
        (void)prop;
        return true;
    }
}

// A null component has no fields: skedcomponent_get_property gives null for it.
template <typename T>
T get_field(skedcomponent component, skedproperty_kind kind, T (*get)(skedproperty)) {
    skedproperty prop = skedcomponent_get_property(component, kind);
    if (prop == nullptr || !readable<T>(prop)) return absent<T>();
    return get(prop);
}

// Releases every parameter of `prop`. skedproperty_get_parameter gives the first one of
// any kind, which is then the first of its own kind, the one remove_parameter unlinks.
void drop_parameters(skedproperty prop) {
    while (skedparameter p = skedproperty_get_parameter(prop, SKED_ANY_PARAMETER)) {
        skedproperty_remove_parameter(prop, skedparameter_isa(p));
        skedparameter_set_parent(p, nullptr);
        skedparameter_free(p);
    }
}

template <typename T>
void set_field(skedcomponent component, skedproperty_kind kind, T v,
               void (*set)(skedproperty, T), skedproperty (*make)(T)) {
    skedproperty prop = skedcomponent_get_property(component, kind);
    if (prop == nullptr) {
        prop = make(v);
        if (prop == nullptr) return;  // errno and skederrno already say why
        if (!sked::component_add_property_checked(component, prop)) skedproperty_free(prop);
        return;
    }
    // The family setter makes the new value before it releases the old one, so the value
    // handle changes exactly when the new value was taken; when it could not be made the
    // property, parameters included, is left as it was.
    skedvalue before = skedproperty_get_value(prop);
    set(prop, v);
    if (skedproperty_get_value(prop) == before) return;
    drop_parameters(prop);
}

}  // namespace

// The checks stay in the generated bodies, so that a failed one names the public function.
#define SKED_FIELD_CHECK_TEXT(v) SKED_CHECK_ARG(v!=0)
#define SKED_FIELD_CHECK_NONE(v) ((void)0)
#define SKED_COMPONENT_DEFINE_FIELD(name, KIND, ctype, ARG)                                \
    ctype skedcomponent_get_##name(skedcomponent component) {                              \
        skederror_stop_here();                                                             \
        return get_field<ctype>(component, SKED_##KIND##_PROPERTY, &skedproperty_get_##name); \
    }                                                                                      \
    void skedcomponent_set_##name(skedcomponent component, ctype v) {                      \
        SKED_CHECK_ARG(component!=0);                                                      \
        SKED_FIELD_CHECK_##ARG(v);                                                         \
        set_field<ctype>(component, SKED_##KIND##_PROPERTY, v, &skedproperty_set_##name,   \
                         &skedproperty_new_##name);                                        \
    }
SKED_COMPONENT_FIELDS(SKED_COMPONENT_DEFINE_FIELD)
#undef SKED_COMPONENT_DEFINE_FIELD
#undef SKED_FIELD_CHECK_NONE
#undef SKED_FIELD_CHECK_TEXT

const char *skedcomponent_get_value_text(skedcomponent component, skedproperty_kind kind) {
    skederror_stop_here();
    skedproperty prop = skedcomponent_get_property(component, kind);
    return prop != nullptr ? skedvalue_as_sked_string(skedproperty_get_value(prop)) : nullptr;
}

#define SKED_COMPONENT_COUNT_FIELD(...) +1
static_assert(0 SKED_COMPONENT_FIELDS(SKED_COMPONENT_COUNT_FIELD) == 12, "12 component fields");
#undef SKED_COMPONENT_COUNT_FIELD
