// Threads: each thread parses, renders, clones and frees its own trees while the others do the
// same, and gets exactly what one thread alone gets. Run under ThreadSanitizer too (the tsan
// preset), where any state the threads share without order is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sked.h"
#include "sked_test.h"
#include "skedparser_internal.h"

namespace fs = std::filesystem;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 50;

struct Input {
    std::string name;
    std::string text;
    std::string rendered;  // single-threaded rendering of its tree, and of the tree's clone
    std::string clone_rendered;
};

// The rendering of `text`'s tree and of its clone; "(null)" for no tree.
void render_both(const std::string &text, std::string &tree, std::string &clone) {
    skedcomponent root = skedparser_parse_string(text.c_str());
    if (root == nullptr) {
        tree = clone = "(null)";
        return;
    }
    const char *t = skedcomponent_as_sked_string(root);
    tree = t ? t : "(no text)";
    skedcomponent copy = skedcomponent_new_clone(root);
    skedcomponent_free(root);
    if (copy == nullptr) {
        clone = "(no clone)";
        return;
    }
    const char *c = skedcomponent_as_sked_string(copy);
    clone = c ? c : "(no text)";
    skedcomponent_free(copy);
}

// The corpus files and one generated calendar per thread, each rendered once by this thread.
std::vector<Input> &inputs() {
    static std::vector<Input> all = [] {
        std::vector<Input> v;
        std::error_code ec;
        std::vector<fs::path> files;
        if (fs::is_directory(SKED_CORPUS_DIR, ec))
            for (const auto &e : fs::recursive_directory_iterator(SKED_CORPUS_DIR, ec))
                if (e.is_regular_file() && e.path().extension() == ".ics") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto &f : files) v.push_back({f.filename().string(), sked_test::file_text(f), {}, {}});
        for (int seed = 1; seed <= kThreads; ++seed) {
            std::string text = sked_test::generated_calendar(40, seed);
            if (!text.empty()) v.push_back({"generated seed " + std::to_string(seed), text, {}, {}});
        }
        for (Input &in : v) render_both(in.text, in.rendered, in.clone_rendered);
        return v;
    }();
    return all;
}

TEST(Threads, EachThreadGetsTheSingleThreadedRenderings) {
    std::vector<Input> &all = inputs();
    if (all.size() < kThreads) GTEST_SKIP() << "fewer inputs than threads: no corpus and no generator";
    // Thread t takes every input whose index is t modulo the thread count, so the threads work
    // on different calendars, the generated ones included, at the same time.
    std::vector<std::string> first_mismatch(kThreads);
    std::vector<int> mismatches(kThreads, 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();  // start together
            std::string tree, clone;
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t i = static_cast<std::size_t>(t); i < all.size(); i += kThreads) {
                    render_both(all[i].text, tree, clone);
                    if (tree != all[i].rendered || clone != all[i].clone_rendered) {
                        if (mismatches[t]++ == 0)
                            first_mismatch[t] = all[i].name + " in round " + std::to_string(round);
                    }
                }
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t << ", first at " << first_mismatch[t];
}

// A rendered text lives in the calling thread's scratch ring: other threads rendering
// thousands of texts meanwhile leave it as it was.
TEST(Threads, ARenderedTextIsNotOverwrittenByOtherThreads) {
    skedcomponent root = skedparser_parse_string(
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:kept\nEND:VEVENT\nEND:VCALENDAR\n");
    ASSERT_NE(root, nullptr);
    const char *text = skedcomponent_as_sked_string(root);
    ASSERT_NE(text, nullptr);
    const std::string before = text;
    std::vector<std::thread> others;
    for (int t = 0; t < 4; ++t) {
        others.emplace_back([] {
            skedcomponent c = skedparser_parse_string(
                "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:other\nDTSTART:19980101T000000Z\nEND:VEVENT\nEND:VCALENDAR\n");
            for (int i = 0; i < 1000; ++i) (void)skedcomponent_as_sked_string(c);
            skedcomponent_free(c);
        });
    }
    for (auto &th : others) th.join();
    EXPECT_EQ(std::string(text), before);
    skedcomponent_free(root);
}

// A tree made in one thread may be used and freed in another, one thread at a time.
TEST(Threads, ATreeMayBeHandedToAnotherThread) {
    std::vector<Input> &all = inputs();
    if (all.empty()) GTEST_SKIP() << "no inputs";
    const Input &in = all.back();
    skedcomponent root = skedparser_parse_string(in.text.c_str());
    ASSERT_NE(root, nullptr);
    std::string got;
    std::thread other([&] {
        const char *t = skedcomponent_as_sked_string(root);
        got = t ? t : "(no text)";
        skedcomponent_free(root);
    });
    other.join();
    EXPECT_EQ(got, in.rendered);
}

// A line source may itself start a parse: each parse reads through a reader of its own.
struct Nested {
    sked::detail::StringCursor outer;
    std::string inner_rendering;
};
thread_local Nested *nested = nullptr;

char *outer_source(char *buf, std::size_t size, void *) {
    if (nested->inner_rendering.empty()) {
        skedcomponent inner = skedparser_parse_string(
            "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:inner\nEND:VTODO\nEND:VCALENDAR\n");
        const char *t = inner ? skedcomponent_as_sked_string(inner) : nullptr;
        nested->inner_rendering = t ? t : "(null)";
        if (inner) skedcomponent_free(inner);
    }
    return sked::detail::string_source(buf, size, &nested->outer);
}

TEST(Threads, ALineSourceMayStartAnotherParse) {
    const std::string outer_text =
        "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:outer\n folded\nEND:VEVENT\nEND:VCALENDAR\n";
    Nested n{{outer_text.data(), outer_text.data() + outer_text.size()}, {}};
    nested = &n;
    skedcomponent root = skedparser_parse(outer_source);
    nested = nullptr;
    ASSERT_NE(root, nullptr);
    std::string expected, unused;
    render_both(outer_text, expected, unused);
    EXPECT_EQ(std::string(skedcomponent_as_sked_string(root)), expected);
    EXPECT_NE(n.inner_rendering.find(":inner"), std::string::npos) << n.inner_rendering;
    skedcomponent_free(root);
}

}  // namespace
