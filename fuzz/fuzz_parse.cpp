// Whole-text parse road: parse, render, count and strip errors, render again, deep copy,
// free. The same text is then fed through a line source that hands it over in pieces of
// varying size, so the look-ahead, full-piece and split CR LF paths all get exercised.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "sked.h"

namespace {

const char *piece_text = nullptr;
std::size_t piece_len = 0;
std::size_t piece_pos = 0;
unsigned piece_seed = 0;

char *piecewise_source(char *buf, std::size_t size, void *) {
    if (piece_pos >= piece_len) return nullptr;
    // Pieces end at a newline or after a pseudo-random count that is at most size - 1.
    piece_seed = piece_seed * 1103515245u + 12345u;
    std::size_t limit = 1 + (piece_seed >> 16) % (size - 1);
    std::size_t n = 0;
    while (n < limit && piece_pos < piece_len) {
        char c = piece_text[piece_pos++];
        buf[n++] = c;
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return buf;
}

void exercise(skedcomponent root) {
    if (!root) return;
    skedcomponent_as_sked_string(root);
    skedcomponent_count_errors(root);
    skedcomponent_strip_errors(root);
    skedcomponent_as_sked_string(root);
    skedcomponent copy = skedcomponent_new_clone(root);
    if (copy) {
        skedcomponent_as_sked_string(copy);
        skedcomponent_free(copy);
    }
    skedcomponent_free(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The parser reads NUL-terminated text: what follows an embedded NUL is never seen.
    std::string text(reinterpret_cast<const char *>(data), size);
    exercise(skedparser_parse_string(text.c_str()));

    piece_text = text.c_str();
    piece_len = std::strlen(piece_text);
    piece_pos = 0;
    piece_seed = size ? data[0] : 0;
    exercise(skedparser_parse(piecewise_source));
    return 0;
}
