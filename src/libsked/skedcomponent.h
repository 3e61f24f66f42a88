/* Components: the nodes of the calendar tree (VCALENDAR, VEVENT, VALARM, ...).
 *
 * A component has a kind, an ordered list of properties, an ordered list of child
 * components, one iteration cursor per list and a link to its parent. It owns its
 * properties and children: freeing a root frees the whole tree below it. An object that
 * already has a parent must be removed from it before it can be added elsewhere.
 *
 * Unless a comment says otherwise, every handle argument must be non-null; a null handle
 * fails a fatal argument check. Misuse of the life cycle (adding an attached object,
 * removing a detached property, making a cycle) prints one line on standard error and
 * stops the process. Walks of a component through this interface (counting, cloning,
 * rendering, error counting and stripping) move that component's cursors; the lookup
 * skedcomponent_get_property and the field getters of skedfields.h do not. */
#ifndef SKEDCOMPONENT_H
#define SKEDCOMPONENT_H

#include "skeddefs.h"
#include "skedenums.h"

SKED_BEGIN_DECLS

/* A new empty component of `kind` (any number is accepted). On allocation failure:
 * errno = ENOMEM, skederrno = SKED_NEWFAILED_ERROR, null. */
SKED_API skedcomponent skedcomponent_new(skedcomponent_kind kind);

/* A new component of `kind`, then adds each further argument, up to a null pointer, as a
 * child component or a property (told apart by their tags), in argument order, with the
 * usage rules of skedcomponent_add_component / skedcomponent_add_property. Each argument
 * must be a component or a property handle (fatal check). On allocation failure: as
 * skedcomponent_new, and the arguments are left alone. */
SKED_API skedcomponent skedcomponent_vanew(skedcomponent_kind kind, ...);

/* An empty component of the kind named `str` (exact case), or null when no kind has that
 * name (no error set). A name beginning with "X-" gives an SKED_X_COMPONENT that keeps a
 * copy of the name (see skedcomponent_get_x_name). */
SKED_API skedcomponent skedcomponent_new_from_string(const char *str);

/* A deep copy of the subtree: properties, children and the extension name. The copy has no
 * parent and null cursors; the source's cursors end up null. Null when anything cannot be
 * copied (nothing of the partial copy is left). */
SKED_API skedcomponent skedcomponent_new_clone(skedcomponent component);

/* Releases the component and everything below it. Does nothing (silently) when the
 * component still has a parent. */
SKED_API void skedcomponent_free(skedcomponent component);

/* The iCalendar text of the subtree: "BEGIN:<name>\n", its properties, its children,
 * "END:<name>\n". A scratch buffer: never free it; use or copy it before 26 further scratch
 * requests. The kind must have a name (fatal check otherwise). */
SKED_API char *skedcomponent_as_sked_string(skedcomponent component);

/* The subtree's text in the layout `flags` names (see skedrender_flags in skeddefs.h):
 * SKED_RENDER_CLASSIC gives the text above; SKED_RENDER_RFC5545 the form calendar clients
 * write, every line (BEGIN, END and each property on one logical line) ended by CR LF.
 * Physical lines are at most 75 octets in both. Same ownership and checks as above; null
 * with skederrno SKED_ALLOCATION_ERROR when memory runs out. `flags` with any other bit set
 * fails its argument check. */
SKED_API char *skedcomponent_as_sked_string_with(skedcomponent component, unsigned flags);

/* 1 when the record's tag is "comp" and its kind is not SKED_NO_COMPONENT, else 0 (also 0
 * for null). */
SKED_API int skedcomponent_is_valid(skedcomponent component);

/* The kind. */
SKED_API skedcomponent_kind skedcomponent_isa(skedcomponent component);

/* 1 when the tagged object `p` points to is a component, else 0; any tagged handle may
 * be passed. */
SKED_API int skedcomponent_isa_component(void *p);

/* Orders two properties by their names in the property map, as strcmp does. Has the shape
 * of a pvl_comparef; no checks. */
SKED_API int skedcomponent_property_sorter(void *a, void *b);

