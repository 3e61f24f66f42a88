// sked.hpp: a header-only C++17 interface over the sked C API.
//
// What it adds to the C functions of sked.h:
//   - owning, move-only handles (sked::Component, sked::Property, sked::Parameter,
//     sked::Value) that free their object on scope exit; adding one to a parent hands the
//     object over, and the handle is empty afterwards;
//   - non-owning views (sked::ComponentRef, sked::PropertyRef, sked::ParameterRef,
//     sked::ValueRef) for objects that belong to a tree; every owning handle is also a view;
//   - parsing from a string, a file path, a std::FILE* or a std::istream, through a line
//     source that reads any amount of text (LF or CR LF line ends) in fixed pieces;
//   - std::string_view accessors for text the C API stores in the objects, and rendering to
//     std::string (copied out of the library's scratch ring at once);
//   - range-for iteration over the properties, child components or parameters;
//   - typed access (see "Typed access" below): the common fields of a component
//     (event.summary(), event.dtstart()), cursor-free lookups (event.property(kind),
//     prop.param(kind)), typed reads of properties and parameters (prop.rrule(),
//     param.cn()) that are empty when the datum is absent, and builders that chain
//     (Property::attendee(addr).with(Parameter::role(SKED_ROLE_CHAIR))).
//
// Ranges. components(), properties() and parameters() take a snapshot of the matching
// handles when they are called (one walk of the list through the C cursor, which is left
// where a count leaves it) and the iteration walks that snapshot. So rendering, counting,
// copying or iterating the same object inside the loop does not disturb the loop, and
// objects added during the loop are not visited. Removing a member that the loop has not
// reached yet and freeing it (remove() and letting the returned handle go, or
// strip_errors()) leaves a dangling entry: do such edits after the loop, or collect first.
//
// Errors. No exception crosses from the C layer: the line sources catch everything the
// stream throws. Failures show as empty results (an empty handle, an empty string or
// view) and, for text that cannot be read, as the X-SKD-ERROR properties the parser puts
// in the tree. Calls on an empty handle are harmless and return empty results. Only the
// std::string and std::vector copies the wrapper makes can throw (std::bad_alloc).
//
// The library is single-threaded and not reentrant: one parse at a time, in one thread.
#ifndef SKED_HPP
#define SKED_HPP

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <optional>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "sked.h"

namespace sked {

class Component;
class Property;

// The layout of to_string(): the library's classic one (name, parameter and value lines, LF
// ends), or the one calendar clients write (one line per property, CR LF ends).
enum class Layout : unsigned { classic = SKED_RENDER_CLASSIC, rfc5545 = SKED_RENDER_RFC5545 };
class Parameter;
class Value;

namespace detail {

inline std::string_view view(const char *s) noexcept {
    return s ? std::string_view(s) : std::string_view();
}
inline std::string copy(const char *s) { return s ? std::string(s) : std::string(); }

// A snapshot of handles, iterated as views of type Ref.
template <class Ref, class Handle>
class HandleRange {
public:
    class iterator {
    public:
        using value_type = Ref;
        using difference_type = std::ptrdiff_t;
        using reference = Ref;
        using pointer = void;
        using iterator_category = std::forward_iterator_tag;

        iterator() noexcept = default;
        explicit iterator(const Handle *p) noexcept : p_(p) {}
        Ref operator*() const noexcept { return Ref(*p_); }
        iterator &operator++() noexcept { ++p_; return *this; }
        iterator operator++(int) noexcept { iterator t = *this; ++p_; return t; }
        bool operator==(const iterator &o) const noexcept { return p_ == o.p_; }
        bool operator!=(const iterator &o) const noexcept { return p_ != o.p_; }

    private:
        const Handle *p_ = nullptr;
    };

    explicit HandleRange(std::vector<Handle> handles) noexcept : handles_(std::move(handles)) {}
    iterator begin() const noexcept { return iterator(handles_.data()); }
    iterator end() const noexcept { return iterator(handles_.data() + handles_.size()); }
    std::size_t size() const noexcept { return handles_.size(); }
    bool empty() const noexcept { return handles_.empty(); }
    // The i-th entry; an empty view past the end.
    Ref operator[](std::size_t i) const noexcept { return i < handles_.size() ? Ref(handles_[i]) : Ref(); }

private:
    std::vector<Handle> handles_;
};

}  // namespace detail

// ---- Typed access: argument and result types ---------------------------------------------
//
// The typed accessors and builders (defined under "Typed access" at the end of this file)
// come from the C tables SKED_PARAMETER_FAMILIES, SKED_PROPERTY_FAMILIES and
// SKED_COMPONENT_FIELDS. A datum of C type T reads back as detail::result_t<T>: a text as a
// std::string_view (empty when absent), anything else as a std::optional<T> (empty when
// absent). Builders and setters take detail::arg_t<T>: a text as a C string or a
// std::string, anything else as T.

namespace detail {

// A text argument: a C string or a std::string (which must outlive the call). A null
// C string makes the builder or setter do nothing.
class Text {
public:
    Text(const char *s) noexcept : s_(s) {}
    Text(const std::string &s) noexcept : s_(s.c_str()) {}
    const char *c_str() const noexcept { return s_; }

private:
    const char *s_;
};

template <class T>
struct typed {
    using result = std::optional<T>;
    using arg = const T &;
};
template <>
struct typed<const char *> {
    using result = std::string_view;
    using arg = Text;
};
template <class T>
using result_t = typename typed<T>::result;
template <class T>
using arg_t = typename typed<T>::arg;

inline const char *c_arg(Text t) noexcept { return t.c_str(); }
template <class T>
const T &c_arg(const T &v) noexcept { return v; }
inline bool null_arg(Text t) noexcept { return t.c_str() == nullptr; }
template <class T>
bool null_arg(const T &) noexcept { return false; }

// Whether a forwarding reference of type Arg binds an rvalue of class T.
template <class T, class Arg>
inline constexpr bool is_rvalue_of = std::is_same_v<std::decay_t<Arg>, T> && !std::is_lvalue_reference_v<Arg>;

}  // namespace detail

// The C++ name of a family: its C suffix, except `class`, a keyword, which becomes `class_`
// (Property::class_("PRIVATE"), prop.class_()). SKED_HPP_RENAME_<name> exists only for the
// renamed rows; it expands to a second argument that SKED_HPP_SECOND then picks.
#define SKED_HPP_SECOND(a, b, ...) b
#define SKED_HPP_SECOND_(...) SKED_HPP_SECOND(__VA_ARGS__)
#define SKED_HPP_CXXNAME(name) SKED_HPP_SECOND_(SKED_HPP_RENAME_##name, name, ~)
#define SKED_HPP_RENAME_class ~, class_

// ---- Values ----------------------------------------------------------------------------

// A view of a value (the payload of a property).
class ValueRef {
public:
    ValueRef() noexcept = default;
    explicit ValueRef(skedvalue v) noexcept : v_(v) {}

