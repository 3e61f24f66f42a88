// A parse while the heap cannot grow with brk. glibc's allocator then takes its memory from
// mmap, succeeds, and leaves errno at ENOMEM from the failed brk: a library that judged its
// calls by errno would throw a valid tree away. This file runs as a process of its own,
// because the block lasts until it is lifted: a page mapped right at the program break, so the
// kernel refuses to move the break past it.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sked.h"
#include "sked_test.h"

namespace fs = std::filesystem;

namespace {

// The rendering of the text's tree and its number of components, "(null)" without a tree.
struct Result {
    std::string text;
    int components = 0;
    skederrorenum error = SKED_NO_ERROR;
};

int count_components(skedcomponent c) {
    int n = 1;
    for (skedcomponent k = skedcomponent_get_first_component(c, SKED_ANY_COMPONENT); k != nullptr;
         k = skedcomponent_get_next_component(c, SKED_ANY_COMPONENT))
        n += count_components(k);
    return n;
}

Result parse_and_render(const std::string &text) {
    Result r;
    skederror_clear_errno();
    skedcomponent root = skedparser_parse_string(text.c_str());
    r.error = skederrno;
    if (root == nullptr) {
        r.text = "(null)";
        return r;
    }
    r.components = count_components(root);
    const char *t = skedcomponent_as_sked_string(root);
    r.text = t ? t : "(no text)";
    skedcomponent_free(root);
    return r;
}

// Maps a page at the program break, so brk cannot move past it. Null when that fails.
void *block_brk() {
    void *at = sbrk(0);
    if (at == reinterpret_cast<void *>(-1)) return nullptr;
    const long page = sysconf(_SC_PAGESIZE);
    auto addr = (reinterpret_cast<std::uintptr_t>(at) + page - 1) / page * page;
    void *m = mmap(reinterpret_cast<void *>(addr), static_cast<std::size_t>(page), PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    if (m != reinterpret_cast<void *>(addr)) {  // an old kernel took the address as a hint
        munmap(m, static_cast<std::size_t>(page));
        return nullptr;
    }
    return m;
}

TEST(BrkBlocked, ParsesGiveTheTreesTheyGiveWithAGrowingHeap) {
    std::vector<std::pair<std::string, std::string>> inputs;
    const std::string big = sked_test::generated_calendar(7600);  // 10 MB at 760 events a MB
    if (!big.empty()) inputs.emplace_back("generated 10 MB calendar", big);
    std::error_code ec;
    std::vector<fs::path> files;
    if (fs::is_directory(SKED_CORPUS_DIR, ec))
        for (const auto &e : fs::recursive_directory_iterator(SKED_CORPUS_DIR, ec))
            if (e.is_regular_file() && e.path().extension() == ".ics") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto &f : files) inputs.emplace_back(f.filename().string(), sked_test::file_text(f));
    if (inputs.empty()) GTEST_SKIP() << "no generator (python3) and no corpus at " << SKED_CORPUS_DIR;

    // Every input with the heap blocked first, so that the trees are made by an allocator that
    // has never grown with brk since; then the same with the block lifted.
    void *block = block_brk();
    if (block == nullptr) GTEST_SKIP() << "could not map a page at the program break";
    const long page = sysconf(_SC_PAGESIZE);
    errno = 0;
    const bool brk_refused = sbrk(page) == reinterpret_cast<void *>(-1);
    ASSERT_TRUE(brk_refused) << "the break still moves";
    std::vector<Result> blocked;
    for (const auto &in : inputs) blocked.push_back(parse_and_render(in.second));
    munmap(block, static_cast<std::size_t>(page));

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].first);
        const Result free_heap = parse_and_render(inputs[i].second);
        EXPECT_NE(blocked[i].error, SKED_NEWFAILED_ERROR);
        EXPECT_EQ(blocked[i].components, free_heap.components);
        EXPECT_EQ(blocked[i].text.size(), free_heap.text.size());
        EXPECT_TRUE(blocked[i].text == free_heap.text);
    }
    if (!big.empty()) {
        // The whole tree: one component per generated event or to-do, beside the calendar
        // and its time zones.
        EXPECT_GT(blocked[0].components, 7600);
    }
}

}  // namespace
