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

// Whether `text` is valid UTF-8 (lead bytes followed by as many continuation bytes as they
// announce; a file that is not gives lines that are not).
bool utf8_text(const std::string &text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (more == 9) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

// Every physical line of `text` at most 75 octets, valid UTF-8 on its own, ended by CR LF.
// Returns the first offending line, or "" when all are well formed.
std::string first_bad_line(const std::string &text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return "(no CR LF at the end) " + text.substr(at, 80);
        const std::string line = text.substr(at, end - at);
        if (line.size() > 75 || line.find_first_of("\r\n") != std::string::npos || !utf8_text(line)) return line;
        at = end + 2;
    }
    return "";
}

// Parse, render in the RFC 5545 layout, parse that again: the second tree is the first (their
// classic renderings, a dump of every property, parameter and value, are equal), and the
// rendering is made of well-formed physical lines.
TEST(Corpus, Rfc5545LayoutRoundTripsTheTree) {
    const std::vector<fs::path> files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << SKED_CORPUS_DIR;
    int trees = 0;
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        const std::string original = read_file(file);
        skedcomponent first = skedparser_parse_string(original.c_str());
        if (first == nullptr) continue;
        ++trees;
        const std::string dump = skedcomponent_as_sked_string(first);
        const std::string rendered = skedcomponent_as_sked_string_with(first, SKED_RENDER_RFC5545);
        skedcomponent_free(first);
        if (utf8_text(original)) {
            EXPECT_EQ(first_bad_line(rendered), "");
        }
        skedcomponent second = skedparser_parse_string(rendered.c_str());
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(std::string(skedcomponent_as_sked_string(second)), dump);
        skedcomponent_free(second);
    }
    EXPECT_GT(trees, 0);
}

}  // namespace
