// Library-private helpers shared by every module; not installed, not part of the C API.
#ifndef SKEDINTERNAL_H
#define SKEDINTERNAL_H

#include <cstddef>
#include <type_traits>

#include "skederror.h"

#ifdef __FILE_NAME__
#define SKED_FILE __FILE_NAME__
#else
#define SKED_FILE __FILE__
#endif

namespace sked {

// What an internal road that can fail tells its caller. `refused`: the input is not
// acceptable (a name or text that does not fit); `out_of_memory`: an allocation failed.
// Callers test the status they are given; errno and skederrno are set for the library's
// user at the public edge only, and never read back to learn what happened.
enum class Status : unsigned char { ok, refused, out_of_memory };

// Enumerations at the entry points. Every public enumeration has int as its fixed underlying
// type in C++ (SKED_ENUM_INT, skeddefs.h), so whatever number a C caller passes (1000, -5) is a
// value of the type and reading it is defined. Library code turns an enumeration into the
// number it holds, and a number into an enumeration, through these two and nothing else
// (no memcpy tricks, no casts of its own); the assertion keeps a new enumeration declared
// without SKED_ENUM_INT from slipping through.
// (A plain int passes through both unchanged, for families whose datum is a number.)
template <class E>
constexpr bool is_int_like() {
    if constexpr (std::is_enum_v<E>)
        return std::is_same_v<std::underlying_type_t<E>, int>;
    else
        return std::is_same_v<E, int>;
}
template <class E>
constexpr int to_int(E e) noexcept {
    static_assert(is_int_like<E>(), "declare the enumeration with SKED_ENUM_INT");
    return static_cast<int>(e);
}
template <class E>
constexpr E from_int(int v) noexcept {
    static_assert(is_int_like<E>(), "declare the enumeration with SKED_ENUM_INT");
    return static_cast<E>(v);
}

// The one tag check of the object model's records: whether the record at `record` carries
// `tag` (its NUL included) at byte `offset`, where that record type keeps its `id`. The bytes
// are compared one at a time and the comparison stops at the first difference, so a record
// of another type, whose tag is shorter or elsewhere, is not read past its own tag.
template <std::size_t N>
bool has_tag(const void *record, std::size_t offset, const char (&tag)[N]) noexcept {
    const unsigned char *p = static_cast<const unsigned char *>(record) + offset;
    for (std::size_t i = 0; i < N; ++i)
        if (p[i] != static_cast<unsigned char>(tag[i])) return false;
    return true;
}

// Handle casts, written once. A handle of the C API points at its record: the object model's
// handle types are pointers to their records already, pvl's handles are void pointers.
template <class Impl, class Handle>
Impl *to_impl(Handle h) noexcept {
    return static_cast<Impl *>(h);
}
template <class Handle, class Impl>
Handle to_handle(Impl *p) noexcept {
    return static_cast<Handle>(p);
}

// Prints "file:line: function: Assertion `cond' failed." and aborts. Never returns.
[[noreturn]] void assert_fail(const char *cond, const char *file, int line, const char *func);

// Prints "function(), file:line: message" on standard error and aborts. Never returns.
[[noreturn]] void usage_fail(const char *func, const char *file, int line, const char *msg,
                             bool stop_here_first);

// Every heap allocation of the library goes through these four, so that tests can make
// allocations fail on purpose (see alloc_fail_at). They behave like the standard ones.
void *xmalloc(std::size_t size);
void *xcalloc(std::size_t count, std::size_t size);
void *xrealloc(void *ptr, std::size_t size);
char *xstrdup(const char *s);
void xfree(void *ptr);

namespace detail {
// The calling thread's failure injection state (see alloc_fail_at and alloc_leave_errno).
extern constinit thread_local long alloc_fail_at_n;     // 0: no injection
extern constinit thread_local long alloc_request_count;
extern constinit thread_local int alloc_errno_left;     // 0: errno as the C library leaves it
// alloc_refused for a request already counted while injection or the errno hook is on.
bool alloc_refused_armed();
}  // namespace detail

// Counts one allocation request, as each of the four above does, and tells whether failure
// injection makes it fail: for allocators of the library that take their memory elsewhere
// (skedblocks_internal.h), so that injection and the errno hook below reach their requests
// too. Inline: a parse asks for a record block per object.
inline bool alloc_refused() {
    ++detail::alloc_request_count;
    if (detail::alloc_fail_at_n == 0 && detail::alloc_errno_left == 0) [[likely]] return false;
    return detail::alloc_refused_armed();
}

// Test hook: with n > 0, the n-th allocation from now fails, and with `every` also each one
// after it. n == 0 turns failure injection off. Returns nothing; see alloc_count.
void alloc_fail_at(long n, bool every);
// The calling thread's count of skederror_stop_here calls, for tests.
unsigned &stop_count();

// Number of allocation requests of the calling thread since its last alloc_fail_at call.
long alloc_count();
// Number of blocks the calling thread has allocated through these wrappers and not yet
// released (scratch-ring slots included). Tests compare it before and after a road, so a
// leak fails every build, not only the sanitizer one.
long alloc_live();
// Test hook: with e != 0 every allocation that succeeds leaves errno at e, as the C library
// may on success (glibc, when the heap cannot grow with brk, takes the memory from mmap and
// leaves ENOMEM behind). 0 turns it off. Both hooks act on the calling thread only.
void alloc_leave_errno(int e);

// The calling process (its id). Memory a thread keeps for its next use (spare blocks and
// slabs) remembers the process that kept it: a child process that fork made has a copy whose
// pages it shares with its parent until either writes them, and writing them would copy each
// page first, which costs more than fresh memory. The child frees its copy instead.
long this_process();

// ---- Messages that quote a text ----------------------------------------------------------

// A heap text (release with xfree) "<head>'<text>'", or null when memory runs out. `text`
// is quoted whole when it has at most `whole_up_to` bytes, else as its first `cut_to`
// bytes followed by "..." inside the quotes. With SIZE_MAX as `whole_up_to` it is always
// quoted whole, however long.
char *quote_message(const char *head, const char *text, std::size_t whole_up_to,
                    std::size_t cut_to);

// ---- Numbers -----------------------------------------------------------------------------

// The number the decimal text at `text`, ["+" / "-"] 1*DIGIT ["." 1*DIGIT], stands for,
// correctly rounded and read the same under every locale (strtod stops at the '.' where the
// locale writes decimal commas and would read "37.38" as 37). Reading ends at the first
// character that does not fit. Beyond the range of a double it is an infinity of its sign,
// below it a zero of its sign; a text with no digits reads as 0.
double decimal_value(const char *text);

}  // namespace sked

