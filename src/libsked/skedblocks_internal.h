// Blocks for the records a parse makes. A parse makes hundreds of thousands of small records
// (components, properties, values, parameters) that usually live and die together; taking
// each from the heap on its own costs a call, a header and a rounding per record, and scatters
// the tree. While a `Scope` is open on a thread, the records that thread makes are cut one
// after another from large chunks instead.
//
// Every record still has a life of its own: it is released on its own (record_release), and
// a chunk goes back to the heap when the last record cut from it is released and no scope is
// cutting from it any more. A record taken out of a parsed tree and kept therefore keeps its
// chunk (256 kB; a chunk of a large parse also keeps the 2 MB slab it was cut from), not the
// whole tree's memory. A chunk counts its live
// records atomically, so records of one chunk may be released by different threads (a
// detached property handed to another thread while the tree stays with the first).
//
// Each record request counts as one allocation for the failure injection of skedinternal.h,
// whether it is cut from a chunk or taken from the heap, and so does each new chunk. A record
// too large for a chunk, or one that needs a new chunk when the heap refuses it, comes from
// the heap.
//
// Under AddressSanitizer a released record's bytes are poisoned, so a use after release is
// still reported; its chunk is returned to the heap (and so checked for leaks) as above.
#ifndef SKEDBLOCKS_INTERNAL_H
#define SKEDBLOCKS_INTERNAL_H

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "skedinternal.h"

#if defined(__SANITIZE_ADDRESS__)
#define SKED_BLOCKS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKED_BLOCKS_ASAN 1
#endif
#endif

namespace sked::blocks {

// A chunk is aligned to its size, so a record finds its chunk's header from its own address.
constexpr std::size_t chunk_size = std::size_t{256} * 1024;
// Records are cut at this alignment; every record member is at most this wide.
constexpr std::size_t grain = 8;
// Larger records (a value holding a long text) come from the heap: a chunk holds many.
constexpr std::size_t largest_cut = 4096;

struct Chunk;
struct Slab;

// Where a scope cuts: the free part of its current chunk and the records cut from it so far,
// the chunks made so far, the slab further chunks come from with the next one to use, and
// the region further slabs come from.
struct Cutter {
    char *pos = nullptr;
    char *end = nullptr;
    Chunk *chunk = nullptr;
    long cut = 0;
    int chunks_made = 0;
    Slab *slab = nullptr;
    int next_in_slab = 0;
    // The region further slabs come from: its next slab and its end (skedblocks.cpp).
    char *region_next = nullptr;
    char *region_end = nullptr;
    int regions_made = 0;
};

// While alive, the calling thread's records come from chunks of this scope. Scopes nest (a
// line source that starts another parse): the inner one cuts from chunks of its own and the
// outer one resumes when the inner one ends. Ending a scope releases nothing that was cut.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    Cutter *outer_;
    Cutter own_;
};

// While alive, the calling thread's records come from the heap again, as outside any scope:
// for code a parse calls that is not the parse's (a line source). A scope opened meanwhile
// cuts from chunks of its own; the paused scope resumes at the end.
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause &) = delete;
    Pause &operator=(const Pause &) = delete;

private:
    Cutter *paused_;
};

// While alive, the calling thread's releases of cut records are counted here and handed to
// their chunks in one step per run of records from the same chunk, instead of one atomic
// step per record: a whole tree is released mostly in the order it was built, chunk after
// chunk. A chunk is never emptied early by this, only later; the end of the batch hands
// over what is left. Batches nest.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // Counts one release of a record of `c`.
    void add(Chunk *c) {
        if (c != chunk_) {
            hand_over();
            chunk_ = c;
        }
        ++count_;
    }

private:
    void hand_over();
    Batch *outer_;
    Chunk *chunk_ = nullptr;
    long count_ = 0;
};

namespace detail {
// Takes `n` releases off the count of `c`, freeing the chunk when that empties it.
void drop_releases(Chunk *c, long n);
}  // namespace detail

