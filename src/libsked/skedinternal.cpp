#include "skedinternal.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

namespace sked {

void assert_fail(const char *cond, const char *file, int line, const char *func) {
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, cond);
    std::fflush(stderr);
    std::abort();
}

void usage_fail(const char *func, const char *file, int line, const char *msg, bool stop_here_first) {
    std::fprintf(stderr, "%s(), %s:%d: %s\n", func, file, line, msg);
    std::fflush(stderr);
    if (stop_here_first) skederror_stop_here();
    std::abort();
}

// The test hooks, per thread: a test in one thread must not make another thread's
// allocations fail.
constinit thread_local long detail::alloc_fail_at_n = 0;
constinit thread_local long detail::alloc_request_count = 0;
constinit thread_local int detail::alloc_errno_left = 0;

namespace {
thread_local bool fail_every = false;
thread_local long live_blocks = 0;   // blocks this thread allocated and has not freed

inline bool should_fail() {
    ++detail::alloc_request_count;
    if (detail::alloc_fail_at_n == 0) [[likely]] return false;
    if (detail::alloc_request_count == detail::alloc_fail_at_n) return true;
    return fail_every && detail::alloc_request_count > detail::alloc_fail_at_n;
}

inline void *allocated(void *block) {
    if (block != nullptr) {
        ++live_blocks;
        if (detail::alloc_errno_left != 0) [[unlikely]] errno = detail::alloc_errno_left;
    }
    return block;
}
}  // namespace

void alloc_fail_at(long n, bool every) {
    detail::alloc_fail_at_n = n;
    fail_every = every;
    detail::alloc_request_count = 0;
}

long alloc_count() { return detail::alloc_request_count; }

long alloc_live() { return live_blocks; }

void alloc_leave_errno(int e) { detail::alloc_errno_left = e; }

long this_process() {
#if __has_include(<unistd.h>)
    return static_cast<long>(getpid());
#else
    return 1;
#endif
}

bool detail::alloc_refused_armed() {
    const long n = detail::alloc_fail_at_n, count = detail::alloc_request_count;
    if (n != 0 && (count == n || (fail_every && count > n))) return true;
    // A request that succeeds may leave errno behind, as above; the block it asked for is
    // not one of ours, so it is not counted live here.
    if (detail::alloc_errno_left != 0) errno = detail::alloc_errno_left;
    return false;
}

void *xmalloc(std::size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return allocated(std::malloc(size));
}

void *xcalloc(std::size_t count, std::size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return allocated(std::calloc(count, size));
}

void *xrealloc(void *ptr, std::size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    if (ptr == nullptr) return allocated(std::realloc(ptr, size));
    void *moved = std::realloc(ptr, size);
    // A block that moved or grew is still one block; realloc(p, 0) may free p and give null.
    if (moved == nullptr && size == 0) --live_blocks;
    if (moved != nullptr && detail::alloc_errno_left != 0) [[unlikely]] errno = detail::alloc_errno_left;
    return moved;
}

char *xstrdup(const char *s) {
    std::size_t n = std::strlen(s) + 1;
    char *copy = static_cast<char *>(xmalloc(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

void xfree(void *ptr) {
    if (ptr != nullptr) --live_blocks;
    std::free(ptr);
}

char *quote_message(const char *head, const char *text, std::size_t whole_up_to,
                    std::size_t cut_to) {
    // Measure only as far as the decision needs: a cut text may be far longer than it shows.
    std::size_t text_len = 0;
    while (text_len <= whole_up_to && text[text_len] != '\0') ++text_len;
    const bool cut = text_len > whole_up_to;
    if (cut) text_len = cut_to;
    const std::size_t head_len = std::strlen(head);
    char *out = static_cast<char *>(xmalloc(head_len + text_len + (cut ? 3 : 0) + 3));
    if (out == nullptr) return nullptr;
    char *p = out;
    std::memcpy(p, head, head_len);
    p += head_len;
    *p++ = '\'';
    std::memcpy(p, text, text_len);
    p += text_len;
    if (cut) {
        std::memcpy(p, "...", 3);
        p += 3;
    }
    *p++ = '\'';
    *p = '\0';
    return out;
}

double decimal_value(const char *text) {
    const char *p = text;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const char *end = p;
    while (*end >= '0' && *end <= '9') ++end;
    const char *integer_end = end;
    if (*end == '.' && end[1] >= '0' && end[1] <= '9') {
        ++end;
        while (*end >= '0' && *end <= '9') ++end;
    }
    double d = 0;
    const std::from_chars_result r = std::from_chars(p, end, d, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) {
        // Without an exponent only a long run of integer digits overflows; anything else out
        // of range is a fraction too small for a double.
        bool large = false;
        for (const char *q = p; q != integer_end; ++q) large = large || *q != '0';
        d = large ? HUGE_VAL : 0.0;
    } else if (r.ec != std::errc()) {
        d = 0;
    }
    return negative ? -d : d;
}

}  // namespace sked