    skedvalue get() const noexcept { return v_; }
    explicit operator bool() const noexcept { return v_ != nullptr; }
    skedvalue_kind kind() const noexcept { return skedvalue_isa(v_); }

    // The stored text of the kinds that hold one (TEXT, CAL-ADDRESS, URI, BINARY, QUERY),
    // unescaped; empty for the other kinds.
    std::string_view text() const noexcept {
        switch (kind()) {
        case SKED_TEXT_VALUE:
        case SKED_CALADDRESS_VALUE:
        case SKED_URI_VALUE:
        case SKED_BINARY_VALUE:
        case SKED_QUERY_VALUE:
            return detail::view(skedvalue_get_text(v_));
        default:
            return {};
        }
    }
    // The value as iCalendar text (what follows the colon); empty when it has no text form.
    std::string to_string() const { return v_ ? detail::copy(skedvalue_as_sked_string(v_)) : std::string(); }
    Value clone() const noexcept;

protected:
    skedvalue v_ = nullptr;
};

// An owning value: freed on scope exit unless it was given to a property.
class Value : public ValueRef {
public:
    Value() noexcept = default;
    // Takes ownership of `v`, which must not belong to a property.
    explicit Value(skedvalue v) noexcept : ValueRef(v) {}
    // A value of `kind` read from `text`; empty when the text cannot be read as that kind.
    static Value from_string(skedvalue_kind kind, const char *text) noexcept {
        return Value(text ? skedvalue_new_from_string(kind, text) : nullptr);
    }
    Value(Value &&o) noexcept : ValueRef(o.release()) {}
    Value &operator=(Value &&o) noexcept { reset(o.release()); return *this; }
    Value(const Value &) = delete;
    Value &operator=(const Value &) = delete;
    ~Value() { reset(); }

    // Gives up ownership and returns the handle.
    skedvalue release() noexcept { return std::exchange(v_, nullptr); }
    void reset(skedvalue v = nullptr) noexcept {
        skedvalue old = std::exchange(v_, v);
        if (old) skedvalue_free(old);  // does nothing to a value that has a parent
    }
};

inline Value ValueRef::clone() const noexcept { return Value(v_ ? skedvalue_new_clone(v_) : nullptr); }

// ---- Parameters ------------------------------------------------------------------------

// A view of a parameter.
class ParameterRef {
public:
    ParameterRef() noexcept = default;
    explicit ParameterRef(skedparameter p) noexcept : p_(p) {}

    skedparameter get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    skedparameter_kind kind() const noexcept { return skedparameter_isa(p_); }

    // Typed reads, one per parameter kind (param.cn(), param.partstat(), param.tzid()):
    // the datum when the parameter is of that kind, else empty. An enumerated kind whose
    // text is an extension reads as its XNAME member, the text being x_value().
#define SKED_HPP_DECLARE(name, KIND, type, SHAPE, XNAME) detail::result_t<type> name() const noexcept;
    SKED_PARAMETER_FAMILIES(SKED_HPP_DECLARE)
#undef SKED_HPP_DECLARE

    // The parameter name: the x name of an extension parameter, else the kind's name.
    std::string_view name() const noexcept {
        if (!p_) return {};
        if (kind() == SKED_X_PARAMETER) return x_name();
        return detail::view(skedenum_parameter_kind_to_string(kind()));
    }
    std::string_view x_name() const noexcept { return p_ ? detail::view(skedparameter_get_xname(p_)) : std::string_view(); }
    // The value text of an extension parameter, or the extension text of an enumerated one.
    std::string_view x_value() const noexcept { return p_ ? detail::view(skedparameter_get_xvalue(p_)) : std::string_view(); }
    // "NAME=value"; empty for a parameter without a text form.
    std::string to_string() const { return p_ ? detail::copy(skedparameter_as_sked_string(p_)) : std::string(); }
    Parameter clone() const noexcept;

protected:
    skedparameter p_ = nullptr;
};

// An owning parameter: freed on scope exit unless it was added to a property. A parameter
// keeps no link to its property, so hand it over with PropertyRef::add (or release()
// before adding it through the C API), never both.
class Parameter : public ParameterRef {
public:
    Parameter() noexcept = default;
    explicit Parameter(skedparameter p) noexcept : ParameterRef(p) {}
    // A parameter of `kind` holding the value `text` names; empty when it is refused.
    static Parameter from_string(skedparameter_kind kind, const char *text) noexcept {
        return Parameter(text ? skedparameter_new_from_string(kind, text) : nullptr);
    }
    Parameter(Parameter &&o) noexcept : ParameterRef(o.release()) {}
    Parameter &operator=(Parameter &&o) noexcept { reset(o.release()); return *this; }
    Parameter(const Parameter &) = delete;
    Parameter &operator=(const Parameter &) = delete;
    ~Parameter() { reset(); }

    skedparameter release() noexcept { return std::exchange(p_, nullptr); }

