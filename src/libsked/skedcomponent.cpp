// Component tree: construction, membership of properties and children, filtered iteration
// with one cursor per list, deep copy, release of whole subtrees, error counting and
// stripping, and rendering as iCalendar text.
//
// Trees read from text can nest arbitrarily deep, so nothing here recurses along the tree:
// the walks over a subtree (free, copy, render, error counting and stripping) are loops that
// go down through the child lists and back up through the parent links. A walk keeps its
// place in each component on the path in that component's child cursor, which the interface
// leaves null after such a walk anyway.
#include "skedcomponent.h"

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdarg>
#include <cctype>
#include <cstring>
#include <type_traits>

#include "skedcomponent_internal.h"
#include "skedblocks_internal.h"
#include "skedenums_internal.h"
#include "skedinternal.h"
#include "skedlist_internal.h"
#include "skedmemory.h"
#include "skedmemory_internal.h"
#include "skedproperty.h"
#include "skedproperty_internal.h"
#include "skedsink_internal.h"

namespace {

constexpr char kTag[] = "comp";

void set_new_failed() {
    skederror_set_errno(SKED_NEWFAILED_ERROR);
    errno = ENOMEM;
}

// The record with its two empty lists, or null (errno and skederrno untouched).
skedcomponent_impl *make_record(skedcomponent_kind kind) {
    unsigned char cut = 0;
    auto *c = static_cast<skedcomponent_impl *>(sked::blocks::record_block(sizeof(skedcomponent_impl), &cut));
    if (c == nullptr) return nullptr;
    std::memcpy(c->id, kTag, sizeof kTag);
    c->cut = cut;
    c->kind = kind;
    c->x_name = nullptr;
    c->properties = skedcomponent_property_list{nullptr, nullptr, nullptr, nullptr};
    c->property_iterator_advanced = false;
    c->components = nullptr;
    c->component_iterator = nullptr;
    c->component_iterator_advanced = false;
    c->parent = nullptr;
    c->next = nullptr;
    c->prior = nullptr;
    return c;
}

// Releases the record of a component whose lists hold nothing more.
void destroy_record(skedcomponent_impl *c) {
    sked::xfree(c->x_name);
    c->kind = SKED_NO_COMPONENT;
    c->x_name = nullptr;
    c->properties = skedcomponent_property_list{nullptr, nullptr, nullptr, nullptr};
    c->components = nullptr;
    c->component_iterator = nullptr;
    c->component_iterator_advanced = false;
    c->id[0] = 'X';
    sked::blocks::record_release(c, c->cut);
}

// ---- Property list (skedcomponent_internal.h) ----

skedproperty first_property(const skedcomponent_impl *c) { return c->properties.head; }
skedproperty property_cursor(const skedcomponent_impl *c) { return c->properties.iterator; }

// The cursor on the head, or nowhere (`to_head` false).
void set_property_cursor(skedcomponent_impl *c, bool to_head) {
    c->properties.iterator = to_head ? c->properties.head : nullptr;
    c->properties.iterator_before = nullptr;
    c->property_iterator_advanced = false;
}

// The cursor one property on.
void step_property_cursor(skedcomponent_impl *c) {
    c->properties.iterator_before = c->properties.iterator;
    c->properties.iterator = c->properties.iterator->next;
}

void push_property(skedcomponent_impl *c, skedproperty p) {
    p->next = nullptr;
    if (c->properties.tail != nullptr)
        c->properties.tail->next = p;
    else
        c->properties.head = p;
    c->properties.tail = p;
    p->flags |= sked::property_listed;
}

// Unlinks `e`, which follows `before` (null: `e` is the head), keeping the cursor valid: a
// cursor on `e` moves to its follower, which get_next_property then returns rather than
// stepping past it (a walk that removes the property it stands on goes on with the follower).
void unlink_property(skedcomponent_impl *c, skedproperty e, skedproperty before) {
    skedcomponent_property_list &l = c->properties;
    if (before != nullptr)
        before->next = e->next;
    else
        l.head = e->next;
    if (l.tail == e) l.tail = before;
    if (l.iterator == e) {
        l.iterator = e->next;  // the property before it stays the one before
        c->property_iterator_advanced = true;
    } else if (l.iterator_before == e) {
        l.iterator_before = before;
    }
    e->next = nullptr;
    e->flags &= static_cast<unsigned char>(~sked::property_listed);
}

// Unlinks `e` when it is in the list (a caller may have set the parent link of a property
// that is not); true when it was. Removing at the cursor, the usual way of removing while
// walking, costs no search.
bool unlink_property(skedcomponent_impl *c, skedproperty e) {
    if (c->properties.iterator == e) {
        unlink_property(c, e, c->properties.iterator_before);
        return true;
    }
    skedproperty before = nullptr;
    for (skedproperty p = c->properties.head; p != nullptr; before = p, p = p->next) {
        if (p == e) {
            unlink_property(c, e, before);
            return true;
        }
    }
    return false;
}

// Frees the properties of `c`, the last added first, after clearing each parent link.
void free_properties(skedcomponent_impl *c) {
    set_property_cursor(c, false);
    // The list goes with its properties: they are released in order, without unlinking
    // each one first.
    skedproperty prop = first_property(c);
    c->properties.head = c->properties.tail = nullptr;
    sked::properties_teardown(prop);
}

void unlink_component_elem(skedcomponent_impl *c, skedcomponent e) {
    if (c->component_iterator == e) {
        c->component_iterator = e->next;
        c->component_iterator_advanced = true;
    }
    sked::list::unlink(c->components, e);
}

// Pre-order walk of the subtree of `root`: visit(c) is called for each component, a parent
// before its children, children in list order. A false result from visit stops the walk.
// Returns false when stopped. Child cursors of the components on the path are left null in
// both cases, so the walk leaves the same cursors as a finished one would on those nodes.
template <typename Visit>
bool walk_preorder(skedcomponent_impl *root, Visit &&visit) {
    skedcomponent_impl *cur = root;
    if (!visit(cur)) {
        cur->component_iterator = nullptr;
        return false;
    }
    cur->component_iterator = cur->components;
    cur->component_iterator_advanced = false;
    for (;;) {
        skedcomponent it = cur->component_iterator;
        if (it != nullptr) {
            cur->component_iterator = it->next;
            cur = it;
            if (!visit(cur)) {
                // Leave every cursor on the path null, as a finished walk does.
                for (;;) {
                    cur->component_iterator = nullptr;
                    if (cur == root) break;
                    cur = cur->parent;
                }
                return false;
            }
            cur->component_iterator = cur->components;
            cur->component_iterator_advanced = false;
            continue;
        }
        if (cur == root) return true;
        cur = cur->parent;
    }
}

// The name written on BEGIN and END lines, or null when the kind has none.
const char *component_name(const skedcomponent_impl *c) {
    if (c->kind == SKED_X_COMPONENT && c->x_name != nullptr) return c->x_name;
    return skedenum_component_kind_to_string(c->kind);
}

// The map's names with their lengths, for the renderer.
constexpr auto kNames = sked::name_table<SKED_XSKDINVALID_COMPONENT + 1>(
    sked::detail::component_map, [](const skedcomponent_kind_map &r) { return r.kind == SKED_NO_COMPONENT; });

// component_name with its length; a null name for a kind without one.
sked::name_ref component_name_ref(const skedcomponent_impl *c) {
    if (c->kind == SKED_X_COMPONENT && c->x_name != nullptr) return {c->x_name, std::strlen(c->x_name)};
    const int k = static_cast<int>(c->kind);
    if (k < 0 || k > SKED_XSKDINVALID_COMPONENT) return {};
    return kNames[static_cast<std::size_t>(k)];
}

// Checks shared by the public add operation and its checked variant. The cycle walk only
// runs when `child` has children of its own: a childless component cannot be an ancestor
// of anything, which keeps building a deep tree from the top down linear.
// `func` is the public operation named in a usage error.
void check_add_component(const char *func, skedcomponent parent, skedcomponent child) {
    // A child in a list without a parent link (a caller cleared it) counts as added too.
    if (child->parent != nullptr || sked::list::linked(child)) {
        sked::usage_fail(func, SKED_FILE, __LINE__,
            "The child component has already been added to a parent component. Remove the "
            "component with skedcomponent_remove_componenet before calling "
            "skedcomponent_add_component", true);
    }
    bool cycle = parent == child;
    if (!cycle && child->components != nullptr) {
        for (skedcomponent a = parent->parent; a != nullptr; a = a->parent) {
            if (a == child) {
                cycle = true;
                break;
            }
        }
    }
    if (cycle) {
        sked::usage_fail(func, SKED_FILE, __LINE__,
            "The child component is the parent component or one of its ancestors. A component "
            "cannot be added below itself", true);
    }
}

void check_add_property(const char *func, skedproperty property) {
    // A property in a list without a parent link (a caller cleared it) counts as added too:
    // linking it again would corrupt both lists.
    if (property->parent != nullptr || (property->flags & sked::property_listed)) {
        sked::usage_fail(func, SKED_FILE, __LINE__,
            "The property has already been added to a component. Remove the property with "
            "skedcomponent_remove_property before calling skedcomponent_add_property", true);
    }
}

bool link_property(skedcomponent_impl *c, skedproperty property) {
    push_property(c, property);
    property->parent = c;
    return true;
}

void link_component(skedcomponent_impl *parent, skedcomponent_impl *child) {
    sked::list::push(parent->components, child);
    child->parent = parent;
}

// A copy of `src` without its children: kind, extension name and copies of its properties.
// Null when anything cannot be copied (nothing of the copy is left). The source's property
// cursor ends null.
skedcomponent_impl *copy_node(skedcomponent_impl *src) {
    set_property_cursor(src, false);
    skedcomponent_impl *copy = make_record(src->kind);
    if (copy == nullptr) return nullptr;
    if (src->x_name != nullptr) {
        copy->x_name = sked::xstrdup(src->x_name);
        if (copy->x_name == nullptr) {
            destroy_record(copy);
            return nullptr;
        }
    }
    for (skedproperty e = first_property(src); e != nullptr; e = e->next) {
        skedproperty prop = skedproperty_new_clone(e);
        if (prop == nullptr || !link_property(copy, prop)) {
            if (prop != nullptr) skedproperty_free(prop);
            free_properties(copy);
            destroy_record(copy);
            return nullptr;
        }
    }
    return copy;
}

// Releases the subtree of `root`, whose parent link the caller has dealt with. Goes down to
// the first child until it meets a childless component, frees that one and climbs back to
// its parent; so each component's properties go before its children, and the children go
// first added first.
void free_tree(skedcomponent_impl *root) {
    skedcomponent_impl *cur = root;
    for (;;) {
        free_properties(cur);
        if (skedcomponent head = cur->components) {
            cur = head;
            continue;
        }
        if (cur == root) {
            destroy_record(cur);
            return;
        }
        skedcomponent_impl *up = cur->parent;
        unlink_component_elem(up, up->components);
        cur->parent = nullptr;
        destroy_record(cur);
        cur = up;
    }
}

// Adding a property after its argument checks; false when the component's property list
// cannot be made (the property is then left detached).
bool add_property(skedcomponent component, skedproperty property) {
    check_add_property("skedcomponent_add_property", property);
    if (!link_property(component, property)) {
        skederror_set_errno(SKED_ALLOCATION_ERROR);
        errno = ENOMEM;
        return false;
    }
    return true;
}

void add_component(skedcomponent parent, skedcomponent child) {
    check_add_component("skedcomponent_add_component", parent, child);
    link_component(parent, child);
}

}  // namespace