/* Appends `property` and sets its parent link. A property that already has a parent, or
 * is still in a component's list after its link was cleared by hand, is a usage error. The
 * first addition to a component makes its property list; when that cannot be allocated the
 * property stays detached and the caller's (errno ENOMEM, skederrno SKED_ALLOCATION_ERROR). */
SKED_API void skedcomponent_add_property(skedcomponent component, skedproperty property);

/* Takes `property` out of the list and clears its parent link; it is not freed. A
 * property without a parent is a usage error; one held by another component is left
 * alone. When the cursor was on it, the cursor moves to the following property, which the
 * next skedcomponent_get_next_property returns (when of its kind): a walk that removes the
 * properties it meets visits every property once. */
SKED_API void skedcomponent_remove_property(skedcomponent component, skedproperty property);

/* The number of properties of `kind` (SKED_ANY_PROPERTY counts all); leaves the cursor
 * null. */
SKED_API int skedcomponent_count_properties(skedcomponent component, skedproperty_kind kind);

/* The property at the cursor, whatever its kind, or null. */
SKED_API skedproperty skedcomponent_get_current_property(skedcomponent component);

/* Moves the cursor to the first property of `kind` (SKED_ANY_PROPERTY: any) and returns it,
 * or null (the cursor is then null). */
SKED_API skedproperty skedcomponent_get_first_property(skedcomponent component, skedproperty_kind kind);

/* Moves the cursor on to the next property of `kind` and returns it, or null. With a null
 * cursor: null, and the cursor stays null. */
SKED_API skedproperty skedcomponent_get_next_property(skedcomponent component, skedproperty_kind kind);

/* The first property of `kind` (SKED_ANY_PROPERTY: the first of any kind), or null when
 * the component has none. Touches no cursor, so it is safe inside any walk of the
 * component's properties. A null component is accepted and has no properties. */
SKED_API skedproperty skedcomponent_get_property(skedcomponent component, skedproperty_kind kind);

/* Appends `child` to the children of `parent` and sets its parent; this allocates nothing.
 * A child that already has a parent (or is still in a list after its link was cleared by
 * hand), or adding a component to itself or below one of its descendants, is a usage
 * error. */
SKED_API void skedcomponent_add_component(skedcomponent parent, skedcomponent child);

/* Takes `child` out of the children of `parent` and clears its parent; it is not freed.
 * A child that is not in the list is left alone. When the child cursor was on it, the
 * cursor moves to the following child, which the next skedcomponent_get_next_component
 * returns (when of its kind), so a walk that removes children visits each one. */
SKED_API void skedcomponent_remove_component(skedcomponent parent, skedcomponent child);

/* The number of children of `kind` (SKED_ANY_COMPONENT counts all); leaves the child
 * cursor null. */
SKED_API int skedcomponent_count_components(skedcomponent component, skedcomponent_kind kind);

/* The child at the cursor, whatever its kind, or null. */
SKED_API skedcomponent skedcomponent_get_current_component(skedcomponent component);

/* Moves the child cursor to the first child of `kind` (SKED_ANY_COMPONENT: any) and returns
 * it, or null. */
SKED_API skedcomponent skedcomponent_get_first_component(skedcomponent component, skedcomponent_kind kind);

/* Moves the child cursor on to the next child of `kind` and returns it, or null. */
SKED_API skedcomponent skedcomponent_get_next_component(skedcomponent component, skedcomponent_kind kind);

/* The number of X-SKD-ERROR properties in the component and every component below it.
 * No argument check. */
SKED_API int skedcomponent_count_errors(skedcomponent component);

/* Removes and frees every X-SKD-ERROR property of the component and every component below
 * it; the other properties keep their order. No argument check. */
SKED_API void skedcomponent_strip_errors(skedcomponent component);

/* The parent component, or null. No argument check. */
SKED_API skedcomponent skedcomponent_get_parent(skedcomponent component);

/* Sets the parent link alone, touching no list. No argument check. */
SKED_API void skedcomponent_set_parent(skedcomponent component, skedcomponent parent);

/* The name of an extension component made from an "X-" name (the component's own copy,
 * valid while the component lives), or null when it has none. */
SKED_API const char *skedcomponent_get_x_name(skedcomponent component);

SKED_END_DECLS

#endif
