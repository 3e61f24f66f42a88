// Intrusive lists of the object model. A component's properties and children are linked
// through `next` and `prior` members of the records themselves, so linking allocates nothing
// and a record costs no separate list element. (A property's parameters form a ring of
// their own, with one link each: see skedproperty.cpp.)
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

#endif
