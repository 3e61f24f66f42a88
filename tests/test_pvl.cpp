// The list: end operations, ordered insertion, unlinking, the search cursor, and insertions
// that cannot get an element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include "pvl.h"
#include "skedinternal.h"

namespace {

struct Item {
    int key;
    int id;
};

int by_key(void *a, void *b) { return static_cast<Item *>(a)->key - static_cast<Item *>(b)->key; }
int key_is(void *d, void *v) { return static_cast<Item *>(d)->key == *static_cast<int *>(v) ? 1 : 0; }
int key_is_but_says_2(void *d, void *v) { return key_is(d, v) ? 2 : 0; }

class List : public ::testing::Test {
protected:
    pvl_list l = pvl_newlist();
    Item items[8] = {{1, 0}, {3, 1}, {2, 2}, {3, 3}, {0, 4}, {5, 5}, {6, 6}, {7, 7}};

    void TearDown() override {
        sked::alloc_fail_at(0, false);
        pvl_free(l);
    }

    // The ids from head to tail, after checking the links both ways and the count.
    std::vector<int> ids() {
        auto *list = static_cast<pvl_list_t *>(l);
        std::vector<int> out;
        pvl_elem_t *prior = nullptr;
        for (pvl_elem_t *e = list->head; e != nullptr; prior = e, e = e->next) {
            EXPECT_EQ(e->prior, prior);
            out.push_back(static_cast<Item *>(e->d)->id);
        }
        EXPECT_EQ(list->tail, prior);
        EXPECT_EQ(pvl_count(l), static_cast<int>(out.size()));
        return out;
    }
    std::vector<int> from(std::initializer_list<int> idx) { return std::vector<int>(idx); }
    pvl_elem nth(int n) {
        pvl_elem e = pvl_head(l);
        while (n-- > 0) e = pvl_next(e);
        return e;
    }
};

TEST_F(List, EndOperations) {
    EXPECT_EQ(pvl_shift(l), nullptr);
    EXPECT_EQ(pvl_pop(l), nullptr);
    pvl_push(l, &items[1]);
    pvl_push(l, &items[2]);
    pvl_unshift(l, &items[0]);
    EXPECT_EQ(ids(), from({0, 1, 2}));
    EXPECT_EQ(pvl_prior(pvl_head(l)), nullptr);
    EXPECT_EQ(pvl_next(pvl_tail(l)), nullptr);
    EXPECT_EQ(pvl_next(nullptr), nullptr);
    EXPECT_EQ(pvl_data(nullptr), nullptr);
    EXPECT_EQ(pvl_shift(l), &items[0]);
    EXPECT_EQ(pvl_pop(l), &items[2]);
    EXPECT_EQ(pvl_pop(l), &items[1]);
    EXPECT_EQ(ids(), from({}));
    EXPECT_EQ(pvl_head(l), nullptr);
    EXPECT_EQ(pvl_tail(l), nullptr);
}

TEST_F(List, OrderedInsertionKeepsEqualDataInArrivalOrder) {
    for (int i = 0; i < 5; ++i) pvl_insert_ordered(l, by_key, &items[i]);  // keys 1 3 2 3 0
    EXPECT_EQ(ids(), from({4, 0, 2, 1, 3}));
    Item head_twin{0, 10}, middle_twin{2, 11}, tail_twin{3, 12};
    pvl_insert_ordered(l, by_key, &head_twin);
    pvl_insert_ordered(l, by_key, &middle_twin);
    pvl_insert_ordered(l, by_key, &tail_twin);
    EXPECT_EQ(ids(), from({4, 10, 0, 2, 11, 1, 3, 12}));
    pvl_clear(l);
}

TEST_F(List, InsertionNextToAnElement) {
    struct Case { const char *name; int at; bool after; std::vector<int> want; } cases[] = {
        {"after null", -1, true, {9, 0, 1, 2}},   {"before null", -1, false, {9, 0, 1, 2}},
        {"after head", 0, true, {0, 9, 1, 2}},    {"before head", 0, false, {9, 0, 1, 2}},
        {"after tail", 2, true, {0, 1, 2, 9}},    {"before tail", 2, false, {0, 1, 9, 2}},
    };
    Item nine{9, 9};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) pvl_push(l, &items[i]);
        pvl_elem p = c.at < 0 ? nullptr : nth(c.at);
        if (c.after) pvl_insert_after(l, p, &nine); else pvl_insert_before(l, p, &nine);
        EXPECT_EQ(ids(), c.want);
        pvl_clear(l);
        EXPECT_EQ(ids(), from({}));
    }
}

TEST_F(List, Remove) {
    pvl_push(l, &items[0]);
    EXPECT_EQ(pvl_remove(l, pvl_head(l)), &items[0]);
    EXPECT_EQ(ids(), from({}));
    EXPECT_EQ(pvl_head(l), nullptr);

    for (int i = 0; i < 2; ++i) pvl_push(l, &items[i]);
    EXPECT_EQ(pvl_remove(l, pvl_head(l)), &items[0]);
    EXPECT_EQ(ids(), from({1}));
    EXPECT_EQ(pvl_head(l), pvl_tail(l));

    for (int i = 2; i < 5; ++i) pvl_push(l, &items[i]);  // 1 2 3 4
    EXPECT_EQ(pvl_remove(l, nth(2)), &items[3]);
    EXPECT_EQ(pvl_remove(l, pvl_tail(l)), &items[4]);
    EXPECT_EQ(ids(), from({1, 2}));
}

