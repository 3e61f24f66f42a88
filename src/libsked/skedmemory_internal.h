// Library-private side of skedmemory: the ring's state (for tests) and append variants that
// report failure, for renderers that must know whether their text is complete.
#ifndef SKEDMEMORY_INTERNAL_H
#define SKEDMEMORY_INTERNAL_H

#include <cstddef>

#include "skedmemory.h"

namespace sked {

inline constexpr int ring_slots = 26;
inline constexpr std::size_t ring_min_size = 200;

// The calling thread's ring: slot contents, the capacity of each slot's block (0 when
// empty), the slot the next request fills, and whether the first request has emptied the
// slots yet. Each thread has its own; its blocks are released when the thread ends.
namespace ring {
extern thread_local void *buffer_ring[ring_slots];
extern thread_local std::size_t buffer_ring_size[ring_slots];
extern thread_local int buffer_pos;
extern thread_local int initialized;
}  // namespace ring

// As skedmemory_append_string / skedmemory_append_char (same checks, same growth), but
// return 1 on success and 0 when the block could not grow; then nothing was written and
// buf, pos and buf_size are unchanged.
int append_string_checked(char **buf, char **pos, std::size_t *buf_size, const char *string);
int append_char_checked(char **buf, char **pos, std::size_t *buf_size, char ch);
// Appends `len` bytes of `data` (which need not be NUL-terminated) and a NUL, with the growth
// of append_string for a string of that length; *pos ends on the NUL. `data` may be null
// only when len is 0. Returns 1 on success, 0 (nothing changed) when the block cannot grow.
int append_bytes_checked(char **buf, char **pos, std::size_t *buf_size, const char *data,
                         std::size_t len);
// Puts `block`, a heap block of `capacity` bytes (at least ring_min_size) from the library's
// allocator, into the ring slot the next scratch request would fill, and moves the ring on:
// the block becomes a scratch buffer as if skedmemory_tmp_buffer had returned it, without
// the copy (its bytes are left as they are). The slot's previous block is released. For
// renderers that built their text in a growable buffer.
void *ring_adopt(void *block, std::size_t capacity);

// A thread keeps one block the ring releases (through a new block in its slot or
// skedmemory_free_ring) as its spare, when it holds from spare_least to spare_most bytes: the
// larger of it and the spare it has. A rendering that outgrows the small blocks writes into
// the spare, whose pages are still mapped and need neither a fault nor clearing. All of the
// spare but its first 2 MiB is given back to the system to take whenever it needs memory
// (its bytes are then zeros, which no writer reads); the spare is released when the thread
// ends. take_spare gives the block (null when there is none) and its size in *capacity,
// and the thread has no spare from there on.
inline constexpr std::size_t spare_least = std::size_t{32} << 20;  // a large rendering's block
inline constexpr std::size_t spare_most = std::size_t{64} << 20;
namespace ring {
extern thread_local void *spare;
}  // namespace ring
void *take_spare(std::size_t *capacity);

// As append_bytes_checked, without its argument checks, for library code whose buffer is
// known to be valid (the line reader appends every piece of its input through it).
int append_bytes_unchecked(char **buf, char **pos, std::size_t *buf_size, const char *data,
                           std::size_t len);

}  // namespace sked

#endif
