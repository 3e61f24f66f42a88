/* Scratch-buffer ring and growable text buffers.
 *
 * Every function of the library that returns text hands out either a pointer into a
 * static table or a scratch buffer from a ring of 26 slots. Each thread has its own ring.
 * A scratch buffer belongs to the ring: never free, resize or grow it, and use or copy it
 * before its thread makes 26 further scratch requests (rendering one property makes
 * several), whatever other threads do. A thread's ring is released when the thread ends.
 *
 * A growable buffer is three variables kept by the caller: `buf` (start of a heap block
 * from skedmemory_new_buffer), `pos` (write position inside it) and `buf_size` (its
 * capacity in bytes, never 0). The caller owns the block and releases it with
 * skedmemory_free_buffer. */
#ifndef SKEDMEMORY_H
#define SKEDMEMORY_H

#include <stddef.h>

#include "skeddefs.h"

SKED_BEGIN_DECLS

/* A zero-filled scratch buffer of at least `size` bytes (never fewer than 200), owned by
 * the ring. Null when the heap is exhausted. */
SKED_API void *skedmemory_tmp_buffer(size_t size);

/* A scratch buffer of strlen(str) + 1 bytes (at least 200) holding a copy of `str`.
 * Null when the heap is exhausted. `str` must not be null (argument check). */
SKED_API char *skedmemory_tmp_copy(const char *str);

/* Releases every buffer of the calling thread's ring and empties its slots; the ring stays usable and goes
 * on from the slot it was at. Scratch strings handed out before are invalid after it. Of the
 * blocks released, the thread keeps one of 32 to 64 MiB (a large rendering's) for its next large
 * rendering, most of its pages given back to the system to reclaim when it needs them; it is
 * released when the thread ends. */
SKED_API void skedmemory_free_ring(void);

/* Releases a block that the ring does NOT hold; null is ignored. */
SKED_API void skedmemory_free_tmp_buffer(void *buf);

/* A new zero-filled heap block of `size` bytes, owned by the caller; null on failure. */
SKED_API void *skedmemory_new_buffer(size_t size);

/* The block resized to `size` bytes (contents kept up to the smaller size; it may move).
 * Null on failure, and then the old block is untouched and still the caller's. */
SKED_API void *skedmemory_resize_buffer(void *buf, size_t size);

/* Releases a block from skedmemory_new_buffer or skedmemory_resize_buffer. */
SKED_API void skedmemory_free_buffer(void *buf);

/* Appends `string` and its NUL at *pos, growing the block when the text and its NUL exceed
 * *buf_size, and leaves *pos on the new NUL. buf, *buf, pos, *pos, buf_size and string
 * must be non-null and *buf_size non-zero (argument checks). When the block cannot grow,
 * nothing is written and the three variables are left as they were. */
SKED_API void skedmemory_append_string(char **buf, char **pos, size_t *buf_size, const char *string);

/* Writes the byte `ch` at *pos and advances *pos by one, growing the block so that at
 * least one byte of capacity remains after it. Writes no NUL: end the text by appending a
 * 0 byte. Same argument checks as skedmemory_append_string, without `string`. When the
 * block cannot grow, nothing is written and the three variables are left as they were. */
SKED_API void skedmemory_append_char(char **buf, char **pos, size_t *buf_size, char ch);

SKED_END_DECLS

#endif