TEST_F(List, FindCountsOnlyOneAsFound) {
    for (int i = 0; i < 5; ++i) pvl_push(l, &items[i]);
    int three = 3;
    pvl_elem hit = pvl_find(l, key_is, &three);
    EXPECT_EQ(hit, nth(1));
    EXPECT_EQ(pvl_find(l, key_is_but_says_2, &three), nullptr);
    EXPECT_EQ(static_cast<pvl_list_t *>(l)->p, hit);  // failed search keeps the cursor
}

TEST_F(List, FindNextResumesAfterTheCursor) {
    // keys 3 1 3 2 3
    for (int i : {1, 0, 3, 2}) pvl_push(l, &items[i]);
    Item last{3, 9};
    pvl_push(l, &last);
    int three = 3;
    std::vector<int> seen;
    for (pvl_elem e = pvl_find_next(l, key_is, &three); e; e = pvl_find_next(l, key_is, &three))
        seen.push_back(static_cast<Item *>(pvl_data(e))->id);
    EXPECT_EQ(seen, from({1, 3, 9}));
    EXPECT_EQ(pvl_find(l, key_is, &three), pvl_head(l));  // pvl_find starts over
}

TEST_F(List, RemovingTheCursorElementLetsTheSearchGoOn) {
    for (int i : {1, 0, 3, 2}) pvl_push(l, &items[i]);  // keys 3 1 3 2
    Item last{3, 9};
    pvl_push(l, &last);
    int three = 3;
    auto *list = static_cast<pvl_list_t *>(l);

    // Remove each match as it is found, the way a filtering caller would.
    std::vector<int> removed;
    for (pvl_elem e = pvl_find(l, key_is, &three); e; e = pvl_find_next(l, key_is, &three)) {
        removed.push_back(static_cast<Item *>(pvl_remove(l, e))->id);
        EXPECT_NE(list->p, e);
    }
    EXPECT_EQ(removed, from({1, 3, 9}));
    EXPECT_EQ(ids(), from({0, 2}));
    EXPECT_EQ(list->p, nth(1));  // the element before the last one removed
}

TEST_F(List, ApplyVisitsHeadToTail) {
    for (int i = 0; i < 4; ++i) pvl_push(l, &items[i]);
    std::vector<int> seen;
    pvl_apply(l, [](void *d, void *v) { static_cast<std::vector<int> *>(v)->push_back(static_cast<Item *>(d)->key); }, &seen);
    EXPECT_EQ(seen, from({1, 3, 2, 3}));
    pvl_clear(l);
}

TEST_F(List, SerialNumbers) {
    int lists = pvl_list_count, elems = pvl_elem_count;
    pvl_list other = pvl_newlist();
    EXPECT_EQ(static_cast<pvl_list_t *>(other)->MAGIC, lists);
    EXPECT_EQ(pvl_list_count, lists + 1);
    pvl_push(other, &items[0]);
    EXPECT_EQ(static_cast<pvl_elem_t *>(pvl_head(other))->MAGIC, elems);
    EXPECT_EQ(pvl_elem_count, elems + 1);
    pvl_free(other);

    auto *e = static_cast<pvl_elem_t *>(pvl_new_element(&items[1], nullptr, nullptr));
    EXPECT_EQ(e->d, &items[1]);
    EXPECT_EQ(e->MAGIC, elems + 1);
    sked::xfree(e);
}

TEST_F(List, ExhaustedHeap) {
    sked::alloc_fail_at(1, true);
    errno = 0;
    EXPECT_EQ(pvl_newlist(), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    errno = 0;
    EXPECT_EQ(pvl_new_element(&items[0], nullptr, nullptr), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    sked::alloc_fail_at(0, false);

    for (int i = 0; i < 2; ++i) pvl_push(l, &items[i]);
    Item x{9, 9};
    struct Case { const char *name; std::function<void()> insert; } cases[] = {
        {"unshift", [&] { pvl_unshift(l, &x); }},
        {"push", [&] { pvl_push(l, &x); }},
        {"ordered", [&] { pvl_insert_ordered(l, by_key, &x); }},
        {"after", [&] { pvl_insert_after(l, pvl_head(l), &x); }},
        {"before", [&] { pvl_insert_before(l, pvl_tail(l), &x); }},
    };
    // An insertion whose element cannot be allocated leaves the list as it was.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sked::alloc_fail_at(1, true);
        errno = 0;
        c.insert();
        EXPECT_EQ(errno, ENOMEM);
        sked::alloc_fail_at(0, false);
        EXPECT_EQ(ids(), from({0, 1}));
        c.insert();
        std::vector<int> now = ids();
        ASSERT_EQ(now.size(), 3u);
        pvl_remove(l, nth(static_cast<int>(std::find(now.begin(), now.end(), 9) - now.begin())));
    }
}

}  // namespace