namespace sked {

bool component_add_property_checked(skedcomponent component, skedproperty property) {
    SKED_CHECK_ARG(component!=0);
    SKED_CHECK_ARG(property!=0);
    return add_property(component, property);
}

void component_add_component(skedcomponent parent, skedcomponent child) {
    SKED_CHECK_ARG(parent!=0);
    SKED_CHECK_ARG(child!=0);
    add_component(parent, child);
}

namespace {
// An extension name: "X-" and one or more letters, digits and hyphens. Anything else (a BEGIN
// line with parameters, say) is no name at all, so it cannot end up on a BEGIN/END line.
bool is_x_name(const char *str) {
    if (str[0] != 'X' || str[1] != '-' || str[2] == '\0') return false;
    for (const char *p = str + 2; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c) && c != '-') return false;
    }
    return true;
}

}  // namespace

Status component_from_name(const char *str, skedcomponent *out) {
    *out = nullptr;
    const skedcomponent_kind kind = skedenum_string_to_component_kind(str);
    if (kind == SKED_NO_COMPONENT && !is_x_name(str)) return Status::refused;
    skedcomponent_impl *c = make_record(kind != SKED_NO_COMPONENT ? kind : SKED_X_COMPONENT);
    if (c == nullptr) return Status::out_of_memory;
    if (kind == SKED_NO_COMPONENT) {
        // An extension component: it keeps its own name for rendering.
        c->x_name = xstrdup(str);
        if (c->x_name == nullptr) {
            destroy_record(c);
            return Status::out_of_memory;
        }
    }
    *out = c;
    return Status::ok;
}

}  // namespace sked

