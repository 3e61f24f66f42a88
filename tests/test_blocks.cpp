// The records of a parsed tree are cut from shared chunks, yet each must keep a life of its
// own: taken out of the tree it outlives the tree, it may be released on another thread, and
// a parse started from inside a line source keeps its records apart from the outer parse's.
// The sanitizer build poisons released records and checks that every chunk goes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sked.h"
#include "skedblocks_internal.h"
#include "skedcomponent_internal.h"
#include "skedproperty_internal.h"

namespace {

// A calendar large enough to fill many chunks: `events` events with parameters, an alarm
// each, and a long description every few events.
std::string make_calendar(int events) {
    std::string s = "BEGIN:VCALENDAR\r\nPRODID:-//blocks test//EN\r\nVERSION:2.0\r\n";
    char line[256];
    for (int i = 0; i < events; ++i) {
        s += "BEGIN:VEVENT\r\n";
        std::snprintf(line, sizeof line, "UID:event-%d@example.com\r\n", i);
        s += line;
        std::snprintf(line, sizeof line, "DTSTART;TZID=Europe/Berlin:2027%02d%02dT%02d0000\r\n", i % 12 + 1,
                      i % 28 + 1, i % 24);
        s += line;
        s += "SUMMARY;LANGUAGE=en:Meeting about the blocks\r\n";
        std::snprintf(line, sizeof line,
                      "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;X-N=%d:mailto:p%d@example.com\r\n", i, i);
        s += line;
        if (i % 5 == 0) s += "DESCRIPTION:" + std::string(3000 + i % 2000, 'd') + "\r\n";
        s += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
        s += "END:VEVENT\r\n";
    }
    s += "END:VCALENDAR\r\n";
    return s;
}

std::string text_of(const char *s) { return s != nullptr ? s : ""; }

// What is taken out of a parsed tree: properties, parameters, child components and
// replaced values, each with its rendering made while the tree was whole.
struct Taken {
    std::vector<std::pair<skedproperty, std::string>> properties;
    std::vector<std::pair<skedparameter, std::string>> parameters;
    std::vector<std::pair<skedcomponent, std::string>> components;
};

// Takes out every `step`-th property of each event (and from every other one of those its
// first parameter), every `step`-th alarm, and replaces the value of every `step`-th
// SUMMARY, so that records of most chunks are kept.
Taken take_out(skedcomponent root, int step) {
    Taken t;
    int n = 0;
    skedcomponent cal = skedcomponent_get_first_component(root, SKED_VCALENDAR_COMPONENT);
    if (cal == nullptr) cal = root;
    for (skedcomponent ev = skedcomponent_get_first_component(cal, SKED_VEVENT_COMPONENT); ev != nullptr;
         ev = skedcomponent_get_next_component(cal, SKED_VEVENT_COMPONENT)) {
        std::vector<skedproperty> props;
        for (skedproperty p = skedcomponent_get_first_property(ev, SKED_ANY_PROPERTY); p != nullptr;
             p = skedcomponent_get_next_property(ev, SKED_ANY_PROPERTY))
            props.push_back(p);
        for (skedproperty p : props) {
            ++n;
            if (skedproperty_isa(p) == SKED_SUMMARY_PROPERTY && n % step == 0) {
                skedproperty_set_value(p, skedvalue_new_from_string(SKED_TEXT_VALUE, "replaced"));
                continue;
            }
            if (n % step != 0) continue;
            skedcomponent_remove_property(ev, p);
            if (n % (2 * step) == 0) {
                if (skedparameter first = skedproperty_get_first_parameter(p, SKED_ANY_PARAMETER)) {
                    std::string r = text_of(skedparameter_as_sked_string(first));
                    skedproperty_remove_parameter(p, skedparameter_isa(first));
                    t.parameters.emplace_back(first, r);
                }
            }
            t.properties.emplace_back(p, text_of(skedproperty_as_sked_string(p)));
        }
        if (++n % step == 0) {
            skedcomponent alarm = skedcomponent_get_first_component(ev, SKED_VALARM_COMPONENT);
            if (alarm != nullptr) {
                skedcomponent_remove_component(ev, alarm);
                t.components.emplace_back(alarm, text_of(skedcomponent_as_sked_string(alarm)));
            }
        }
    }
    return t;
}

// Renders every taken object and compares with its rendering from before; then frees it.
void check_and_free(Taken &t) {
    for (auto &[p, r] : t.properties) {
        EXPECT_EQ(text_of(skedproperty_as_sked_string(p)), r);
        skedproperty_free(p);
    }
    for (auto &[p, r] : t.parameters) {
        EXPECT_EQ(text_of(skedparameter_as_sked_string(p)), r);
        skedparameter_free(p);
    }
    for (auto &[c, r] : t.components) {
        EXPECT_EQ(text_of(skedcomponent_as_sked_string(c)), r);
        skedcomponent_free(c);
    }
    t = Taken{};
}

TEST(Blocks, TakenObjectsOutliveTheirTree) {
    const std::string text = make_calendar(3000);
    for (int step : {1, 3, 97, 5000}) {  // everything, many, a few, one or none
        SCOPED_TRACE(step);
        // The slabs a parse takes are given back when the last record cut from them goes,
        // not before: a taken record keeps its slab after its tree is freed.
        const long long slabs_before = sked::blocks::slab_bytes_in_use();
        skedcomponent root = skedparser_parse_string(text.c_str());
        ASSERT_NE(root, nullptr);
        EXPECT_GT(sked::blocks::slab_bytes_in_use(), slabs_before);
        Taken t = take_out(root, step);
        const std::string rest = text_of(skedcomponent_as_sked_string(root));
        skedcomponent_free(root);
        EXPECT_EQ(sked::blocks::slab_bytes_in_use() > slabs_before, !t.properties.empty() || !t.components.empty());
        check_and_free(t);
        EXPECT_EQ(sked::blocks::slab_bytes_in_use(), slabs_before);
        // The same text parsed again gives the same tree, whatever the chunks hold.
        skedcomponent again = skedparser_parse_string(text.c_str());
        Taken t2 = take_out(again, step);
        EXPECT_EQ(text_of(skedcomponent_as_sked_string(again)), rest);
        check_and_free(t2);
        skedcomponent_free(again);
        EXPECT_EQ(sked::blocks::slab_bytes_in_use(), slabs_before);
    }
}

TEST(Blocks, TakenObjectsReleasedOnAnotherThread) {
    const std::string text = make_calendar(2000);
    skedcomponent root = skedparser_parse_string(text.c_str());
    ASSERT_NE(root, nullptr);
    Taken t = take_out(root, 2);
    // The other thread releases what was taken while this one releases the tree: records of
    // the same chunks go on both threads at once.
    std::thread other([&t] { check_and_free(t); });
    skedcomponent_free(root);
    other.join();
}

TEST(Blocks, TreeHandedToAnotherThread) {
    const std::string text = make_calendar(500);
    skedcomponent root = skedparser_parse_string(text.c_str());
    ASSERT_NE(root, nullptr);
    const std::string before = text_of(skedcomponent_as_sked_string(root));
    std::string after;
    std::thread other([&] {
        after = text_of(skedcomponent_as_sked_string(root));
        skedcomponent_free(root);
    });
    other.join();
    EXPECT_EQ(after, before);
}

// A line source that parses another calendar on its first call and then hands out its own
// text line by line.
struct NestedSource {
    const char *outer = nullptr;
    const char *inner = nullptr;
    skedcomponent inner_tree = nullptr;
};
thread_local NestedSource nested;

char *nested_source(char *out, size_t size, void *) {
    if (nested.inner != nullptr) {
        nested.inner_tree = skedparser_parse_string(nested.inner);
        nested.inner = nullptr;
    }
    if (*nested.outer == '\0') return nullptr;
    const char *eol = std::strchr(nested.outer, '\n');
    std::size_t n = eol != nullptr ? static_cast<std::size_t>(eol - nested.outer) + 1 : std::strlen(nested.outer);
    if (n > size - 1) n = size - 1;
    std::memcpy(out, nested.outer, n);
    out[n] = '\0';
    nested.outer += n;
    return out;
}

TEST(Blocks, ParseStartedFromALineSource) {
    const std::string outer = make_calendar(300), inner = make_calendar(200);
    skedcomponent outer_alone = skedparser_parse_string(outer.c_str());
    skedcomponent inner_alone = skedparser_parse_string(inner.c_str());
    const std::string outer_text = text_of(skedcomponent_as_sked_string(outer_alone));
    const std::string inner_text = text_of(skedcomponent_as_sked_string(inner_alone));
    skedcomponent_free(outer_alone);
    skedcomponent_free(inner_alone);
    for (bool inner_first : {true, false}) {
        nested = NestedSource{outer.c_str(), inner.c_str(), nullptr};
        skedcomponent root = skedparser_parse(nested_source);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(nested.inner_tree, nullptr);
        EXPECT_EQ(text_of(skedcomponent_as_sked_string(root)), outer_text);
        EXPECT_EQ(text_of(skedcomponent_as_sked_string(nested.inner_tree)), inner_text);
        if (inner_first) skedcomponent_free(nested.inner_tree);
        skedcomponent_free(root);
        if (!inner_first) {
            EXPECT_EQ(text_of(skedcomponent_as_sked_string(nested.inner_tree)), inner_text);
            skedcomponent_free(nested.inner_tree);
        }
    }
}

// Records of a parse are cut from chunks; records made outside a parse, and those a line
// source makes while a parse waits for it, come from the heap.
skedproperty made_by_source = nullptr;
const char *source_text = nullptr;

char *source_that_makes_a_property(char *out, size_t size, void *) {
    if (made_by_source == nullptr) made_by_source = skedproperty_new(SKED_COMMENT_PROPERTY);
    if (*source_text == '\0') return nullptr;
    std::size_t n = std::min(std::strlen(source_text), size - 1);
    std::memcpy(out, source_text, n);
    out[n] = '\0';
    source_text += n;
    return out;
}

TEST(Blocks, WhichRecordsAreCut) {
    const std::string text = make_calendar(3);
    skedcomponent root = skedparser_parse_string(text.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->cut, 1);
    skedcomponent cal = skedcomponent_get_first_component(root, SKED_VCALENDAR_COMPONENT);
    skedcomponent holder = cal != nullptr ? cal : root;
    skedproperty parsed = skedcomponent_get_first_property(holder, SKED_ANY_PROPERTY);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->cut, 1);
    skedproperty built = skedproperty_new(SKED_COMMENT_PROPERTY);
    EXPECT_EQ(built->cut, 0);
    skedproperty_free(built);
    skedcomponent_free(root);

    made_by_source = nullptr;
    source_text = text.c_str();
    root = skedparser_parse(source_that_makes_a_property);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(made_by_source, nullptr);
    EXPECT_EQ(made_by_source->cut, 0);
    EXPECT_EQ(root->cut, 1);
    skedproperty_free(made_by_source);
    skedcomponent_free(root);
}

}  // namespace
