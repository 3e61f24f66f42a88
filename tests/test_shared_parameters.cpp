// The properties of one list line with several items share the line's parameters instead of
// each holding copies. Sharing must not show: every property behaves as if it had its own
// parameters, and changing one property's parameters leaves its siblings as they were.
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>
#include <vector>

#include "sked.h"
#include "skedblocks_internal.h"
#include "skedinternal.h"

namespace {

const char *kLine =
    "BEGIN:VCALENDAR\nBEGIN:VEVENT\n"
    "CATEGORIES;LANGUAGE=en;X-TAG=t:one,two,three\n"
    "END:VEVENT\nEND:VCALENDAR\n";

std::vector<skedproperty> categories(skedcomponent root) {
    skedcomponent event = skedcomponent_get_first_component(root, SKED_VEVENT_COMPONENT);
    std::vector<skedproperty> out;
    for (skedproperty p = skedcomponent_get_first_property(event, SKED_CATEGORIES_PROPERTY); p != nullptr;
         p = skedcomponent_get_next_property(event, SKED_CATEGORIES_PROPERTY))
        out.push_back(p);
    return out;
}

std::string text(skedproperty p) {
    const char *t = skedproperty_as_sked_string(p);
    return t ? t : "(null)";
}

std::string render(skedcomponent c) {
    const char *t = skedcomponent_as_sked_string(c);
    return t ? t : "(null)";
}

TEST(SharedParameters, EachItemHasTheLinesParameters) {
    skedcomponent root = skedparser_parse_string(kLine);
    ASSERT_NE(root, nullptr);
    const std::vector<skedproperty> props = categories(root);
    ASSERT_EQ(props.size(), 3u);
    for (skedproperty p : props) {
        SCOPED_TRACE(text(p));
        EXPECT_EQ(skedproperty_count_parameters(p), 2);
        skedparameter lang = skedproperty_get_parameter(p, SKED_LANGUAGE_PARAMETER);
        ASSERT_NE(lang, nullptr);
        EXPECT_STREQ(skedparameter_get_language(lang), "en");
        int n = 0;
        for (skedparameter q = skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER); q != nullptr;
             q = skedproperty_get_next_parameter(p, SKED_ANY_PARAMETER))
            ++n;
        EXPECT_EQ(n, 2);
    }
    skedcomponent_free(root);
}

// What is done to one item's parameters, through any road, stays with that item.
TEST(SharedParameters, ChangingOneItemLeavesItsSiblingsAlone) {
    struct Case {
        const char *what;
        void (*change)(skedproperty);
    };
    const Case cases[] = {
        {"a parameter's value set",
         [](skedproperty p) { skedparameter_set_language(skedproperty_get_parameter(p, SKED_LANGUAGE_PARAMETER), "de"); }},
        {"a parameter removed and freed",
         [](skedproperty p) {
             skedparameter q = skedproperty_get_parameter(p, SKED_LANGUAGE_PARAMETER);
             skedproperty_remove_parameter(p, SKED_LANGUAGE_PARAMETER);
             skedparameter_free(q);
         }},
        {"a parameter added", [](skedproperty p) { skedproperty_add_parameter(p, skedparameter_new_altrep("http://x/")); }},
        {"reached through the cursor",
         [](skedproperty p) { skedparameter_set_xvalue(skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER), "zz"); }},
    };
    for (const Case &c : cases) {
        for (std::size_t which = 0; which < 3; ++which) {
            SCOPED_TRACE(std::string(c.what) + " on item " + std::to_string(which));
            skedcomponent root = skedparser_parse_string(kLine);
            ASSERT_NE(root, nullptr);
            skedcomponent clone = skedcomponent_new_clone(root);  // shares too
            ASSERT_NE(clone, nullptr);
            const std::string clone_before = render(clone);
            std::vector<skedproperty> props = categories(root);
            ASSERT_EQ(props.size(), 3u);
            std::vector<std::string> before;
            for (skedproperty p : props) before.push_back(text(p));
            c.change(props[which]);
            for (std::size_t i = 0; i < 3; ++i) {
                if (i == which)
                    EXPECT_NE(text(props[i]), before[i]);
                else
                    EXPECT_EQ(text(props[i]), before[i]);
            }
            EXPECT_EQ(render(clone), clone_before);
            skedcomponent_free(root);
            EXPECT_EQ(render(clone), clone_before);
            skedcomponent_free(clone);
        }
    }
}