namespace sked::detail {
constexpr const char *check_site(const char *here) { return here; }
constexpr const char *check_site(const char *, const char *named) { return named; }
}  // namespace sked::detail

// Argument check: counts a stop, then stops the process when the condition is false.
// Never compiled out. Write the condition without spaces, as it should read in the message:
// SKED_CHECK_ARG(component!=0) reports "(component!=0)". The message names the enclosing
// function, or the public function given second, for code that runs on its behalf:
// SKED_CHECK_ARG(kind_string!=0, "skedcomponent_as_sked_string").
#define SKED_CHECK_ARG(cond, ...)                                                          \
    do {                                                                                   \
        skederror_stop_here();                                                             \
        if (!(cond))                                                                       \
            ::sked::assert_fail("(" #cond ")", SKED_FILE, __LINE__,                        \
                                ::sked::detail::check_site(__func__ __VA_OPT__(, ) __VA_ARGS__)); \
    } while (0)

// Usage error: "func(), file:line: message" on standard error, then abort.
#define SKED_USAGE_ERROR(msg) ::sked::usage_fail(__func__, SKED_FILE, __LINE__, (msg), false)
// The component operations count a stop between the message and the abort.
#define SKED_USAGE_ERROR_STOP(msg) ::sked::usage_fail(__func__, SKED_FILE, __LINE__, (msg), true)

#endif