    // Typed builders, one per parameter kind: Parameter::role(SKED_ROLE_CHAIR),
    // Parameter::cn("Ann"), Parameter::rsvp(1); empty for a null text or out of memory.
#define SKED_HPP_DECLARE(name, KIND, type, SHAPE, XNAME) \
    using ParameterRef::name;                             \
    static Parameter name(detail::arg_t<type> v) noexcept;
    SKED_PARAMETER_FAMILIES(SKED_HPP_DECLARE)
#undef SKED_HPP_DECLARE
    void reset(skedparameter p = nullptr) noexcept {
        skedparameter old = std::exchange(p_, p);
        if (old) skedparameter_free(old);
    }
};

inline Parameter ParameterRef::clone() const noexcept {
    return Parameter(p_ ? skedparameter_new_clone(p_) : nullptr);
}

// ---- Properties ------------------------------------------------------------------------

class ComponentRef;

// A view of a property.
class PropertyRef {
public:
    using ParameterRange = detail::HandleRange<ParameterRef, skedparameter>;

    PropertyRef() noexcept = default;
    explicit PropertyRef(skedproperty p) noexcept : p_(p) {}

    skedproperty get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    skedproperty_kind kind() const noexcept { return p_ ? skedproperty_isa(p_) : SKED_NO_PROPERTY; }

    // Typed reads, one per property family (prop.attendee(), prop.dtstart(), prop.rrule()):
    // the datum when the property is of that kind and holds a value it can be read from,
    // else empty. Times come back as stored; their zone is param(SKED_TZID_PARAMETER).
#define SKED_HPP_DECLARE(name, KIND, VKIND, vname, ctype, ARG) \
    detail::result_t<ctype> SKED_HPP_CXXNAME(name)() const noexcept;
    SKED_PROPERTY_FAMILIES(SKED_HPP_DECLARE)
#undef SKED_HPP_DECLARE

    // The first parameter of `kind` (SKED_ANY_PARAMETER: the first of all), or an empty
    // view. Moves no cursor.
    ParameterRef param(skedparameter_kind kind) const noexcept;
    // Hands `param` over in the place of the first parameter of its kind (of its kind and
    // name, for an extension parameter), which is released, or appended when there is
    // none; `param` is empty afterwards (see skedproperty_set_parameter).
    void set_param(Parameter &&param) const noexcept;
    // Releases the first parameter of `kind`; false when there is none.
    bool remove_param(skedparameter_kind kind) const noexcept;

    // The property name: the x name of an extension property that has one, else the
    // kind's name ("X-SKD-ERROR" for the parser's error properties).
    std::string_view name() const noexcept {
        if (!p_) return {};
        if (kind() == SKED_X_PROPERTY && skedproperty_get_x_name(p_)) return x_name();
        return detail::view(skedenum_property_kind_to_string(kind()));
    }
    std::string_view x_name() const noexcept { return p_ ? detail::view(skedproperty_get_x_name(p_)) : std::string_view(); }

    ValueRef value() const noexcept { return ValueRef(p_ ? skedproperty_get_value(p_) : nullptr); }
    // The stored text of a text-like value (see ValueRef::text), e.g. a SUMMARY's text or
    // the message of an error property; empty otherwise.
    std::string_view text() const noexcept { return value().text(); }
    // The value as iCalendar text; empty when there is none.
    std::string value_string() const { return value().to_string(); }

    // Gives `v` to the property (freeing its previous value); `v` is empty afterwards.
    void set_value(Value &&v) noexcept {
        if (p_ && v) skedproperty_set_value(p_, v.release());
    }

    // True for the X-SKD-ERROR properties the parser inserts.
    bool is_error() const noexcept { return kind() == SKED_XSKDERROR_PROPERTY; }

    std::size_t count_parameters() const noexcept {
        int n = p_ ? skedproperty_count_parameters(p_) : 0;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // A snapshot of the parameters in order (moves the property's parameter cursor).
    ParameterRange parameters() const {
        std::vector<skedparameter> out;
        if (p_) {
            for (skedparameter q = skedproperty_get_first_parameter(p_, SKED_ANY_PARAMETER); q;
                 q = skedproperty_get_next_parameter(p_, SKED_ANY_PARAMETER))
                out.push_back(q);
        }
        return ParameterRange(std::move(out));
    }
    // The first parameter of `kind`, or an empty view (the same as param()).
    ParameterRef parameter(skedparameter_kind kind) const noexcept { return param(kind); }
    // Hands `param` over to the property (appended last); `param` is empty afterwards.
    void add(Parameter &&param) const noexcept {
        if (p_ && param) skedproperty_add_parameter(p_, param.release());
    }

    ComponentRef parent() const noexcept;

    // The property as content-line text in `layout` (classic: "\n" line ends; rfc5545: one
    // line, "\r\n"); empty for a kind without a name.
    std::string to_string(Layout layout = Layout::classic) const {
        if (!p_ || name().empty()) return {};
        return detail::copy(skedproperty_as_sked_string_with(p_, static_cast<unsigned>(layout)));
    }
    Property clone() const noexcept;

protected:
    skedproperty p_ = nullptr;
};

// An owning property: freed on scope exit unless it was added to a component.
class Property : public PropertyRef {
public:
    Property() noexcept = default;
    // Takes ownership of `p`, e.g. Property(skedproperty_new_summary("Lunch")).
    explicit Property(skedproperty p) noexcept : PropertyRef(p) {}
    explicit Property(skedproperty_kind kind) noexcept : PropertyRef(skedproperty_new(kind)) {}
    // A property named `name` ("DTSTART", "X-FOO", ...); empty for an unknown name.
    static Property from_name(const char *name) noexcept {
        return Property(name ? skedproperty_new_from_string(name) : nullptr);
    }
    Property(Property &&o) noexcept : PropertyRef(o.release()) {}
    Property &operator=(Property &&o) noexcept { reset(o.release()); return *this; }
    Property(const Property &) = delete;
    Property &operator=(const Property &) = delete;
    ~Property() { reset(); }

    skedproperty release() noexcept { return std::exchange(p_, nullptr); }

    // Typed builders, one per property family: Property::summary("Lunch"),
    // Property::dtstart(t), Property::attendee("mailto:a@example.com"); empty for a null
    // text or out of memory.
#define SKED_HPP_DECLARE(name, KIND, VKIND, vname, ctype, ARG) \
    using PropertyRef::SKED_HPP_CXXNAME(name);                \
    static Property SKED_HPP_CXXNAME(name)(detail::arg_t<ctype> v) noexcept;
    SKED_PROPERTY_FAMILIES(SKED_HPP_DECLARE)
#undef SKED_HPP_DECLARE

