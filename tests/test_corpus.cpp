// Round trip over a corpus of real and broken calendar files: parse, render, parse the
// rendering, render again. The two renderings must be equal; the sanitizer build checks
// that nothing crashes or leaks on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sked.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(SKED_CORPUS_DIR, ec)) return files;
    for (const auto &entry : fs::recursive_directory_iterator(SKED_CORPUS_DIR, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".ics")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The rendering of the tree parsed from `text`, or "" when no tree results.
std::string parse_and_render(const std::string &text) {
    skedcomponent root = skedparser_parse_string(text.c_str());
    if (root == nullptr) return "";
    const char *out = skedcomponent_as_sked_string(root);
    std::string rendered = out ? out : "";
    skedcomponent_free(root);
    return rendered;
}

TEST(Corpus, RenderingIsStableOverARoundTrip) {
    const std::vector<fs::path> files = corpus_files();
    if (files.empty())
        GTEST_SKIP() << "needs the calendar corpus at " << SKED_CORPUS_DIR
                     << " (shared/corpus beside the source tree), which is absent: the round trip is not checked";
    int trees = 0;
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        const std::string first = parse_and_render(read_file(file));
        if (first.empty()) continue;  // no component in the file
        ++trees;
        const std::string second = parse_and_render(first);
        EXPECT_EQ(second, first);
    }
    EXPECT_GT(trees, 0);
}

}  // namespace
