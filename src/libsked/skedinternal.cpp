#include "skedinternal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {
long fail_at = 0;       // 0: no injection
bool fail_every = false;
long request_count = 0;

bool should_fail() {
    ++request_count;
    if (fail_at == 0) return false;
    if (request_count == fail_at) return true;
    return fail_every && request_count > fail_at;
}
}  // namespace

void alloc_fail_at(long n, bool every) {
    fail_at = n;
    fail_every = every;
    request_count = 0;
}

long alloc_count() { return request_count; }

void *xmalloc(std::size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::malloc(size);
}

void *xcalloc(std::size_t count, std::size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::calloc(count, size);
}

void *xrealloc(void *ptr, std::size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::realloc(ptr, size);
}

char *xstrdup(const char *s) {
    std::size_t n = std::strlen(s) + 1;
    char *copy = static_cast<char *>(xmalloc(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

void xfree(void *ptr) { std::free(ptr); }

}  // namespace sked