    // Adds each parameter, in order, and hands the property on, for chains:
    //   Property::attendee("mailto:a@example.com").with(Parameter::role(SKED_ROLE_CHAIR),
    //                                                   Parameter::rsvp(1))
    // The arguments must be Parameter temporaries (or std::move'd handles).
    template <class... Params>
    Property &with(Params &&...params) & noexcept {
        static_assert((detail::is_rvalue_of<Parameter, Params> && ...), "with() takes Parameter rvalues");
        (add(std::move(params)), ...);
        return *this;
    }
    template <class... Params>
    Property with(Params &&...params) && noexcept {
        static_assert((detail::is_rvalue_of<Parameter, Params> && ...), "with() takes Parameter rvalues");
        (add(std::move(params)), ...);
        return std::move(*this);
    }
    void reset(skedproperty p = nullptr) noexcept {
        skedproperty old = std::exchange(p_, p);
        if (old) skedproperty_free(old);  // does nothing to a property that has a parent
    }
};

inline Property PropertyRef::clone() const noexcept {
    return Property(p_ ? skedproperty_new_clone(p_) : nullptr);
}

// ---- Components ------------------------------------------------------------------------

// A view of a component.
class ComponentRef {
public:
    using PropertyRange = detail::HandleRange<PropertyRef, skedproperty>;
    using ComponentRange = detail::HandleRange<ComponentRef, skedcomponent>;

    ComponentRef() noexcept = default;
    explicit ComponentRef(skedcomponent c) noexcept : c_(c) {}

    skedcomponent get() const noexcept { return c_; }
    explicit operator bool() const noexcept { return c_ != nullptr; }
    skedcomponent_kind kind() const noexcept { return c_ ? skedcomponent_isa(c_) : SKED_NO_COMPONENT; }

    // The first property of `kind` (SKED_ANY_PROPERTY: the first of all), or an empty
    // view. Moves no cursor.
    PropertyRef property(skedproperty_kind kind) const noexcept {
        return PropertyRef(c_ ? skedcomponent_get_property(c_, kind) : nullptr);
    }
    // The common fields (event.summary(), event.dtstart(), cal.method(), ...): the typed
    // read of the first property of the kind, empty when there is none. set_<field>
    // replaces that property's value and drops its parameters, or appends the property
    // (see skedfields.h). Neither moves a cursor.
#define SKED_HPP_DECLARE(name, KIND, ctype, ARG)               \
    detail::result_t<ctype> name() const noexcept;             \
    void set_##name(detail::arg_t<ctype> v) const noexcept;
    SKED_COMPONENT_FIELDS(SKED_HPP_DECLARE)
#undef SKED_HPP_DECLARE

    // The component name: the x name of an extension component, else the kind's name
    // ("X-SKD-UNKNOWN" for a component whose name the parser did not know).
    std::string_view name() const noexcept {
        if (!c_) return {};
        if (const char *x = skedcomponent_get_x_name(c_)) return x;
        return detail::view(skedenum_component_kind_to_string(kind()));
    }
    std::string_view x_name() const noexcept { return c_ ? detail::view(skedcomponent_get_x_name(c_)) : std::string_view(); }
    ComponentRef parent() const noexcept { return ComponentRef(c_ ? skedcomponent_get_parent(c_) : nullptr); }

    // Snapshots of the properties / children of `kind`, in order (see the file comment).
    PropertyRange properties(skedproperty_kind kind = SKED_ANY_PROPERTY) const {
        std::vector<skedproperty> out;
        if (c_) {
            for (skedproperty p = skedcomponent_get_first_property(c_, kind); p;
                 p = skedcomponent_get_next_property(c_, kind))
                out.push_back(p);
        }
        return PropertyRange(std::move(out));
    }
    ComponentRange components(skedcomponent_kind kind = SKED_ANY_COMPONENT) const {
        std::vector<skedcomponent> out;
        if (c_) {
            for (skedcomponent c = skedcomponent_get_first_component(c_, kind); c;
                 c = skedcomponent_get_next_component(c_, kind))
                out.push_back(c);
        }
        return ComponentRange(std::move(out));
    }

    // The C cursors, for walks that need no snapshot: these move the component's own
    // cursor, so anything that walks the same component (rendering, counting, a range)
    // between two calls breaks the walk.
    PropertyRef first_property(skedproperty_kind kind = SKED_ANY_PROPERTY) const noexcept {
        return PropertyRef(c_ ? skedcomponent_get_first_property(c_, kind) : nullptr);
    }
    PropertyRef next_property(skedproperty_kind kind = SKED_ANY_PROPERTY) const noexcept {
        return PropertyRef(c_ ? skedcomponent_get_next_property(c_, kind) : nullptr);
    }
    ComponentRef first_component(skedcomponent_kind kind = SKED_ANY_COMPONENT) const noexcept {
        return ComponentRef(c_ ? skedcomponent_get_first_component(c_, kind) : nullptr);
    }
    ComponentRef next_component(skedcomponent_kind kind = SKED_ANY_COMPONENT) const noexcept {
        return ComponentRef(c_ ? skedcomponent_get_next_component(c_, kind) : nullptr);
    }

    std::size_t count_properties(skedproperty_kind kind = SKED_ANY_PROPERTY) const noexcept {
        return c_ ? static_cast<std::size_t>(skedcomponent_count_properties(c_, kind)) : 0;
    }
    std::size_t count_components(skedcomponent_kind kind = SKED_ANY_COMPONENT) const noexcept {
        return c_ ? static_cast<std::size_t>(skedcomponent_count_components(c_, kind)) : 0;
    }
    // The number of X-SKD-ERROR properties here and in every component below.
    std::size_t count_errors() const noexcept {
        return c_ ? static_cast<std::size_t>(skedcomponent_count_errors(c_)) : 0;
    }
    // Removes and frees every X-SKD-ERROR property here and below.
    void strip_errors() const noexcept {
        if (c_) skedcomponent_strip_errors(c_);
    }

