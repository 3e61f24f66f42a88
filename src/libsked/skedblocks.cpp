// Chunks for the records of a parse; see skedblocks_internal.h.
#include "skedblocks_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "skedcomponent_internal.h"
#include "skedinternal.h"
#include "skedparameter_internal.h"
#include "skedproperty_internal.h"
#include "skedvalue_internal.h"

#ifdef SKED_BLOCKS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace sked::blocks {

namespace {

// A scope's first chunks stand alone; once a parse has filled these, its further chunks are
// cut from slabs of eight, each slab one huge page where the system offers them: a large tree
// then takes one page fault per 2 MB instead of one per 4 kB, and fewer address-translation
// misses. A small parse never touches a slab.
constexpr std::size_t slab_size = std::size_t{2} * 1024 * 1024;
constexpr int chunks_per_slab = static_cast<int>(slab_size / chunk_size);
constexpr int standalone_chunks = 4;
// While a scope cuts from a chunk, the chunk's count holds this much more than its live
// records, so releases during the cutting can never empty it.
constexpr std::int64_t cutting_hold = std::int64_t{1} << 40;

static_assert(alignof(skedcomponent_impl) <= grain && alignof(skedproperty_impl) <= grain &&
              alignof(skedparameter_impl) <= grain && alignof(skedvalue_impl) <= grain &&
              alignof(skedproperty_extra) <= grain && alignof(skedparameter_extra) <= grain);

#ifdef SKED_BLOCKS_ASAN
// Under AddressSanitizer each cut record is preceded by its size and where its text lies,
// so that its release can poison exactly its bytes.
struct Prefix {
    std::size_t need;
    char *text;
    std::size_t text_size;
};
constexpr std::size_t size_prefix = (sizeof(Prefix) + grain - 1) / grain * grain;
#else
constexpr std::size_t size_prefix = 0;
#endif

}  // namespace

constinit thread_local Cutter *detail::current = nullptr;
constinit thread_local Batch *detail::current_batch = nullptr;

namespace {
using detail::current;
using detail::current_batch;
}  // namespace

// A slab counts its chunks that are not freed yet; it lives in its first chunk's header.
struct Slab {
    std::atomic<int> chunks;
};

struct Chunk {
    std::atomic<std::int64_t> live;
    Slab *slab;  // the slab the chunk was cut from, or null for a chunk of its own
};

namespace {

constexpr std::size_t header_size = (sizeof(Chunk) + sizeof(Slab) + grain - 1) / grain * grain;

void drop_slab(Slab *s, int n) {
    if (s->chunks.fetch_sub(n, std::memory_order_acq_rel) != n) return;
    void *base = reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(s) & ~(slab_size - 1));
#ifdef SKED_BLOCKS_ASAN
    ASAN_UNPOISON_MEMORY_REGION(base, slab_size);
#endif
    s->~Slab();
    std::free(base);
}

// A new slab with all its chunks counted, or null.
Slab *new_slab() {
    void *raw = std::aligned_alloc(slab_size, slab_size);
    if (raw == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
    (void)madvise(raw, slab_size, MADV_HUGEPAGE);  // a hint: without it the slab still works
#endif
    auto *s = new (static_cast<char *>(raw) + sizeof(Chunk)) Slab{};
    s->chunks.store(chunks_per_slab, std::memory_order_relaxed);
    return s;
}

Chunk *chunk_of(void *block) {
    return reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(block) & ~(chunk_size - 1));
}

void free_chunk(Chunk *c) {
    Slab *slab = c->slab;
    c->~Chunk();
    if (slab != nullptr) {
        drop_slab(slab, 1);  // the slab's memory stays until its last chunk is freed
        return;
    }
#ifdef SKED_BLOCKS_ASAN
    ASAN_UNPOISON_MEMORY_REGION(c, chunk_size);
#endif
    std::free(c);
}

// Takes `n` off a chunk's count and frees the chunk when that empties it.
void drop(Chunk *c, std::int64_t n) {
    if (c->live.fetch_sub(n, std::memory_order_acq_rel) == n) free_chunk(c);
}

// The scope stops cutting from its chunk: the hold becomes the count of its live records.
void leave_chunk(Cutter &k) {
    if (k.chunk == nullptr) return;
    drop(k.chunk, cutting_hold - k.cut);
    k.chunk = nullptr;
    k.pos = k.end = nullptr;
    k.cut = 0;
}

