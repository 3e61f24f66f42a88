// Scratch-buffer ring and growable text buffers. Every allocation goes through the
// sked::x* wrappers so tests can make it fail.
#include "skedmemory.h"

#include <cstdint>
#include <cstring>
#include <functional>

#include <pthread.h>
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "skedinternal.h"
#include "skedmemory_internal.h"

namespace sked {

namespace ring {
thread_local void *buffer_ring[ring_slots] = {};
thread_local std::size_t buffer_ring_size[ring_slots] = {};
thread_local int buffer_pos = 0;
thread_local int initialized = 0;
thread_local void *spare = nullptr;
thread_local std::size_t spare_size = 0;
thread_local long spare_owner = 0;  // the process that kept the spare (this_process)
}  // namespace ring

namespace {

// Releases a thread's ring when the thread ends, through a thread-specific key whose value
// each thread sets on its first scratch request. A key is used rather than a thread_local
// object with a destructor: registering such a destructor allocates, and glibc aborts the
// process when that allocation fails, while a key set for a low key number allocates nothing
// (should it fail, only that thread's ring is left behind at its end).
pthread_key_t ring_key;
bool ring_key_made = false;

void release_ring_at_thread_end(void *) {
    skedmemory_free_ring();  // which may leave a block as the spare
    xfree(ring::spare);
    ring::spare = nullptr;
    ring::spare_size = 0;
}

// Releases a block of the ring, or keeps it as the thread's spare (see take_spare).
void release_block(void *block, std::size_t capacity) {
    using namespace ring;
    if (block == nullptr || capacity < spare_least || capacity > spare_most || capacity <= spare_size) {
        xfree(block);
        return;
    }
    xfree(spare);
    spare = block;
    spare_size = capacity;
    spare_owner = this_process();
#if defined(MADV_FREE)
    // From the first large-page boundary in the block, so that the large page that holds its
    // start, with the allocator's header, stays whole; to the last whole page of it.
    constexpr std::uintptr_t large_page = std::uintptr_t{1} << 21, page = std::uintptr_t{1} << 12;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = (at + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t to = (at + capacity) & ~(page - 1);
    if (to > from) (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_FREE);
#endif
}

void make_ring_key() { ring_key_made = pthread_key_create(&ring_key, release_ring_at_thread_end) == 0; }

void start_ring() {
    using namespace ring;
    for (int i = 0; i < ring_slots; ++i) {
        buffer_ring[i] = nullptr;
        buffer_ring_size[i] = 0;
    }
    initialized = 1;
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, make_ring_key);
    if (ring_key_made) (void)pthread_setspecific(ring_key, &initialized);
}

// A slot's block is reused for a request it can hold unless it is much larger than the
// request, so one huge rendering does not pin its memory in the ring for good.
constexpr std::size_t reuse_slack = 4096;

bool worth_reusing(std::size_t capacity, std::size_t size) {
    return capacity >= size && (capacity <= reuse_slack || capacity / 2 <= size);
}

// Grows the block so that it holds `needed` bytes, to `new_size` bytes, keeping *pos at the
// same offset. On failure (or a size that does not fit in size_t) leaves all three as they
// were and returns false.
bool grow(char **buf, char **pos, std::size_t *buf_size, std::size_t new_size) {
    std::size_t offset = static_cast<std::size_t>(*pos - *buf);
    void *moved = xrealloc(*buf, new_size);
    if (moved == nullptr) return false;
    *buf = static_cast<char *>(moved);
    *pos = *buf + offset;
    *buf_size = new_size;
    return true;
}

// The growth rule for appending `len` bytes and a NUL: grow only when the text so far, the
// new bytes and the NUL exceed the capacity; then to the final length plus twice the old
// capacity. `data` may point into the block itself.
bool append_bytes(char **buf, char **pos, std::size_t *buf_size, const char *data, std::size_t len) {
    std::size_t data_length = static_cast<std::size_t>(*pos - *buf);
    std::size_t final_length = data_length + len;
    if (final_length + 1 > *buf_size) {
        std::size_t old_size = *buf_size;
        if (len > SIZE_MAX / 4 || old_size > (SIZE_MAX - final_length) / 2) return false;
        // Data taken from inside the block must be found again after it moves.
        std::less<const char *> before;
        bool inside = len > 0 && !before(data, *buf) && before(data, *buf + old_size);
        std::size_t data_offset = inside ? static_cast<std::size_t>(data - *buf) : 0;
        if (!grow(buf, pos, buf_size, final_length + 2 * old_size)) return false;
        if (inside) data = *buf + data_offset;
    }
    if (len > 0) std::memmove(*pos, data, len);
    (*pos)[len] = '\0';
    *pos += len;
    return true;
}

bool append_one(char **buf, char **pos, std::size_t *buf_size, char ch) {
    std::size_t data_length = static_cast<std::size_t>(*pos - *buf);
    // Grow when the character and one byte after it would not fit: to twice the old
    // capacity plus the length plus 3, so at least one byte stays free after the character.
    if (data_length + 2 > *buf_size) {
        std::size_t old_size = *buf_size;
        if (old_size > (SIZE_MAX - data_length - 3) / 2) return false;
        if (!grow(buf, pos, buf_size, 2 * old_size + data_length + 3)) return false;
    }
    **pos = ch;
    ++*pos;
    return true;
}

}  // namespace

// The argument checks of the append family, written in each function so that a failed
// check names the function the caller called.
#define SKED_CHECK_GROWABLE()        \
    SKED_CHECK_ARG(buf!=0);          \
    SKED_CHECK_ARG(*buf!=0);         \
    SKED_CHECK_ARG(pos!=0);          \
    SKED_CHECK_ARG(*pos!=0);         \
    SKED_CHECK_ARG(buf_size!=0);     \
    SKED_CHECK_ARG(*buf_size!=0)

int append_string_checked(char **buf, char **pos, std::size_t *buf_size, const char *string) {
    SKED_CHECK_GROWABLE();
    SKED_CHECK_ARG(string!=0);
    return append_bytes(buf, pos, buf_size, string, std::strlen(string)) ? 1 : 0;
}

int append_char_checked(char **buf, char **pos, std::size_t *buf_size, char ch) {
    SKED_CHECK_GROWABLE();
    return append_one(buf, pos, buf_size, ch) ? 1 : 0;
}

int append_bytes_checked(char **buf, char **pos, std::size_t *buf_size, const char *data,
                         std::size_t len) {
    SKED_CHECK_GROWABLE();
    SKED_CHECK_ARG(data!=0||len==0);
    return append_bytes(buf, pos, buf_size, data, len) ? 1 : 0;
}

int append_bytes_unchecked(char **buf, char **pos, std::size_t *buf_size, const char *data,
                           std::size_t len) {
    return append_bytes(buf, pos, buf_size, data, len) ? 1 : 0;
}

void *ring_adopt(void *block, std::size_t capacity) {
    using namespace ring;
    if (!initialized) start_ring();
    release_block(buffer_ring[buffer_pos], buffer_ring_size[buffer_pos]);
    buffer_ring[buffer_pos] = block;
    buffer_ring_size[buffer_pos] = capacity;
    if (++buffer_pos > ring_slots - 1) buffer_pos = 0;
    return block;
}

void *take_spare(std::size_t *capacity) {
    void *block = ring::spare;
    *capacity = ring::spare_size;
    ring::spare = nullptr;
    ring::spare_size = 0;
    if (block != nullptr && ring::spare_owner != this_process()) {
        xfree(block);
        *capacity = 0;
        return nullptr;
    }
    return block;
}

}  // namespace sked