    // Hands `p` / `child` over to this component (appended last); the argument is empty
    // afterwards. When memory runs out the property is not added and stays in `p` (which
    // frees it as usual). Adding a component to itself or below one of its descendants
    // stops the process, as the C function does.
    void add(Property &&p) const noexcept {
        if (!c_ || !p) return;
        skedcomponent_add_property(c_, p.get());
        if (skedproperty_get_parent(p.get()) == c_) p.release();
    }
    void add(Component &&child) const noexcept;

    // Takes `p` / `child` out of this component and returns it as an owning handle; empty
    // when it is not a member of this component.
    Property remove(PropertyRef p) const noexcept {
        if (!c_ || !p || skedproperty_get_parent(p.get()) != c_) return Property();
        skedcomponent_remove_property(c_, p.get());
        return Property(p.get());
    }
    Component remove(ComponentRef child) const noexcept;

    // The subtree as iCalendar text in `layout` (classic: "\n" line ends; rfc5545: the form
    // clients write, "\r\n"); empty for a kind without a name.
    std::string to_string(Layout layout = Layout::classic) const {
        if (!c_ || name().empty()) return {};
        return detail::copy(skedcomponent_as_sked_string_with(c_, static_cast<unsigned>(layout)));
    }
    // A deep copy; empty when it cannot be made.
    Component clone() const noexcept;

protected:
    skedcomponent c_ = nullptr;
};

// An owning component: frees its whole subtree on scope exit unless it was added to a
// parent.
class Component : public ComponentRef {
public:
    Component() noexcept = default;
    // Takes ownership of `c`, e.g. Component(skedparser_parse_string(text)).
    explicit Component(skedcomponent c) noexcept : ComponentRef(c) {}
    explicit Component(skedcomponent_kind kind) noexcept : ComponentRef(skedcomponent_new(kind)) {}
    // A component named `name` ("VEVENT", "X-FOO", ...); empty for an unknown name.
    static Component from_name(const char *name) noexcept {
        return Component(name ? skedcomponent_new_from_string(name) : nullptr);
    }
    Component(Component &&o) noexcept : ComponentRef(o.release()) {}
    Component &operator=(Component &&o) noexcept { reset(o.release()); return *this; }
    Component(const Component &) = delete;
    Component &operator=(const Component &) = delete;
    ~Component() { reset(); }

    skedcomponent release() noexcept { return std::exchange(c_, nullptr); }

    // Adds each property and child component, in order, and hands the component on, for
    // chains: Component(SKED_VEVENT_COMPONENT).with(Property::summary("Lunch"), alarm)
    // The arguments must be Property or Component temporaries (or std::move'd handles).
    template <class... Items>
    Component &with(Items &&...items) & noexcept {
        static_assert(((detail::is_rvalue_of<Property, Items> || detail::is_rvalue_of<Component, Items>) && ...),
                      "with() takes Property and Component rvalues");
        (add(std::move(items)), ...);
        return *this;
    }
    template <class... Items>
    Component with(Items &&...items) && noexcept {
        static_assert(((detail::is_rvalue_of<Property, Items> || detail::is_rvalue_of<Component, Items>) && ...),
                      "with() takes Property and Component rvalues");
        (add(std::move(items)), ...);
        return std::move(*this);
    }
    void reset(skedcomponent c = nullptr) noexcept {
        skedcomponent old = std::exchange(c_, c);
        if (old) skedcomponent_free(old);  // does nothing to a component that has a parent
    }
};

inline ComponentRef PropertyRef::parent() const noexcept {
    return ComponentRef(p_ ? skedproperty_get_parent(p_) : nullptr);
}
inline void ComponentRef::add(Component &&child) const noexcept {
    if (c_ && child) skedcomponent_add_component(c_, child.release());
}
inline Component ComponentRef::remove(ComponentRef child) const noexcept {
    if (!c_ || !child || skedcomponent_get_parent(child.get()) != c_) return Component();
    skedcomponent_remove_component(c_, child.get());
    return Component(child.get());
}
inline Component ComponentRef::clone() const noexcept {
    return Component(c_ ? skedcomponent_new_clone(c_) : nullptr);
}

// ---- Parsing ---------------------------------------------------------------------------

// What a parse read: the number of input bytes, and the reason when the input could not
// be read to its end (an I/O error, an unreadable file, or memory running out).
struct ParseStatus {
    std::error_code error;
    std::uint64_t bytes = 0;
};

namespace detail {

// Serves the parser's line source protocol from a chunk buffer that `fill` refills from
// the input: each piece runs to the next LF (included) or to size - 1 characters. A NUL
// byte cannot travel in a NUL-terminated piece, so NUL bytes of the input are dropped.
struct ChunkSource {
    const char *pos = nullptr;
    const char *end = nullptr;
    char *chunk = nullptr;
    std::size_t chunk_size = 0;
    // Refills [pos, end) from the input; returns false at the end of input or on error.
    bool (*fill)(ChunkSource &) = nullptr;
    std::FILE *file = nullptr;
    std::istream *stream = nullptr;
    std::uint64_t bytes = 0;
    std::error_code error;
    bool done = false;

    bool refill() noexcept {
        if (done || !fill) return false;
        try {
            if (fill(*this)) return true;
        } catch (...) {
            // Whatever the stream throws stops the input here; it must not unwind through
            // the C parser.
            if (!error) error = std::make_error_code(std::io_errc::stream);
        }
        done = true;
        return false;
    }

    static bool fill_file(ChunkSource &s) {
        std::size_t n = std::fread(s.chunk, 1, s.chunk_size, s.file);
        if (n == 0) {
            if (std::ferror(s.file)) s.error = std::error_code(errno ? errno : EIO, std::generic_category());
            return false;
        }
        s.pos = s.chunk;
        s.end = s.chunk + n;
        return true;
    }

