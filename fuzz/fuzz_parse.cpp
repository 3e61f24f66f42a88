// Whole-text parse road: parse, render, count and strip errors, render again, deep copy,
// free. The same text is then fed through a line source (handed its state through the user
// pointer) that hands it over in pieces of varying size, so the look-ahead, full-piece and
// split CR LF paths all get exercised; and the raw bytes, NUL bytes included, go through the
// buffer entry point whole and cut at lengths drawn from the input. The string, the buffer
// and a line source of the largest pieces must give the same tree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "sked.h"

namespace {

struct Pieces {
    const char *text = nullptr;
    std::size_t len = 0;
    std::size_t pos = 0;
    unsigned seed = 0;
};

char *piecewise_source(char *buf, std::size_t size, void *user) {
    Pieces &p = *static_cast<Pieces *>(user);
    if (p.pos >= p.len) return nullptr;
    // Pieces end at a newline or after a pseudo-random count that is at most size - 1.
    p.seed = p.seed * 1103515245u + 12345u;
    std::size_t limit = 1 + (p.seed >> 16) % (size - 1);
    std::size_t n = 0;
    while (n < limit && p.pos < p.len) {
        char c = p.text[p.pos++];
        buf[n++] = c;
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return buf;
}

// The pieces of the line-source protocol at their largest: the rest of a physical line, or
// as much of it as fits.
char *full_piece_source(char *buf, std::size_t size, void *user) {
    Pieces &p = *static_cast<Pieces *>(user);
    if (p.pos >= p.len) return nullptr;
    std::size_t n = 0;
    while (n < size - 1 && p.pos < p.len) {
        const char c = p.text[p.pos++];
        buf[n++] = c;
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return buf;
}

// The rendering of a tree, which is then freed; empty for no tree.
std::string rendering(skedcomponent root) {
    if (!root) return {};
    const char *text = skedcomponent_as_sked_string(root);
    std::string out = text != nullptr ? text : "<no text>";
    skedcomponent_free(root);
    return out;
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

    Pieces pieces;
    pieces.text = text.c_str();
    pieces.len = std::strlen(pieces.text);
    pieces.seed = size ? data[0] : 0;
    exercise(skedparser_parse_with(piecewise_source, &pieces));

    // A string and a buffer are read by physical lines, a line source by pieces: both must
    // give the same tree.
    Pieces full;
    full.text = text.c_str();
    full.len = std::strlen(full.text);
    const std::string by_pieces = rendering(skedparser_parse_with(full_piece_source, &full));
    if (rendering(skedparser_parse_string(text.c_str())) != by_pieces) __builtin_trap();
    {
        std::unique_ptr<char[]> exact(new char[full.len > 0 ? full.len : 1]);
        if (full.len > 0) std::memcpy(exact.get(), text.c_str(), full.len);
        if (rendering(skedparser_parse_buffer(exact.get(), full.len)) != by_pieces) __builtin_trap();
    }

    // Each buffer is a heap block of exactly its length, so a read past it shows.
    unsigned seed = size ? data[size - 1] : 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t len = size;
        if (i > 0) {
            seed = seed * 1103515245u + 12345u;
            len = (seed >> 8) % (size + 1);
        }
        std::unique_ptr<char[]> exact(new char[len > 0 ? len : 1]);
        if (len > 0) std::memcpy(exact.get(), data, len);
        exercise(skedparser_parse_buffer(exact.get(), len));
    }
    return 0;
}
