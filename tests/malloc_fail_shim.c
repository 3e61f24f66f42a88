/* Preloaded into a program (LD_PRELOAD) to make its heap allocations fail on purpose, from
 * the start of main on; what the loader and static initialisers allocate is left alone.
 *   SKED_SHIM_FAIL_AT=N   the N-th allocation fails (0 or unset: none does)
 *   SKED_SHIM_EVERY=1     and every one after it
 *   SKED_SHIM_COUNT=path  at exit, the number of allocation requests is written there
 * glibc only: the real allocator is reached through its __libc_* entry points. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *ptr, size_t size);

static int armed;
static long fail_at;
static int fail_every;
static long requests;

static int should_fail(void) {
    if (!armed) return 0;
    ++requests;
    if (fail_at == 0) return 0;
    return requests == fail_at || (fail_every && requests > fail_at);
}

void *malloc(size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

void *realloc(void *ptr, size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(ptr, size);
}

static void write_count(void) {
    const char *path = getenv("SKED_SHIM_COUNT");
    if (!path) return;
    char text[32];
    int n = snprintf(text, sizeof text, "%ld\n", requests);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (n > 0 && write(fd, text, (size_t)n) < 0) n = 0;
    close(fd);
}

typedef int (*main_fn)(int, char **, char **);
static main_fn real_main;

static int armed_main(int argc, char **argv, char **envp) {
    const char *at = getenv("SKED_SHIM_FAIL_AT");
    const char *every = getenv("SKED_SHIM_EVERY");
    fail_at = at ? atol(at) : 0;
    fail_every = every && every[0] == '1';
    atexit(write_count);
    armed = 1;
    return real_main(argc, argv, envp);
}

typedef int (*start_fn)(main_fn, int, char **, void (*)(void), void (*)(void), void (*)(void), void *);

int __libc_start_main(main_fn main, int argc, char **argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void *stack_end) {
    start_fn real = (start_fn)dlsym(RTLD_NEXT, "__libc_start_main");
    real_main = main;
    return real(armed_main, argc, argv, init, fini, rtld_fini, stack_end);
}
