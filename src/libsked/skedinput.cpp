// Parsing from a stdio stream, from a buffer with a length and from a line source with a
// user pointer. The stream and the buffer are read as bytes straight into the line reader
// (sked::detail::ByteInput), so that a NUL byte in them is seen rather than taken for the
// end of a piece; the line source goes through the ordinary protocol.
#include "skedinput.h"

#include <cerrno>
#include <cstdio>
#include <type_traits>

#include "skedcomponent.h"
#include "skederror.h"
#include "skedinternal.h"
#include "skedparser_internal.h"

namespace {

// A stream read in chunks. `in` comes first, so that the reader's ByteInput is the FileInput.
struct FileInput {
    sked::detail::ByteInput in;
    std::FILE *file = nullptr;
    int error = 0;  // errno of the read that failed, or 0
    char chunk[16384];
};
static_assert(std::is_standard_layout_v<FileInput>);

bool refill_file(sked::detail::ByteInput &in) {
    auto &f = *reinterpret_cast<FileInput *>(&in);
    const std::size_t n = std::fread(f.chunk, 1, sizeof f.chunk, f.file);
    if (n == 0) {
        if (std::ferror(f.file)) f.error = errno != 0 ? errno : EIO;
        return false;
    }
    f.in.pos = f.chunk;
    f.in.end = f.chunk + n;
    return true;
}

void set_file_error(int error) {
    skederror_set_errno(SKED_FILE_ERROR);
    errno = error;
}

}  // namespace

extern "C" {

skedcomponent skedparser_parse_file(FILE *f) {
    skederror_stop_here();
    if (f == nullptr) {
        set_file_error(errno != 0 ? errno : EBADF);
        return nullptr;
    }
    FileInput input;
    input.file = f;
    input.in.refill = refill_file;
    errno = 0;  // a failed read that leaves errno alone is reported as EIO
    skedcomponent root = sked::detail::parse_bytes(input.in);
    if (input.error != 0) {
        // A tree of part of the input is not handed out as if it were the whole.
        if (root != nullptr) skedcomponent_free(root);
        set_file_error(input.error);
        return nullptr;
    }
    return root;
}

skedcomponent skedparser_parse_buffer(const char *data, size_t length) {
    SKED_CHECK_ARG(data!=0||length==0);
    sked::detail::ByteInput input;
    input.pos = data;
    input.end = data + length;
    return sked::detail::parse_bytes(input);
}

skedcomponent skedparser_parse_with(skedparser_line_gen_func source, void *user) {
    SKED_CHECK_ARG(source!=0);
    return sked::detail::parse(source, user);
}

}  // extern "C"