// As a Batch, for a loop that releases a whole list of records itself (the free of a tree):
// the run's chunk and count are the caller's own, kept in registers rather than reached
// through the thread's batch, and handed to the chunk when the run moves to another chunk
// and at the end. A record that was not cut is released at once.
class Run {
public:
    Run() = default;
    ~Run() { hand_over(); }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    inline void add(void *block, unsigned char cut);

private:
    void hand_over() {
        if (count_ != 0) detail::drop_releases(chunk_, count_);
        count_ = 0;
    }
    Chunk *chunk_ = nullptr;
    long count_ = 0;
};

// Bytes of the slabs the calling thread's scopes have taken and not yet given back, for
// measurements of what a tree takes: the heap's own figures do not see slabs, which are
// mapped from the system. A slab given back by another thread (a tree freed there) is not
// taken off; spare slabs kept for the thread's next parse are not counted.
long long slab_bytes_in_use();

namespace detail {
// The calling thread's cutter and batch, or null.
extern constinit thread_local Cutter *current;
extern constinit thread_local Batch *current_batch;
// The roads of record_block and record_release that the inline parts below leave out.
void *record_block_other(std::size_t size, std::size_t text_size, char **text, unsigned char *cut);
void record_release_other(void *block, unsigned char cut);
}  // namespace detail

// As record_block below, with `text_size` more bytes for a text that lives and dies with the
// record (*text points at them; null when text_size is 0 or the request fails). The text
// needs no alignment: a cut record's text lies at the far end of its chunk, so that texts of
// any length waste nothing on rounding. Released with the record.
inline void *record_block(std::size_t size, std::size_t text_size, char **text, unsigned char *cut) {
#ifndef SKED_BLOCKS_ASAN
    // The common case, inline: a record cut from the scope's chunk, which has room.
    if (Cutter *k = detail::current) {
        const std::size_t need = (size + grain - 1) / grain * grain;
        if (static_cast<std::size_t>(k->end - k->pos) >= need + text_size && size + text_size <= largest_cut) {
            if (alloc_refused()) {
                errno = ENOMEM;
                *text = nullptr;
                *cut = 0;
                return nullptr;
            }
            char *block = k->pos;
            k->pos += need;
            k->end -= text_size;
            ++k->cut;
            *text = text_size > 0 ? k->end : nullptr;
            *cut = 1;
            return block;
        }
    }
#endif
    return detail::record_block_other(size, text_size, text, cut);
}

// A block of `size` bytes for a record (aligned for any record member), or null when the
// allocation fails (errno ENOMEM; nothing else is set). `*cut` becomes 1 when the block was
// cut from a chunk and 0 when it came from the heap; the record keeps it and hands it back
// to record_release.
inline void *record_block(std::size_t size, unsigned char *cut) {
    char *text;
    return record_block(size, 0, &text, cut);
}

// Releases a block that record_block gave, `cut` as it reported.
inline void record_release(void *block, unsigned char cut) {
#ifndef SKED_BLOCKS_ASAN
    if (cut) {
        if (Batch *b = detail::current_batch) {
            b->add(reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(block) & ~(chunk_size - 1)));
            return;
        }
    }
#endif
    detail::record_release_other(block, cut);
}

// record_release for a caller that holds the calling thread's innermost batch `b`: the
// release is counted into it without looking the batch up.
inline void record_release(Batch &b, void *block, unsigned char cut) {
#ifndef SKED_BLOCKS_ASAN
    if (cut) {
        b.add(reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(block) & ~(chunk_size - 1)));
        return;
    }
#else
    (void)b;
#endif
    detail::record_release_other(block, cut);
}

inline void Run::add(void *block, unsigned char cut) {
#ifndef SKED_BLOCKS_ASAN
    if (cut) {
        Chunk *c = reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(block) & ~(chunk_size - 1));
        if (c == chunk_) [[likely]] {
            ++count_;
            return;
        }
        hand_over();
        chunk_ = c;
        count_ = 1;
        return;
    }
#endif
    detail::record_release_other(block, cut);
}

}  // namespace sked::blocks

#endif