skedcomponent skedcomponent_new(skedcomponent_kind kind) {
    skedcomponent_impl *c = make_record(kind);
    if (c == nullptr) set_new_failed();
    return c;
}

skedcomponent skedcomponent_vanew(skedcomponent_kind kind, ...) {
    skedcomponent_impl *c = make_record(kind);
    if (c == nullptr) {
        set_new_failed();
        return nullptr;
    }
    std::va_list ap;
    // The list starts after an enumeration argument, as the C interface fixes. Clang warns
    // because an argument of a type that default promotion changes would make va_start
    // undefined; this enumeration promotes to int and has the size of int, so the named
    // argument is passed exactly as an int would be and the list starts where it should.
    static_assert(sizeof(skedcomponent_kind) == sizeof(int));
    static_assert(std::is_same_v<decltype(+kind), int>);
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
    va_start(ap, kind);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    bool ok = true;
    for (void *arg = va_arg(ap, void *); arg != nullptr; arg = va_arg(ap, void *)) {
        SKED_CHECK_ARG(skedcomponent_isa_component(arg)||skedproperty_isa_property(arg));
        if (skedcomponent_isa_component(arg)) {
            auto *child = static_cast<skedcomponent>(arg);
            check_add_component("skedcomponent_add_component", c, child);
            link_component(c, child);
        } else {
            auto prop = static_cast<skedproperty>(arg);
            check_add_property("skedcomponent_add_property", prop);
            ok = link_property(c, prop);
        }
        if (!ok) break;
    }
    va_end(ap);
    if (!ok) {
        // Hand every argument back detached, as if the call had never been made.
        while (skedproperty prop = first_property(c)) {
            unlink_property(c, prop, nullptr);
            skedproperty_set_parent(prop, nullptr);
        }
        while (skedcomponent child = sked::list::tail_of(c->components)) {
            sked::list::unlink(c->components, child);
            child->parent = nullptr;
        }
        destroy_record(c);
        set_new_failed();
        return nullptr;
    }
    return c;
}

