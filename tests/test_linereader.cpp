// The line reader: pieces of a line source become logical lines (joined, unfolded, line
// end removed), read through the string line source.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "sked.h"
#include "skedinternal.h"
#include "skedparser_internal.h"

namespace {

using Lines = std::vector<std::string>;

// Every logical line of `text`, the reader's first empty line included.
Lines read_lines(const std::string &text) {
    // The reader keeps state between calls, so each text starts from a reset reader; otherwise
    // what an earlier test left behind could change how the first pieces of this one are read.
    sked::detail::reset_line_reader();
    sked::detail::string_line_generator_str = text.c_str();
    // A null position makes the source begin at the first character of the string set above.
    sked::detail::string_line_generator_pos = nullptr;
    Lines lines;
    int lineno = 0;
    // A null return ends the input. Each line is a buffer that the caller owns, so it is copied
    // into the vector and then given back.
    while (char *line = skedparser_get_line(sked::detail::string_line_generator, &lineno)) {
        lines.emplace_back(line);
        skedmemory_free_buffer(line);
    }
    // The reader takes the counter by address but leaves it alone, which is also why the printer
    // test below shows #0 on every line.
    EXPECT_EQ(lineno, 0);
    // The pointer refers to storage inside `text`, which may die once the caller is done, so it
    // must not stay in the global source.
    sked::detail::string_line_generator_str = nullptr;
    sked::detail::string_line_generator_pos = nullptr;
    return lines;
}

std::string chars(std::size_t n, char c = 'a') { return std::string(n, c); }

struct Case {
    // Also becomes the test's name suffix, so two entries must still differ after every character
    // other than a letter or digit has turned into an underscore.
    const char *what;
    std::string text;
    Lines lines;  // after the reader's first empty line
};

class LineReader : public ::testing::TestWithParam<Case> {};

// The leading empty line is added here to keep it out of the table. Empty input does not produce
// that line, so it has a test of its own below.
TEST_P(LineReader, ReadsLogicalLines) {
    const Case &c = GetParam();
    Lines expected{""};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(read_lines(c.text), expected);
}

// A piece holds at most 79 characters: 78 and a newline fill the 80-byte buffer exactly.
const std::string s78 = chars(78), s79 = chars(79, 'b'), s158 = chars(158, 'c'), s200 = chars(200);

// Piece limits decide many of these cases: 200 characters arrive as 79, 79 and 42 plus the
// newline, and 78 characters plus CR fill a piece so that LF opens the next. The byte order mark
// is a separate literal because a hex escape takes in every hex digit after it, and the B that
// follows would count as one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReader,
    ::testing::Values(
        // plain and blank lines
        Case{"two lines", "BEGIN:A\nEND:A\n", {"BEGIN:A", "END:A"}},
        Case{"last line without newline", "A:x\nB:y", {"A:x", "B:y"}},
        Case{"blank line is one newline", "A:x\n\nB:y\n", {"A:x", "\n", "B:y"}},
        Case{"only a newline", "\n", {"\n"}},
        Case{"nothing is folded onto a blank line", "\n x\n", {"\n", " x"}},
        // folding
        Case{"fold removes one space", "DESCRIPTION:abc\n def\n", {"DESCRIPTION:abcdef"}},
        Case{"further spaces stay", "A:abc\n  def\n", {"A:abc def"}},
        Case{"several folds", "A:a\n b\n c\nB:d\n", {"A:abc", "B:d"}},
        Case{"a tab folds as a space does", "A:abc\n\tdef\n\t\tg\n", {"A:abcdef\tg"}},
        Case{"tab and space folds mixed", "A:a\r\n b\r\n\tc\r\n", {"A:abc"}},
        Case{"fold of the last line without newline", "A:abc\n d", {"A:abcd"}},
        // long physical lines over several pieces
        Case{"78 characters fill one piece", s78 + "\nB:y\n", {s78, "B:y"}},
        Case{"79 characters: a full piece then the newline", s79 + "\nB:y\n", {s79, "B:y"}},
        Case{"two full pieces", s158 + "\n", {s158}},
        Case{"200 characters in three pieces", s200 + "\nB:y\n", {s200, "B:y"}},
        Case{"full piece without newline at the end", "A:x\n" + s79, {"A:x", s79}},
        Case{"fold after a full piece", s79 + "\n x\n", {s79 + "x"}},
        Case{"a space that opens the next piece of a line is text", s79 + " x\n", {s79 + " x"}},
        Case{"long folded line", s200 + "\n " + s200 + "\n", {s200 + s200}},
        // CR LF line ends behave as LF
        Case{"CR LF", "A:x\r\nB:y\r\n", {"A:x", "B:y"}},
        Case{"CR LF fold", "A:abc\r\n def\r\n", {"A:abcdef"}},
        Case{"CR LF blank line", "A:x\r\n\r\nB:y\r\n", {"A:x", "\n", "B:y"}},
        Case{"CR at the end of a full piece, LF in the next", s78 + "\r\nB:y\r\n", {s78, "B:y"}},
        Case{"CR split from LF, then a fold", s78 + "\r\n x\r\n", {s78 + "x"}},
        Case{"lone CR is a character", "A:x\ry\n", {"A:x\ry"}},
        Case{"CR at the end of input stays", "A:x\r", {"A:x\r"}},
        Case{"CR of an earlier physical line is kept", "A:x\r\r\n \n", {"A:x\r"}},
        // byte order mark
        Case{"BOM at the start is skipped", "\xEF\xBB\xBF" "BEGIN:A\n", {"BEGIN:A"}},
        Case{"BOM elsewhere stays", "A:x\n\xEF\xBB\xBF" "B\n", {"A:x", "\xEF\xBB\xBF" "B"}}),
    [](const ::testing::TestParamInfo<Case> &info) {
        std::string name;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (const char *p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(LineReaderEdges, EmptyInputHasNoLines) { EXPECT_EQ(read_lines(""), Lines{}); }

TEST(LineReaderEdges, EachInputStartsWithItsOwnBom) {
    // The end of one input makes the next piece the start of a new one.
    EXPECT_EQ(read_lines("A:x\n"), (Lines{"", "A:x"}));
    // A mark that is not at the start would come back as text, as in the "BOM elsewhere" case.
    EXPECT_EQ(read_lines("\xEF\xBB\xBF" "B:y\n"), (Lines{"", "B:y"}));
}

TEST(StringLineSource, DeliversLinesInPiecesOfTheBufferSize) {
    sked::detail::string_line_generator_str = "abcdef\ngh";
    sked::detail::string_line_generator_pos = nullptr;
    // Room for four characters and the NUL: "abcd" fills it, "ef" stops after its newline, and
    // "gh" stops at the end of the string.
    char buf[5];
    Lines pieces;
    while (sked::detail::string_line_generator(buf, sizeof buf, nullptr)) pieces.emplace_back(buf);
    EXPECT_EQ(pieces, (Lines{"abcd", "ef\n", "gh"}));
    sked::detail::string_line_generator_str = nullptr;
    sked::detail::string_line_generator_pos = nullptr;
}

TEST(StringLineSource, TestPrinterShowsEveryLineAndClearsTheSource) {
    sked::detail::reset_line_reader();
    testing::internal::CaptureStdout();
    // The blank line comes back as a newline and the printer adds its own, hence the empty row
    // after the third #0.
    sked::detail::print_lines("A:x\n b\n\nB:y");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "#0: \n#0: A:xb\n#0: \n\n#0: B:y\n");
    EXPECT_EQ(sked::detail::string_line_generator_str, nullptr);
    EXPECT_EQ(sked::detail::string_line_generator_pos, nullptr);
}

TEST(LineReaderEdges, AllocationFailureEndsTheLinesCleanly) {
    const std::string text = "A:x\n" + s200 + "\n y\nB:z\n";
    // Request n fails in round n, so each allocation the reader makes gets its turn. The first n
    // beyond the last request runs undisturbed and ends the loop.
    for (long n = 1;; ++n) {
        sked::alloc_fail_at(n, false);
        // Success does not clear errno, so a value from the previous round would look like a
        // failure.
        errno = 0;
        Lines lines = read_lines(text);
        const bool failed = errno == ENOMEM;
        sked::alloc_fail_at(0, false);
        if (!failed) {
            EXPECT_EQ(lines, (Lines{"", "A:x", s200 + "y", "B:z"}));
            break;
        }
        EXPECT_EQ(skederrno, SKED_NEWFAILED_ERROR);
        // Keeps the loop finite if the failures never stop.
        ASSERT_LT(n, 100);
    }
}

}  // namespace