    static bool fill_stream(ChunkSource &s) {
        std::streambuf *sb = s.stream->rdbuf();
        if (!sb) {
            s.error = std::make_error_code(std::io_errc::stream);
            return false;
        }
        std::streamsize n = sb->sgetn(s.chunk, static_cast<std::streamsize>(s.chunk_size));
        if (n <= 0) return false;
        s.pos = s.chunk;
        s.end = s.chunk + n;
        return true;
    }

    char *next_piece(char *buf, std::size_t size) noexcept {
        if (size == 0) return nullptr;
        std::size_t n = 0;
        const std::size_t room = size - 1;
        while (n < room) {
            if (pos == end && !refill()) break;
            std::size_t avail = static_cast<std::size_t>(end - pos);
            std::size_t want = room - n < avail ? room - n : avail;
            const char *nl = static_cast<const char *>(std::memchr(pos, '\n', want));
            std::size_t take = nl ? static_cast<std::size_t>(nl - pos) + 1 : want;
            bytes += take;
            if (!std::memchr(pos, '\0', take)) {
                std::memcpy(buf + n, pos, take);
                n += take;
            } else {
                for (std::size_t i = 0; i < take; ++i)
                    if (pos[i] != '\0') buf[n++] = pos[i];
            }
            pos += take;
            if (nl) break;
        }
        if (n == 0) return nullptr;
        buf[n] = '\0';
        return buf;
    }
};

// The line source of a parse: its chunk source comes as the user pointer.
inline char *chunk_line_source(char *buf, std::size_t size, void *source) noexcept {
    return static_cast<ChunkSource *>(source)->next_piece(buf, size);
}

inline Component run_parse(ChunkSource &src, ParseStatus *status) noexcept {
    skederrno = SKED_NO_ERROR;
    skedcomponent root = skedparser_parse_with(&chunk_line_source, &src);
    if (!src.error && !root && skederrno == SKED_NEWFAILED_ERROR)
        src.error = std::make_error_code(std::errc::not_enough_memory);
    if (status) {
        status->error = src.error;
        status->bytes = src.bytes;
    }
    if (src.error) {
        // A tree built from part of the input is not handed out.
        if (root) skedcomponent_free(root);
        return Component();
    }
    return Component(root);
}

constexpr std::size_t chunk_bytes = 16384;

}  // namespace detail

// Parses `text` (it need not be NUL-terminated). The result is the component closed last
// (normally the VCALENDAR), or empty when the text holds no complete component.
inline Component parse(std::string_view text, ParseStatus *status = nullptr) noexcept {
    detail::ChunkSource src;
    src.pos = text.data();
    src.end = text.data() + text.size();
    return detail::run_parse(src, status);
}

// Parses everything `file` delivers from its current position to its end.
inline Component parse(std::FILE *file, ParseStatus *status = nullptr) noexcept {
    char chunk[detail::chunk_bytes];
    detail::ChunkSource src;
    src.chunk = chunk;
    src.chunk_size = sizeof chunk;
    src.file = file;
    src.fill = file ? &detail::ChunkSource::fill_file : nullptr;
    if (!file) src.error = std::make_error_code(std::errc::bad_file_descriptor);
    return detail::run_parse(src, status);
}

// Parses everything `in` delivers, reading its stream buffer directly; sets eofbit at the
// end, and badbit when reading failed (the result is then empty). A stream that is already
// in a failed state (say, a file stream that did not open) gives an empty result.
inline Component parse(std::istream &in, ParseStatus *status = nullptr) noexcept {
    char chunk[detail::chunk_bytes];
    detail::ChunkSource src;
    src.chunk = chunk;
    src.chunk_size = sizeof chunk;
    src.stream = &in;
    src.fill = &detail::ChunkSource::fill_stream;
    if (in.fail()) {  // e.g. a file stream that did not open
        src.error = std::make_error_code(std::io_errc::stream);
        src.done = true;
    }
    Component result = detail::run_parse(src, status);
    try {
        in.setstate(src.error ? std::ios::badbit : std::ios::eofbit);
    } catch (...) {
        // The stream's exception mask asked for a throw; the status already says it all.
    }
    return result;
}

// Parses the file at `path`. When it cannot be opened or read, the result is empty and
// status->error says why (e.g. std::errc::no_such_file_or_directory).
inline Component parse_file(const char *path, ParseStatus *status = nullptr) noexcept {
    std::FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        if (status) {
            status->error = std::error_code(path && errno ? errno : ENOENT, std::generic_category());
            status->bytes = 0;
        }
        return Component();
    }
    Component result = parse(f, status);
    std::fclose(f);
    return result;
}
inline Component parse_file(const std::string &path, ParseStatus *status = nullptr) noexcept {
    return parse_file(path.c_str(), status);
}

// ---- Typed access --------------------------------------------------------------------------
//
// The definitions of the typed reads, builders and fields declared in the classes above.

namespace detail {

inline bool is_time_value(skedvalue v) noexcept {
    switch (skedvalue_isa(v)) {
    case SKED_DATE_VALUE:
    case SKED_DATETIME_VALUE:
    case SKED_DATETIMEDATE_VALUE:
        return true;
    default:
        return false;
    }
}

// The datum of `p` through the C getter `get`, when `p` is of `kind` and its value can be
// read as a T: a time needs a date or date-time value, a method a known one; every other
// type needs a value.
template <class T>
result_t<T> read_property(skedproperty p, skedproperty_kind kind, T (*get)(skedproperty)) noexcept {
    if (!p || skedproperty_isa(p) != kind) return {};
    if constexpr (std::is_same_v<T, const char *>) {
        return view(get(p));
    } else {
        skedvalue v = skedproperty_get_value(p);
        if (!v) return std::nullopt;
        if constexpr (std::is_same_v<T, skedtimetype>) {
            if (!is_time_value(v)) return std::nullopt;
        }
        T datum = get(p);
        if constexpr (std::is_same_v<T, skedproperty_method>) {
            if (datum == SKED_METHOD_NONE) return std::nullopt;
        }
        return datum;
    }
}

template <class T>
result_t<T> read_parameter(skedparameter p, skedparameter_kind kind, T (*get)(skedparameter)) noexcept {
    if (!p || skedparameter_isa(p) != kind) return {};
    if constexpr (std::is_same_v<T, const char *>)
        return view(get(p));
    else
        return get(p);
}

}  // namespace detail

#define SKED_HPP_DEFINE(name, KIND, type, SHAPE, XNAME)                                     \
    inline detail::result_t<type> ParameterRef::name() const noexcept {                     \
        return detail::read_parameter<type>(p_, KIND, &skedparameter_get_##name);           \
    }                                                                                       \
    inline Parameter Parameter::name(detail::arg_t<type> v) noexcept {                      \
        if (detail::null_arg(v)) return Parameter();                                        \
        return Parameter(skedparameter_new_##name(detail::c_arg(v)));                       \
    }
SKED_PARAMETER_FAMILIES(SKED_HPP_DEFINE)
#undef SKED_HPP_DEFINE

#define SKED_HPP_DEFINE(name, KIND, VKIND, vname, ctype, ARG)                                 \
    inline detail::result_t<ctype> PropertyRef::SKED_HPP_CXXNAME(name)() const noexcept {      \
        return detail::read_property<ctype>(p_, SKED_##KIND##_PROPERTY, &skedproperty_get_##name); \
    }                                                                                         \
    inline Property Property::SKED_HPP_CXXNAME(name)(detail::arg_t<ctype> v) noexcept {        \
        if (detail::null_arg(v)) return Property();                                           \
        return Property(skedproperty_new_##name(detail::c_arg(v)));                           \
    }
SKED_PROPERTY_FAMILIES(SKED_HPP_DEFINE)
#undef SKED_HPP_DEFINE

#define SKED_HPP_DEFINE(name, KIND, ctype, ARG)                                                \
    inline detail::result_t<ctype> ComponentRef::name() const noexcept {                      \
        return property(SKED_##KIND##_PROPERTY).name();                                       \
    }                                                                                         \
    inline void ComponentRef::set_##name(detail::arg_t<ctype> v) const noexcept {             \
        if (c_ && !detail::null_arg(v)) skedcomponent_set_##name(c_, detail::c_arg(v));       \
    }
SKED_COMPONENT_FIELDS(SKED_HPP_DEFINE)
#undef SKED_HPP_DEFINE

inline ParameterRef PropertyRef::param(skedparameter_kind kind) const noexcept {
    return ParameterRef(p_ ? skedproperty_get_parameter(p_, kind) : nullptr);
}

inline void PropertyRef::set_param(Parameter &&param) const noexcept {
    if (p_ && param) skedproperty_set_parameter(p_, param.release());
}

inline bool PropertyRef::remove_param(skedparameter_kind kind) const noexcept {
    skedparameter q = p_ ? skedproperty_get_parameter(p_, kind) : nullptr;
    if (!q) return false;
    skedproperty_remove_parameter(p_, kind);  // the first of its kind: q
    skedparameter_set_parent(q, nullptr);
    skedparameter_free(q);
    return true;
}

// ---- Recurrence --------------------------------------------------------------------------

// A date or date-time as the C API has it (wall-clock fields, is_utc and is_date flags).
using Time = skedtimetype;

// The instants of `a` and `b` compared field by field (a DATE is its 00:00:00): true when a
// comes before b. Zones are not looked at.
inline bool time_before(const Time &a, const Time &b) noexcept {
    const int ah = a.is_date ? 0 : a.hour, am = a.is_date ? 0 : a.minute, as = a.is_date ? 0 : a.second;
    const int bh = b.is_date ? 0 : b.hour, bm = b.is_date ? 0 : b.minute, bs = b.is_date ? 0 : b.second;
    if (a.year != b.year) return a.year < b.year;
    if (a.month != b.month) return a.month < b.month;
    if (a.day != b.day) return a.day < b.day;
    if (ah != bh) return ah < bh;
    if (am != bm) return am < bm;
    return as < bs;
}

// The instances of one rule from a start, as a range:
//     for (sked::Time t : sked::recur(rule, dtstart)) ...
// Each begin() starts a new walk from the start. A rule the library refuses (see
// skedrecur_iterator_new) or a text that is no rule gives an empty range; valid() tells.
// first(n) and up_to(t) collect the first n instances or those not after t.
class Recurrence {
public:
    struct sentinel {};
    class iterator {
    public:
        using value_type = Time;
        using difference_type = std::ptrdiff_t;
        using reference = const Time &;
        using pointer = const Time *;
        using iterator_category = std::input_iterator_tag;

        iterator() noexcept = default;
        explicit iterator(skedrecur_iterator it) noexcept : it_(it) { ++*this; }
        iterator(iterator &&o) noexcept : it_(std::exchange(o.it_, nullptr)), t_(o.t_) {}
        iterator &operator=(iterator &&o) noexcept {
            if (this != &o) {
                skedrecur_iterator_free(it_);
                it_ = std::exchange(o.it_, nullptr);
                t_ = o.t_;
            }
            return *this;
        }
        iterator(const iterator &) = delete;
        iterator &operator=(const iterator &) = delete;
        ~iterator() { skedrecur_iterator_free(it_); }

        const Time &operator*() const noexcept { return t_; }
        const Time *operator->() const noexcept { return &t_; }
        iterator &operator++() noexcept {
            if (it_ && !skedrecur_iterator_next(it_, &t_)) {
                skedrecur_iterator_free(it_);
                it_ = nullptr;
            }
            return *this;
        }
        bool operator==(sentinel) const noexcept { return it_ == nullptr; }
        bool operator!=(sentinel) const noexcept { return it_ != nullptr; }

    private:
        skedrecur_iterator it_ = nullptr;
        Time t_{};
    };

    Recurrence(const skedrecurrencetype &rule, const Time &dtstart) noexcept
        : rule_(rule), dtstart_(dtstart), ok_(true) {}
    // A rule in its text form ("FREQ=WEEKLY;BYDAY=MO,WE").
    Recurrence(const char *rule_text, const Time &dtstart) noexcept : dtstart_(dtstart) {
        skedrecurrencetype_clear(&rule_);
        skedvalue v = rule_text ? skedvalue_new_from_string(SKED_RECUR_VALUE, rule_text) : nullptr;
        if (v) {
            rule_ = skedvalue_get_recur(v);
            ok_ = rule_.freq != SKED_NO_RECURRENCE;
            skedvalue_free(v);
        }
    }

    // True when the rule and the start are accepted (this makes one iterator to find out).
    bool valid() const noexcept {
        if (!ok_) return false;
        skedrecur_iterator it = skedrecur_iterator_new(rule_, dtstart_);
        skedrecur_iterator_free(it);
        return it != nullptr;
    }
    iterator begin() const noexcept {
        return ok_ ? iterator(skedrecur_iterator_new(rule_, dtstart_)) : iterator();
    }
    sentinel end() const noexcept { return {}; }

    // The first n instances (fewer when the rule ends sooner).
    std::vector<Time> first(std::size_t n) const {
        std::vector<Time> out;
        for (auto it = begin(); out.size() < n && it != end(); ++it) out.push_back(*it);
        return out;
    }
    // Every instance not after `last` (compared as by time_before).
    std::vector<Time> up_to(const Time &last) const {
        std::vector<Time> out;
        for (auto it = begin(); it != end() && !time_before(last, *it); ++it) out.push_back(*it);
        return out;
    }

private:
    skedrecurrencetype rule_{};
    Time dtstart_{};
    bool ok_ = false;
};

inline Recurrence recur(const skedrecurrencetype &rule, const Time &dtstart) noexcept {
    return Recurrence(rule, dtstart);
}
inline Recurrence recur(const char *rule_text, const Time &dtstart) noexcept {
    return Recurrence(rule_text, dtstart);
}

// ---- Time zones and instances ------------------------------------------------------------

// An owned zone: built-in by IANA or Windows name, or from a VTIMEZONE component. An empty
// zone (the name or component was refused; skederrno says why) converts nothing.
class TimeZone {
public:
    TimeZone() noexcept = default;
    explicit TimeZone(skedtimezone z) noexcept : z_(z) {}
    static TimeZone builtin(const char *tzid) noexcept { return TimeZone(skedtimezone_new_builtin(tzid)); }
    static TimeZone from_component(ComponentRef vtimezone) noexcept {
        return TimeZone(vtimezone ? skedtimezone_new_from_component(vtimezone.get()) : nullptr);
    }
    TimeZone(TimeZone &&o) noexcept : z_(std::exchange(o.z_, nullptr)) {}
    TimeZone &operator=(TimeZone &&o) noexcept {
        if (this != &o) {
            skedtimezone_free(z_);
            z_ = std::exchange(o.z_, nullptr);
        }
        return *this;
    }
    TimeZone(const TimeZone &) = delete;
    TimeZone &operator=(const TimeZone &) = delete;
    ~TimeZone() { skedtimezone_free(z_); }

    skedtimezone get() const noexcept { return z_; }
    explicit operator bool() const noexcept { return z_ != nullptr; }
    // As skedtimezone_to_utc / skedtimezone_from_utc; an empty zone gives the time unchanged.
    Time to_utc(const Time &local) const noexcept { return z_ ? skedtimezone_to_utc(z_, local) : local; }
    Time from_utc(const Time &utc) const noexcept { return z_ ? skedtimezone_from_utc(z_, utc) : utc; }

private:
    skedtimezone z_ = nullptr;
};

// One instance: start and end in UTC (or floating, see skedcomponent_instances_new) and the
// component that holds its data.
struct Instance {
    Time start{};
    Time end{};
    ComponentRef source;
};

// The instances of a component (or of every event, to-do and journal entry below a
// calendar) that overlap [from, until), in start order, as a range:
//     for (const sked::Instance &i : sked::instances(calendar, from, until)) ...
// Each begin() starts a new expansion. `floating` (may be empty) is the zone of floating
// times and DATEs; it must outlive the iteration. A range the library refuses (a bound that
// is no valid date-time) is empty.
class Instances {
public:
    struct sentinel {};
    class iterator {
    public:
        using value_type = Instance;
        using difference_type = std::ptrdiff_t;
        using reference = const Instance &;
        using pointer = const Instance *;
        using iterator_category = std::input_iterator_tag;

        iterator() noexcept = default;
        explicit iterator(skedinstances it) noexcept : it_(it) { ++*this; }
        iterator(iterator &&o) noexcept : it_(std::exchange(o.it_, nullptr)), cur_(o.cur_) {}
        iterator &operator=(iterator &&o) noexcept {
            if (this != &o) {
                skedinstances_free(it_);
                it_ = std::exchange(o.it_, nullptr);
                cur_ = o.cur_;
            }
            return *this;
        }
        iterator(const iterator &) = delete;
        iterator &operator=(const iterator &) = delete;
        ~iterator() { skedinstances_free(it_); }

        const Instance &operator*() const noexcept { return cur_; }
        const Instance *operator->() const noexcept { return &cur_; }
        iterator &operator++() noexcept {
            skedcomponent src = nullptr;
            if (it_ && !skedinstances_next(it_, &cur_.start, &cur_.end, &src)) {
                skedinstances_free(it_);
                it_ = nullptr;
            }
            cur_.source = ComponentRef(src);
            return *this;
        }
        bool operator==(sentinel) const noexcept { return it_ == nullptr; }
        bool operator!=(sentinel) const noexcept { return it_ != nullptr; }

    private:
        skedinstances it_ = nullptr;
        Instance cur_;
    };

    Instances(ComponentRef component, const Time &from, const Time &until, skedtimezone floating = nullptr) noexcept
        : c_(component), from_(from), until_(until), floating_(floating) {}
    iterator begin() const noexcept {
        return c_ ? iterator(skedcomponent_instances_new_with_default(c_.get(), from_, until_, floating_)) : iterator();
    }
    sentinel end() const noexcept { return {}; }

private:
    ComponentRef c_;
    Time from_{}, until_{};
    skedtimezone floating_ = nullptr;
};

inline Instances instances(ComponentRef component, const Time &from, const Time &until,
                           const TimeZone &floating = TimeZone()) noexcept {
    return Instances(component, from, until, floating.get());
}

}  // namespace sked

#endif