skedcomponent skedcomponent_new_from_string(const char *str) {
    SKED_CHECK_ARG(str!=0);
    skedcomponent c = nullptr;
    if (sked::component_from_name(str, &c) == sked::Status::out_of_memory) set_new_failed();
    return c;
}

skedcomponent skedcomponent_new_clone(skedcomponent component) {
    SKED_CHECK_ARG(component!=0);
    skedcomponent_impl *root = component;
    skedcomponent_impl *copy_root = nullptr;
    skedcomponent_impl *copy_cur = nullptr;  // the copy of the component last visited
    // The pre-order walk visits a child right after its parent or after the last
    // component of its previous sibling's subtree; the copy of its parent is found from
    // copy_cur by climbing as many levels as the source climbed.
    skedcomponent_impl *src_cur = nullptr;
    bool ok = walk_preorder(root, [&](skedcomponent_impl *src) {
        skedcomponent_impl *copy = copy_node(src);
        if (copy == nullptr) return false;
        if (copy_root == nullptr) {
            copy_root = copy;
        } else {
            // Climb from the last visited pair until the source's parent is reached.
            while (src_cur != src->parent) {
                src_cur = src_cur->parent;
                copy_cur = copy_cur->parent;
            }
            link_component(copy_cur, copy);
        }
        src_cur = src;
        copy_cur = copy;
        return true;
    });
    if (!ok) {
        if (copy_root != nullptr) free_tree(copy_root);
        set_new_failed();
        return nullptr;
    }
    return copy_root;
}

