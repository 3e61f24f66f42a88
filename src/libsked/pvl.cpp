// Doubly linked list of untyped pointers with a count and a search cursor. The list never
// frees its data. Element allocation goes through sked::xmalloc so tests can make it fail.
#include "pvl.h"

#include <cerrno>

#include "skedinternal.h"

namespace {
thread_local int list_serial = 0;
thread_local int elem_serial = 0;
}  // namespace

int *pvl_list_count_location(void) { return &list_serial; }
int *pvl_elem_count_location(void) { return &elem_serial; }

namespace {

using sked::to_impl;

pvl_elem_t *new_element(void *d, pvl_elem_t *next, pvl_elem_t *prior) {
    auto *e = static_cast<pvl_elem_t *>(sked::xmalloc(sizeof(pvl_elem_t)));
    if (e == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    e->MAGIC = elem_serial++;
    e->d = d;
    e->next = next;
    e->prior = prior;
    return e;
}

// Links a new element holding `d` between `prior` and `next` (either null at an end).
bool link_between(pvl_list_t *l, pvl_elem_t *prior, pvl_elem_t *next, void *d) {
    pvl_elem_t *e = new_element(d, next, prior);
    if (e == nullptr) return false;
    if (prior != nullptr) prior->next = e; else l->head = e;
    if (next != nullptr) next->prior = e; else l->tail = e;
    ++l->count;
    return true;
}

bool unshift(pvl_list_t *l, void *d) { return link_between(l, nullptr, l->head, d); }
bool push(pvl_list_t *l, void *d) { return link_between(l, l->tail, nullptr, d); }

bool insert_after(pvl_list_t *l, pvl_elem_t *p, void *d) {
    if (p == nullptr) return unshift(l, d);
    return link_between(l, p, p->next, d);
}

bool insert_before(pvl_list_t *l, pvl_elem_t *p, void *d) {
    if (p == nullptr) return unshift(l, d);
    return link_between(l, p->prior, p, d);
}

// Equal data go after every datum they equal, so data keep their order of arrival. The
// ends are tested first (new datum as first argument) so sorted input costs O(1) each;
// the walk passes the list's datum first.
bool insert_ordered(pvl_list_t *l, pvl_comparef f, void *d) {
    if (l->head == nullptr || f(d, l->head->d) < 0) return unshift(l, d);
    if (f(d, l->tail->d) > 0) return push(l, d);
    for (pvl_elem_t *e = l->head; e != nullptr; e = e->next) {
        if (f(e->d, d) > 0) return insert_before(l, e, d);
    }
    return push(l, d);
}

pvl_elem_t *find_from(pvl_list_t *l, pvl_elem_t *start, pvl_findf f, void *v) {
    for (pvl_elem_t *e = start; e != nullptr; e = e->next) {
        if (f(e->d, v) == 1) {
            l->p = e;
            return e;
        }
    }
    return nullptr;
}

}  // namespace

pvl_list pvl_newlist(void) {
    auto *l = static_cast<pvl_list_t *>(sked::xmalloc(sizeof(pvl_list_t)));
    if (l == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    l->MAGIC = list_serial++;
    l->head = nullptr;
    l->tail = nullptr;
    l->count = 0;
    l->p = nullptr;
    return l;
}

void pvl_free(pvl_list l) {
    pvl_clear(l);
    sked::xfree(l);
}

pvl_elem pvl_new_element(void *d, pvl_elem next, pvl_elem prior) {
    return new_element(d, to_impl<pvl_elem_t>(next), to_impl<pvl_elem_t>(prior));
}

// The insertions insert nothing when no element can be allocated (count unchanged, errno
// ENOMEM). The object model links its records itself and does not use these lists.
void pvl_unshift(pvl_list l, void *d) { unshift(to_impl<pvl_list_t>(l), d); }
void pvl_push(pvl_list l, void *d) { push(to_impl<pvl_list_t>(l), d); }
void pvl_insert_ordered(pvl_list l, pvl_comparef f, void *d) { insert_ordered(to_impl<pvl_list_t>(l), f, d); }
void pvl_insert_after(pvl_list l, pvl_elem p, void *d) { insert_after(to_impl<pvl_list_t>(l), to_impl<pvl_elem_t>(p), d); }
void pvl_insert_before(pvl_list l, pvl_elem p, void *d) { insert_before(to_impl<pvl_list_t>(l), to_impl<pvl_elem_t>(p), d); }

void *pvl_shift(pvl_list l) {
    pvl_elem_t *head = to_impl<pvl_list_t>(l)->head;
    return head == nullptr ? nullptr : pvl_remove(l, head);
}

void *pvl_pop(pvl_list l) {
    pvl_elem_t *tail = to_impl<pvl_list_t>(l)->tail;
    return tail == nullptr ? nullptr : pvl_remove(l, tail);
}

void *pvl_remove(pvl_list l, pvl_elem e) {
    pvl_list_t *list = to_impl<pvl_list_t>(l);
    pvl_elem_t *elem = to_impl<pvl_elem_t>(e);
    if (elem->prior != nullptr) elem->prior->next = elem->next; else list->head = elem->next;
    if (elem->next != nullptr) elem->next->prior = elem->prior; else list->tail = elem->prior;
    // The cursor never dangles: removing its element moves it back to the element before
    // (null at the head), so pvl_find_next resumes with the element that followed.
    if (list->p == elem) list->p = elem->prior;
    --list->count;
    void *d = elem->d;
    sked::xfree(elem);
    return d;
}

void pvl_clear(pvl_list l) {
    pvl_elem_t *e = to_impl<pvl_list_t>(l)->head;
    while (e != nullptr) {
        pvl_elem_t *next = e->next;
        pvl_remove(l, e);
        e = next;
    }
}

pvl_elem pvl_find(pvl_list l, pvl_findf f, void *v) { return find_from(to_impl<pvl_list_t>(l), to_impl<pvl_list_t>(l)->head, f, v); }

// Resumes after the cursor, the element the last successful search found (from the head
// when there is none), so repeated calls walk every match once. A failed search leaves the
// cursor where it was.
pvl_elem pvl_find_next(pvl_list l, pvl_findf f, void *v) {
    pvl_list_t *list = to_impl<pvl_list_t>(l);
    return find_from(list, list->p != nullptr ? list->p->next : list->head, f, v);
}

int pvl_count(pvl_list l) { return to_impl<pvl_list_t>(l)->count; }

pvl_elem pvl_next(pvl_elem e) { return e == nullptr ? nullptr : to_impl<pvl_elem_t>(e)->next; }

// A null element is the caller's error; it yields null rather than a crash.
pvl_elem pvl_prior(pvl_elem e) { return e == nullptr ? nullptr : to_impl<pvl_elem_t>(e)->prior; }

pvl_elem pvl_head(pvl_list l) { return to_impl<pvl_list_t>(l)->head; }
pvl_elem pvl_tail(pvl_list l) { return to_impl<pvl_list_t>(l)->tail; }

void *pvl_data(pvl_elem e) { return e == nullptr ? nullptr : to_impl<pvl_elem_t>(e)->d; }

void pvl_apply(pvl_list l, pvl_applyf f, void *v) {
    for (pvl_elem_t *e = to_impl<pvl_list_t>(l)->head; e != nullptr; e = e->next) f(e->d, v);
}