// A fresh chunk for the scope; false when the heap refuses one. The chunk is an allocation
// request of its own for the failure injection, so that the road of a refused chunk (the
// record then comes from the heap) is tried too.
bool enter_chunk(Cutter &k) {
    leave_chunk(k);
    if (alloc_refused()) return false;
    void *raw = nullptr;
    Slab *slab = nullptr;
    if (k.chunks_made >= standalone_chunks) {
        if (k.slab == nullptr || k.next_in_slab == chunks_per_slab) {
            k.slab = new_slab();
            k.next_in_slab = 0;
        }
        if (k.slab != nullptr) {
            slab = k.slab;
            auto base = reinterpret_cast<std::uintptr_t>(slab) & ~(slab_size - 1);
            raw = reinterpret_cast<void *>(base + static_cast<std::size_t>(k.next_in_slab++) * chunk_size);
        }
    }
    if (raw == nullptr) raw = std::aligned_alloc(chunk_size, chunk_size);
    if (raw == nullptr) return false;
    ++k.chunks_made;
    auto *c = new (raw) Chunk{};
    c->live.store(cutting_hold, std::memory_order_relaxed);
    c->slab = slab;
    k.chunk = c;
    k.pos = static_cast<char *>(raw) + header_size;
    k.end = static_cast<char *>(raw) + chunk_size;
#ifdef SKED_BLOCKS_ASAN
    ASAN_POISON_MEMORY_REGION(k.pos, static_cast<std::size_t>(k.end - k.pos));
#endif
    return true;
}

}  // namespace

Scope::Scope() : outer_(current) { current = &own_; }

Pause::Pause() : paused_(current) { current = nullptr; }

Pause::~Pause() { current = paused_; }

Batch::Batch() : outer_(current_batch) { current_batch = this; }

Batch::~Batch() {
    hand_over();
    current_batch = outer_;
}

void Batch::hand_over() {
    if (chunk_ != nullptr) drop(chunk_, count_);
    chunk_ = nullptr;
    count_ = 0;
}


Scope::~Scope() {
    leave_chunk(own_);
    // The chunks of the last slab that were never cut from are given up.
    if (own_.slab != nullptr && own_.next_in_slab < chunks_per_slab)
        drop_slab(own_.slab, chunks_per_slab - own_.next_in_slab);
    current = outer_;
}

void *detail::record_block_other(std::size_t size, std::size_t text_size, char **text, unsigned char *cut) {
    *text = nullptr;
    if (alloc_refused()) {
        errno = ENOMEM;
        *cut = 0;
        return nullptr;
    }
    Cutter *k = current;
    if (k != nullptr && size + text_size <= largest_cut) {
        // The record at the front of the free part, aligned; its text at the back, where
        // texts of any length follow each other without rounding.
        const std::size_t need = (size + size_prefix + grain - 1) / grain * grain;
        if (static_cast<std::size_t>(k->end - k->pos) >= need + text_size || enter_chunk(*k)) {
            char *block = k->pos + size_prefix;
            k->pos += need;
            k->end -= text_size;
            ++k->cut;
            if (text_size > 0) *text = k->end;
#ifdef SKED_BLOCKS_ASAN
            ASAN_UNPOISON_MEMORY_REGION(block - size_prefix, need);
            if (text_size > 0) ASAN_UNPOISON_MEMORY_REGION(k->end, text_size);
            *reinterpret_cast<Prefix *>(block - size_prefix) = Prefix{need, k->end, text_size};
#endif
            *cut = 1;
            return block;
        }
    }
    *cut = 0;
    void *block = std::malloc(size + text_size);
    if (block == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    if (text_size > 0) *text = static_cast<char *>(block) + size;
    return block;
}

void detail::drop_releases(Chunk *c, long n) { drop(c, n); }

void detail::record_release_other(void *block, unsigned char cut) {
    if (block == nullptr) return;
    if (!cut) {
        std::free(block);
        return;
    }
#ifdef SKED_BLOCKS_ASAN
    char *start = static_cast<char *>(block) - size_prefix;
    const Prefix prefix = *reinterpret_cast<Prefix *>(start);
    ASAN_POISON_MEMORY_REGION(start, prefix.need);
    if (prefix.text_size > 0) ASAN_POISON_MEMORY_REGION(prefix.text, prefix.text_size);
#endif
    if (Batch *b = current_batch)
        b->add(chunk_of(block));
    else
        drop(chunk_of(block), 1);
}

}  // namespace sked::blocks