void skedcomponent_free(skedcomponent component) {
    SKED_CHECK_ARG(component!=0);
    if (component->parent != nullptr) return;
    sked::blocks::Batch releases;
    free_tree(component);
}

namespace {

// The text of the subtree of `component` in either layout; `func` is the public operation
// that the argument checks name.
char *render_component(skedcomponent component, bool rfc5545, const char *func) {
    {
        // The root's kind is checked before anything is allocated; the walk below checks
        // every component it writes, the root again included.
        skedcomponent_kind kind = component->kind;
        SKED_CHECK_ARG(kind!=SKED_NO_COMPONENT, func);
        const char *kind_string = component_name(component);
        SKED_CHECK_ARG(kind_string!=0, func);
    }
    // One growable buffer holds the text of the whole subtree and becomes the scratch
    // string at the end, so rendering is linear in the text produced.
    sked::text_sink text;
    sked::line_writer out(text, rfc5545, sked::fold_limit);
    sked::piece_memo memo;
    out.set_memo(&memo);
    auto transparent = [rfc5545](const skedcomponent_impl *c) {
        return rfc5545 && c->kind == SKED_XROOT_COMPONENT && first_property(c) == nullptr;
    };
    auto put_line = [&](const char *word, std::size_t word_size, sked::name_ref name) {
        sked::line_writer::cursor w = out.open();
        if (out.fits(w, word_size + name.size)) {
            // The word, the name and the line end in one piece, as the pieces would leave them.
            if (out.reserve(w, word_size + name.size + 2))
                out.end_line_at(w, sked::copy_bytes(sked::copy_bytes(w.w, word, word_size), name.text, name.size));
        } else {
            out.text(w, word, word_size);
            out.text(w, name.text, name.size);
            out.end_line(w);
        }
        out.close(w);
        return !out.failed();
    };
    auto put_begin = [&](sked::name_ref name) { return put_line("BEGIN:", 6, name); };
    auto put_end = [&](const skedcomponent_impl *c) { return put_line("END:", 4, component_name_ref(c)); };
    skedcomponent_impl *root = component;
    skedcomponent_impl *cur = nullptr;  // the component whose END line is still owed
    bool ok = walk_preorder(root, [&](skedcomponent_impl *c) {
        // Close the components left since the last visit: every one from cur up to the
        // parent of c (exclusive).
        while (cur != nullptr && cur != c->parent) {
            if (!transparent(cur) && !put_end(cur)) return false;
            cur = cur->parent;
        }
        // The checks name the public operation, not this walk's callback.
        skedcomponent_kind kind = c->kind;
        SKED_CHECK_ARG(kind!=SKED_NO_COMPONENT, func);
        const sked::name_ref name = component_name_ref(c);
        const char *kind_string = name.text;
        SKED_CHECK_ARG(kind_string!=0, func);
        // A root that only gathers several top-level components (the parse of a file with
        // more than one calendar) is written as those components, as the file held them.
        if (!transparent(c) && !put_begin(name)) return false;
        set_property_cursor(c, false);
        // Each property writes straight into the buffer, as skedproperty_as_sked_string_with
        // would have written its text.
        if (!sked::properties_write(first_property(c), out, rfc5545)) return false;
        cur = c;
        return true;
    });
    // Close what is still open, up to and including the root.
    while (ok && cur != nullptr) {
        ok = transparent(cur) || put_end(cur);
        cur = cur == root ? nullptr : cur->parent;
    }
    char *result = ok ? text.to_scratch() : nullptr;
    if (result == nullptr) skederror_set_errno(SKED_ALLOCATION_ERROR);
    return result;
}

}  // namespace