using namespace sked;
using namespace sked::ring;

void *skedmemory_tmp_buffer(size_t size) {
    if (!initialized) start_ring();
    if (size < ring_min_size) size = ring_min_size;

    void *block = buffer_ring[buffer_pos];
    if (block == nullptr || !worth_reusing(buffer_ring_size[buffer_pos], size)) {
        release_block(block, buffer_ring_size[buffer_pos]);
        buffer_ring[buffer_pos] = nullptr;
        buffer_ring_size[buffer_pos] = 0;
        block = xmalloc(size);
        // Out of memory: the slot stays empty and does not count as used, so the ring
        // position is unchanged.
        if (block == nullptr) return nullptr;
        buffer_ring[buffer_pos] = block;
        buffer_ring_size[buffer_pos] = size;
    }
    std::memset(block, 0, size);

    if (++buffer_pos > ring_slots - 1) buffer_pos = 0;
    return block;
}

char *skedmemory_tmp_copy(const char *str) {
    SKED_CHECK_ARG(str!=0);
    std::size_t n = std::strlen(str) + 1;
    char *copy = static_cast<char *>(skedmemory_tmp_buffer(n));
    if (copy != nullptr) std::memcpy(copy, str, n);
    return copy;
}

void skedmemory_free_ring(void) {
    for (int i = 0; i < ring_slots; ++i) {
        release_block(buffer_ring[i], buffer_ring_size[i]);
        buffer_ring[i] = nullptr;
        buffer_ring_size[i] = 0;
    }
    // The next request starts the ring again, which also arms its release at the thread's end.
    initialized = 0;
}

void skedmemory_free_tmp_buffer(void *buf) {
    if (buf != nullptr) xfree(buf);
}

void *skedmemory_new_buffer(size_t size) {
    void *block = xmalloc(size);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
}

void *skedmemory_resize_buffer(void *buf, size_t size) { return xrealloc(buf, size); }

void skedmemory_free_buffer(void *buf) { xfree(buf); }

void skedmemory_append_string(char **buf, char **pos, size_t *buf_size, const char *string) {
    SKED_CHECK_GROWABLE();
    SKED_CHECK_ARG(string!=0);
    append_bytes(buf, pos, buf_size, string, std::strlen(string));
}

void skedmemory_append_char(char **buf, char **pos, size_t *buf_size, char ch) {
    SKED_CHECK_GROWABLE();
    append_one(buf, pos, buf_size, ch);
}
