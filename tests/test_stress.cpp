// Worst-case inputs at full size: each must parse, render, copy and free without a crash.
#include <gtest/gtest.h>

#include <cstring>

#include "sked.h"
#include "stress_inputs.h"

namespace {

class Stress : public ::testing::TestWithParam<int> {};

TEST_P(Stress, ParsesRendersCopiesAndFrees) {
    auto inputs = stress::all(true);
    auto &[name, text] = inputs[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(name);
    skedcomponent root = skedparser_parse_string(text.c_str());
    ASSERT_NE(root, nullptr);
    const char *out = skedcomponent_as_sked_string(root);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::strncmp(out, "BEGIN:VCALENDAR\n", 16), 0);
    skedcomponent_count_errors(root);
    skedcomponent copy = skedcomponent_new_clone(root);
    ASSERT_NE(copy, nullptr);
    skedcomponent_strip_errors(copy);
    EXPECT_EQ(skedcomponent_count_errors(copy), 0);
    skedcomponent_free(copy);
    skedcomponent_free(root);
}

std::string input_name(const ::testing::TestParamInfo<int> &info) {
    static const char *names[] = {"deep_nesting",  "long_line",       "many_properties",
                                  "many_values",   "many_parameters", "random_bytes"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Inputs, Stress, ::testing::Range(0, 6), input_name);

TEST(Stress, DeepTreeKeepsItsShape) {
    std::string text = stress::deep_nesting(1000000);
    skedcomponent root = skedparser_parse_string(text.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(skedcomponent_count_errors(root), 0);
    skedcomponent c = root;
    int depth = 0;
    while ((c = skedcomponent_get_first_component(c, SKED_ANY_COMPONENT)) != nullptr) ++depth;
    EXPECT_EQ(depth, 1000000);
    skedcomponent_free(root);
}

}  // namespace