// Taking copies can fail for want of memory: that is reported, never taken for "no such
// parameter" silently, and the item still shares its parameters afterwards.
TEST(SharedParameters, CopiesThatCannotBeMadeAreReported) {
    skedcomponent root = skedparser_parse_string(kLine);
    ASSERT_NE(root, nullptr);
    std::vector<skedproperty> props = categories(root);
    ASSERT_EQ(props.size(), 3u);
    const std::string before = text(props[0]);
    skederror_clear_errno();
    sked::alloc_fail_at(1, true);
    skedparameter got = skedproperty_get_parameter(props[0], SKED_LANGUAGE_PARAMETER);
    const skederrorenum error = skederrno;
    skedparameter added = skedparameter_new_altrep("http://x/");  // fails too
    sked::alloc_fail_at(0, false);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(error, SKED_ALLOCATION_ERROR);
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(text(props[0]), before);
    ASSERT_NE(skedproperty_get_parameter(props[0], SKED_LANGUAGE_PARAMETER), nullptr);
    skedcomponent_free(root);
}

// A property taken out of the tree keeps its parameters after the tree is gone, and frees
// them with itself; items freed in any order release the shared parameters exactly once.
TEST(SharedParameters, ItemsOutliveTheirSiblings) {
    skedcomponent root = skedparser_parse_string(kLine);
    ASSERT_NE(root, nullptr);
    skedcomponent event = skedcomponent_get_first_component(root, SKED_VEVENT_COMPONENT);
    std::vector<skedproperty> props = categories(root);
    ASSERT_EQ(props.size(), 3u);
    const std::string middle = text(props[1]);
    skedcomponent_remove_property(event, props[1]);
    skedproperty copy = skedproperty_new_clone(props[2]);
    skedcomponent_free(root);
    EXPECT_EQ(text(props[1]), middle);
    EXPECT_EQ(skedproperty_count_parameters(copy), 2);
    skedproperty_free(props[1]);
    EXPECT_NE(text(copy).find("LANGUAGE=en"), std::string::npos) << text(copy);
    skedproperty_free(copy);
}

// The tree of a line with many parameters and many items grows with their sum, not their
// product: doubling either count about doubles the heap the tree takes.
TEST(SharedParameters, HeapGrowsWithParametersPlusItems) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator does not report through mallinfo2";
#endif
    auto line = [](int params, int items) {
        std::string s = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nCATEGORIES";
        for (int i = 0; i < params; ++i) s += ";X-P" + std::to_string(i) + "=a";
        s += ":";
        for (int i = 0; i < items; ++i) s += i ? ",v" : "v";
        return s + "\nEND:VEVENT\nEND:VCALENDAR\n";
    };
    auto heap = [] {
        struct mallinfo2 m = mallinfo2();
        return static_cast<double>(m.uordblks + m.hblkhd) + static_cast<double>(sked::blocks::slab_bytes_in_use());
    };
    auto tree_bytes = [&](const std::string &text) {
        const double before = heap();
        skedcomponent root = skedparser_parse_string(text.c_str());
        const double grown = heap() - before;
        EXPECT_NE(root, nullptr);
        skedcomponent_free(root);
        return grown;
    };
    const std::string base = line(1000, 20000), more_params = line(2000, 20000), more_items = line(1000, 40000);
    const double b = tree_bytes(base);
    // With copies the base tree took 20,000 x 1,000 parameter records, over a gigabyte.
    EXPECT_LT(b, 200.0 * static_cast<double>(base.size()));
    EXPECT_LT(tree_bytes(more_params), 2.5 * b);
    EXPECT_LT(tree_bytes(more_items), 2.5 * b);
}

}  // namespace