char *skedcomponent_as_sked_string(skedcomponent component) {
    SKED_CHECK_ARG(component!=0);
    return render_component(component, false, "skedcomponent_as_sked_string");
}

char *skedcomponent_as_sked_string_with(skedcomponent component, unsigned flags) {
    SKED_CHECK_ARG(component!=0);
    SKED_CHECK_ARG((flags & ~static_cast<unsigned>(SKED_RENDER_RFC5545))==0);
    return render_component(component, (flags & SKED_RENDER_RFC5545) != 0, "skedcomponent_as_sked_string_with");
}

int skedcomponent_is_valid(skedcomponent component) {
    if (component == nullptr) return 0;
    return sked::has_tag(component, offsetof(skedcomponent_impl, id), kTag) && component->kind != SKED_NO_COMPONENT;
}

skedcomponent_kind skedcomponent_isa(skedcomponent component) {
    SKED_CHECK_ARG(component!=0);
    return component->kind;
}

int skedcomponent_isa_component(void *p) {
    SKED_CHECK_ARG(p!=0);
    return sked::has_tag(p, offsetof(skedcomponent_impl, id), kTag) ? 1 : 0;
}

int skedcomponent_property_sorter(void *a, void *b) {
    // Kinds without a name (the two filter kinds) sort as the empty name.
    const char *name_a = skedenum_property_kind_to_string(skedproperty_isa(static_cast<skedproperty>(a)));
    const char *name_b = skedenum_property_kind_to_string(skedproperty_isa(static_cast<skedproperty>(b)));
    return std::strcmp(name_a ? name_a : "", name_b ? name_b : "");
}

void skedcomponent_add_property(skedcomponent component, skedproperty property) {
    SKED_CHECK_ARG(component!=0);
    SKED_CHECK_ARG(property!=0);
    // On allocation failure the property stays detached and skederrno tells why.
    (void)add_property(component, property);
}

void skedcomponent_remove_property(skedcomponent component, skedproperty property) {
    SKED_CHECK_ARG(component!=0);
    SKED_CHECK_ARG(property!=0);
    if (skedproperty_get_parent(property) == nullptr)
        SKED_USAGE_ERROR_STOP("The property is not a member of a component");
    skedcomponent_impl *c = component;
    // A property is in the list of its parent only, so one held elsewhere is not here.
    if (skedproperty_get_parent(property) != component) return;
    if (unlink_property(c, property)) skedproperty_set_parent(property, nullptr);
}

int skedcomponent_count_properties(skedcomponent component, skedproperty_kind kind) {
    SKED_CHECK_ARG(component!=0);
    int count = 0;
    for (skedproperty p = skedcomponent_get_first_property(component, kind); p != nullptr;
         p = skedcomponent_get_next_property(component, kind))
        ++count;
    return count;
}

skedproperty skedcomponent_get_current_property(skedcomponent component) {
    SKED_CHECK_ARG(component!=0);
    return property_cursor(component);
}

namespace {

skedproperty seek_property(skedcomponent_impl *c, skedproperty_kind kind) {
    for (; c->properties.iterator != nullptr; step_property_cursor(c)) {
        skedproperty p = c->properties.iterator;
        if (kind == SKED_ANY_PROPERTY || skedproperty_isa(p) == kind) return p;
    }
    return nullptr;
}

skedcomponent seek_component(skedcomponent_impl *c, skedcomponent_kind kind) {
    for (; c->component_iterator != nullptr; c->component_iterator = c->component_iterator->next) {
        skedcomponent child = c->component_iterator;
        if (kind == SKED_ANY_COMPONENT || child->kind == kind) return child;
    }
    return nullptr;
}

}  // namespace

skedproperty skedcomponent_get_first_property(skedcomponent component, skedproperty_kind kind) {
    SKED_CHECK_ARG(component!=0);
    set_property_cursor(component, true);
    return seek_property(component, kind);
}

