// Intrusive lists of the object model: every list of records is linked through members of
// the records themselves, so linking allocates nothing and a record costs no separate list
// element. Two shapes, both here:
//   sked::list, through `next` and `prior`: a component's properties and children, which
//     are removed from the middle and walked from either end;
//   sked::ring, through `next` alone: a property's parameters, of which a parsed calendar
//     has the most, so each carries one link (removal walks from the first, as the cursor
//     and removal by kind do anyway).
//
// A list is its head pointer. `next` runs from the head to the tail and ends with null; the
// head's `prior` points at the tail, so appending costs O(1) without a tail pointer in the
// owner. A record in no list has both links null, so `linked` tells whether it is in one.
#ifndef SKEDLIST_INTERNAL_H
#define SKEDLIST_INTERNAL_H

namespace sked::list {

template <class T>
bool linked(const T *e) {
    return e->prior != nullptr;
}

template <class T>
T *tail_of(T *head) {
    return head != nullptr ? head->prior : nullptr;
}

// Appends the unlinked record `e`.
template <class T>
void push(T *&head, T *e) {
    e->next = nullptr;
    if (head == nullptr) {
        e->prior = e;
        head = e;
        return;
    }
    T *tail = head->prior;
    tail->next = e;
    e->prior = tail;
    head->prior = e;
}

// Unlinks `e`, which must be in the list that starts at `head`; its links become null.
template <class T>
void unlink(T *&head, T *e) {
    T *next = e->next;
    T *prior = e->prior;
    if (e == head) {
        head = next;
        if (next != nullptr) next->prior = prior;  // the tail, unless e was the only one
    } else {
        prior->next = next;
        if (next != nullptr)
            next->prior = prior;
        else
            head->prior = prior;  // e was the tail
    }
    e->next = nullptr;
    e->prior = nullptr;
}

// Whether `e` is in the list that starts at `head` (a walk of the list).
template <class T>
bool contains(T *head, const T *e) {
    for (T *p = head; p != nullptr; p = p->next)
        if (p == e) return true;
    return false;
}

}  // namespace sked::list

// A ring is its tail pointer: `next` runs from each record to the one after it and from the
// tail back to the first, so appending costs O(1) with a single pointer in the owner. A
// record in no ring has a null `next`.
namespace sked::ring {

template <class T>
bool linked(const T *e) {
    return e->next != nullptr;
}

template <class T>
T *first(T *tail) {
    return tail != nullptr ? tail->next : nullptr;
}

// The record after `e`; null after the tail.
template <class T>
T *after(T *tail, T *e) {
    return e == tail ? nullptr : e->next;
}

// Appends the unlinked record `e`.
template <class T>
void push(T *&tail, T *e) {
    if (tail == nullptr) {
        e->next = e;
    } else {
        e->next = tail->next;
        tail->next = e;
    }
    tail = e;
}

// Unlinks `e`; `before` is the record before it, null when `e` is the first.
template <class T>
void unlink(T *&tail, T *e, T *before) {
    if (e->next == e) {
        tail = nullptr;
    } else {
        T *prev = before != nullptr ? before : tail;
        prev->next = e->next;
        if (e == tail) tail = prev;
    }
    e->next = nullptr;
}

}  // namespace sked::ring

#endif
