/* Doubly linked list of untyped pointers with a count and a search cursor.
 *
 * The list never frees the data it holds; its owner does. No list function checks its
 * arguments: a null list is the caller's error. Operations at either end and pvl_remove
 * are O(1); searches and ordered insertion are linear. */
#ifndef PVL_H
#define PVL_H

#include "skeddefs.h"

SKED_BEGIN_DECLS

/* Handles; callers treat them as opaque. */
typedef void *pvl_list;
typedef void *pvl_elem;

typedef struct pvl_elem_t {
    int MAGIC;                 /* serial number from pvl_elem_count; nothing tests it */
    void *d;                   /* the datum; never freed by the list */
    struct pvl_elem_t *next;   /* null at the tail */
    struct pvl_elem_t *prior;  /* null at the head */
} pvl_elem_t;

typedef struct pvl_list_t {
    int MAGIC;                 /* serial number from pvl_list_count; nothing tests it */
    struct pvl_elem_t *head;   /* null when empty */
    struct pvl_elem_t *tail;   /* null when empty */
    int count;                 /* number of elements */
    struct pvl_elem_t *p;      /* search cursor: the element the last search found */
} pvl_list_t;

/* Serial counters of the lists and elements the calling thread has made so far (both start
 * at 0 in every thread). Each is an lvalue per thread, reached through its function. */
SKED_API int *pvl_list_count_location(void);
SKED_API int *pvl_elem_count_location(void);
#define pvl_list_count (*pvl_list_count_location())
#define pvl_elem_count (*pvl_elem_count_location())

/* Negative when a sorts before b, 0 when equal, positive when after. */
typedef int (*pvl_comparef)(void *a, void *b);
/* Exactly 1 means "found"; any other result does not. */
typedef int (*pvl_findf)(void *a, void *b);
typedef void (*pvl_applyf)(void *a, void *b);

/* A new empty list; null with errno = ENOMEM when memory is exhausted. */
SKED_API pvl_list pvl_newlist(void);
/* Empties the list (the data are not freed) and releases it. */
SKED_API void pvl_free(pvl_list l);
/* A new element holding `d` with the given links, in no list; null with errno = ENOMEM
 * when memory is exhausted. */
SKED_API pvl_elem pvl_new_element(void *d, pvl_elem next, pvl_elem prior);

/* Insertions add exactly one element; when no element can be allocated they insert
 * nothing and the count is unchanged. */
SKED_API void pvl_unshift(pvl_list l, void *d);
SKED_API void pvl_push(pvl_list l, void *d);
/* Inserts `d` after every datum that compares less or equal under `f` (equal data keep
 * their order of arrival). */
SKED_API void pvl_insert_ordered(pvl_list l, pvl_comparef f, void *d);
/* Right after / before element `p`; at the head when `p` is null. */
SKED_API void pvl_insert_after(pvl_list l, pvl_elem p, void *d);
SKED_API void pvl_insert_before(pvl_list l, pvl_elem p, void *d);

/* Remove the head / tail element and return its datum; null when the list is empty. */
SKED_API void *pvl_shift(pvl_list l);
SKED_API void *pvl_pop(pvl_list l);
/* Unlinks `e`, releases the element and returns its datum (not freed). When `e` is the
 * search cursor, the cursor moves to the element before it (null at the head). */
SKED_API void *pvl_remove(pvl_list l, pvl_elem e);
/* Removes every element, head first; the data are not freed. */
SKED_API void pvl_clear(pvl_list l);

/* From the head, the first element whose datum d gives f(d, v) == 1; it becomes the
 * cursor. Null when none, and the cursor is then unchanged. */
SKED_API pvl_elem pvl_find(pvl_list l, pvl_findf f, void *v);
/* As pvl_find, but resumes after the cursor (from the head when there is none). */
SKED_API pvl_elem pvl_find_next(pvl_list l, pvl_findf f, void *v);

SKED_API int pvl_count(pvl_list l);
/* Null for a null element. */
SKED_API pvl_elem pvl_next(pvl_elem e);
SKED_API pvl_elem pvl_prior(pvl_elem e);
SKED_API pvl_elem pvl_head(pvl_list l);
SKED_API pvl_elem pvl_tail(pvl_list l);
/* The datum of `e`; null for a null element. */
SKED_API void *pvl_data(pvl_elem e);
/* Calls f(d, v) for every datum, head to tail. `f` must not remove the element whose
 * datum it is given. */
SKED_API void pvl_apply(pvl_list l, pvl_applyf f, void *v);

SKED_END_DECLS

#endif
