// Worst-case inputs at full size: each must parse, render, copy and free without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "sked.h"
#include "stress_inputs.h"

namespace stress {
// Test names and messages show an input by its name.
void PrintTo(const Input &input, std::ostream *os) { *os << input.name; }
}  // namespace stress

namespace {

// One case per row of the input table, each building only its own input.
class Stress : public ::testing::TestWithParam<stress::Input> {};

TEST_P(Stress, ParsesRendersCopiesAndFrees) {
    const std::string text = GetParam().make(true);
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

INSTANTIATE_TEST_SUITE_P(Inputs, Stress, ::testing::ValuesIn(stress::inputs),
                         [](const ::testing::TestParamInfo<stress::Input> &info) { return std::string(info.param.name); });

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