skedproperty skedcomponent_get_next_property(skedcomponent component, skedproperty_kind kind) {
    SKED_CHECK_ARG(component!=0);
    skedproperty at = property_cursor(component);
    if (at == nullptr) return nullptr;
    if (component->property_iterator_advanced) {
        component->property_iterator_advanced = false;  // already on the follower
        return seek_property(component, kind);
    }
    step_property_cursor(component);
    return seek_property(component, kind);
}

skedproperty skedcomponent_get_property(skedcomponent component, skedproperty_kind kind) {
    skederror_stop_here();
    if (component == nullptr) return nullptr;  // the end of a chain of lookups that found nothing
    for (skedproperty p = first_property(component); p != nullptr; p = p->next)
        if (kind == SKED_ANY_PROPERTY || skedproperty_isa(p) == kind) return p;
    return nullptr;
}

void skedcomponent_add_component(skedcomponent parent, skedcomponent child) {
    SKED_CHECK_ARG(parent!=0);
    SKED_CHECK_ARG(child!=0);
    add_component(parent, child);
}

void skedcomponent_remove_component(skedcomponent parent, skedcomponent child) {
    SKED_CHECK_ARG(parent!=0);
    SKED_CHECK_ARG(child!=0);
    // A child is in the list of its parent only.
    if (child->parent != parent) return;
    if (parent->component_iterator == child || sked::list::contains(parent->components, child)) {
        unlink_component_elem(parent, child);
        child->parent = nullptr;
    }
}

int skedcomponent_count_components(skedcomponent component, skedcomponent_kind kind) {
    SKED_CHECK_ARG(component!=0);
    int count = 0;
    for (skedcomponent c = skedcomponent_get_first_component(component, kind); c != nullptr;
         c = skedcomponent_get_next_component(component, kind))
        ++count;
    return count;
}

skedcomponent skedcomponent_get_current_component(skedcomponent component) {
    SKED_CHECK_ARG(component!=0);
    return component->component_iterator;
}

skedcomponent skedcomponent_get_first_component(skedcomponent component, skedcomponent_kind kind) {
    SKED_CHECK_ARG(component!=0);
    component->component_iterator = component->components;
    component->component_iterator_advanced = false;
    return seek_component(component, kind);
}

skedcomponent skedcomponent_get_next_component(skedcomponent component, skedcomponent_kind kind) {
    SKED_CHECK_ARG(component!=0);
    if (component->component_iterator == nullptr) return nullptr;
    if (component->component_iterator_advanced) {
        component->component_iterator_advanced = false;  // already on the follower
        return seek_component(component, kind);
    }
    component->component_iterator = component->component_iterator->next;
    return seek_component(component, kind);
}

int skedcomponent_count_errors(skedcomponent component) {
    // A null component holds no errors.
    if (component == nullptr) return 0;
    int count = 0;
    walk_preorder(component, [&](skedcomponent_impl *c) {
        for (skedproperty e = first_property(c); e != nullptr; e = e->next)
            if (skedproperty_isa(e) == SKED_XSKDERROR_PROPERTY) ++count;
        set_property_cursor(c, false);
        return true;
    });
    return count;
}

void skedcomponent_strip_errors(skedcomponent component) {
    if (component == nullptr) return;
    walk_preorder(component, [](skedcomponent_impl *c) {
        set_property_cursor(c, false);
        skedproperty before = nullptr, next = nullptr;
        for (skedproperty prop = first_property(c); prop != nullptr; prop = next) {
            next = prop->next;
            if (skedproperty_isa(prop) != SKED_XSKDERROR_PROPERTY) {
                before = prop;
                continue;
            }
            // Nothing refers to a stripped error any more, so it is released here.
            unlink_property(c, prop, before);
            skedproperty_set_parent(prop, nullptr);
            skedproperty_free(prop);
        }
        set_property_cursor(c, false);
        return true;
    });
}

skedcomponent skedcomponent_get_parent(skedcomponent component) {
    return component == nullptr ? nullptr : component->parent;
}

void skedcomponent_set_parent(skedcomponent component, skedcomponent parent) {
    if (component != nullptr) component->parent = parent;
}

const char *skedcomponent_get_x_name(skedcomponent component) {
    SKED_CHECK_ARG(component!=0);
    return component->x_name;
}
