// Chunks for the records of a parse; see skedblocks_internal.h.
#include "skedblocks_internal.h"

#include <algorithm>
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

// A scope's first chunk stands alone; once a parse has filled it, its further chunks are
// cut from slabs of eight, each slab one huge page where the system offers them: a large tree
// then takes one page fault per 2 MB instead of one per 4 kB, and fewer address-translation
// misses. A small parse never touches a slab.
//
// Slabs are mapped from the system several at a time, in regions that double from one slab
// to eight as a parse grows. A slab whose last chunk is freed is given up: kept as one of the
// thread's spares (below) or unmapped, and the slabs that a free of a tree empties one after
// another are given up together. Each call that maps or unmaps takes the address space's
// lock for writing, and while it is held the page faults of the process's other threads wait:
// a 24 MB tree that mapped its twelve slabs one by one (with a hint and an alignment margin
// each) and unmapped them one by one kept the threads of a process that parses in parallel
// waiting on each other. The slabs of a region that its scope never reached are given up
// when the scope ends.
constexpr std::size_t slab_size = std::size_t{2} * 1024 * 1024;
constexpr int chunks_per_slab = static_cast<int>(slab_size / chunk_size);
constexpr int standalone_chunks = 1;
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

#ifndef SKED_BLOCKS_ASAN
constexpr int largest_region_shift = 3;  // a region is at most 2^3 slabs

// `bytes` (a multiple of slab_size) of fresh memory aligned to slab_size, or null. The
// system usually aligns a mapping of whole huge pages by itself; otherwise a larger one is
// trimmed to the aligned part. errno is left as it was.
char *map_region(std::size_t bytes) {
    const int saved = errno;
    constexpr int prot = PROT_READ | PROT_WRITE, flags = MAP_PRIVATE | MAP_ANONYMOUS;
    void *p = mmap(nullptr, bytes, prot, flags, -1, 0);
    if (p != MAP_FAILED && (reinterpret_cast<std::uintptr_t>(p) & (slab_size - 1)) != 0) {
        (void)munmap(p, bytes);
        p = mmap(nullptr, bytes + slab_size, prot, flags, -1, 0);
        if (p != MAP_FAILED) {
            const auto at = reinterpret_cast<std::uintptr_t>(p);
            const std::uintptr_t aligned = (at + slab_size - 1) & ~(slab_size - 1);
            if (aligned != at) (void)munmap(p, aligned - at);
            if (aligned - at != slab_size)
                (void)munmap(reinterpret_cast<void *>(aligned + bytes), at + slab_size - aligned);
            p = reinterpret_cast<void *>(aligned);
        }
    }
    if (p == MAP_FAILED) {
        errno = saved;
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    (void)madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without it the slabs still work
#endif
    errno = saved;
    return static_cast<char *>(p);
}

void unmap_slabs(void *base, std::size_t bytes) {
    const int saved = errno;
    (void)munmap(base, bytes);
    errno = saved;
}

// The thread's spare slabs: freed slabs kept mapped, up to 32 MB, for the thread's next
// parse, which then writes to pages that are already there, with no fault, no clearing by
// the system and no mapping call. A program that parses one large calendar after another
// keeps about one tree's memory this way, as the C library's heap kept the slabs it gave
// before they were mapped here. The spares are unmapped when the thread ends.
// They remember the process that kept them (this_process): a forked child unmaps its copies
// instead of writing into pages it shares with its parent.
constexpr int spare_limit = 16;
struct Spares {
    char *slabs[spare_limit];
    int n = 0;
    long owner = 0;
    constexpr Spares() : slabs{} {}
    ~Spares() { unmap_all(); }
    // Unmaps every spare, neighbours together, in as few calls as the slabs allow.
    void unmap_all() {
        std::sort(slabs, slabs + n);
        for (int i = 0; i < n;) {
            int j = i + 1;
            while (j < n && slabs[j] == slabs[j - 1] + slab_size) ++j;
            unmap_slabs(slabs[i], static_cast<std::size_t>(j - i) * slab_size);
            i = j;
        }
        n = 0;
    }
};
constinit thread_local Spares spares;

// Keeps the slabs of [lo, hi) as spares while there is room and unmaps the rest at once.
void give_up_slabs(char *lo, char *hi) {
    Spares &sp = spares;
    if (sp.n == 0 && lo != hi) sp.owner = this_process();
    while (lo != hi && sp.n < spare_limit) {
        sp.slabs[sp.n++] = lo;
        lo += slab_size;
    }
    if (lo != hi) unmap_slabs(lo, static_cast<std::size_t>(hi - lo));
}

// Emptied slabs not unmapped yet: while a batch of releases is open on the thread, the slabs
// it empties (a whole tree's, mostly one after another) are gathered into one range of
// neighbours, given up in one step when the range cannot grow or the outermost batch ends.
struct Gathered {
    char *lo = nullptr;
    char *hi = nullptr;
};
constinit thread_local Gathered gathered;

void give_up_gathered() {
    if (gathered.lo != gathered.hi) give_up_slabs(gathered.lo, gathered.hi);
    gathered = Gathered{};
}

// An emptied slab: gathered while a batch is open, given up at once otherwise.
void release_slab(char *base) {
    if (detail::current_batch == nullptr) {
        give_up_slabs(base, base + slab_size);
        return;
    }
    Gathered &g = gathered;
    if (g.lo != g.hi) {
        if (base == g.hi) {
            g.hi += slab_size;
            return;
        }
        if (base + slab_size == g.lo) {
            g.lo = base;
            return;
        }
        give_up_gathered();
    }
    g.lo = base;
    g.hi = base + slab_size;
}
#endif

constinit thread_local long long slab_bytes = 0;  // see slab_bytes_in_use

void drop_slab(Slab *s, int n) {
    if (s->chunks.fetch_sub(n, std::memory_order_acq_rel) != n) return;
    slab_bytes -= static_cast<long long>(slab_size);
    void *base = reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(s) & ~(slab_size - 1));
#ifdef SKED_BLOCKS_ASAN
    ASAN_UNPOISON_MEMORY_REGION(base, slab_size);
#endif
    s->~Slab();
#ifdef SKED_BLOCKS_ASAN
    std::free(base);
#else
    release_slab(static_cast<char *>(base));
#endif
}

// A slab's memory for `k`: a spare, the next slab of the scope's region, or the first of a
// new region; null when the system refuses one.
char *take_slab(Cutter &k) {
    char *raw;
#ifdef SKED_BLOCKS_ASAN
    // One heap block per slab, so that the leak checker sees every slab.
    (void)k;
    raw = static_cast<char *>(std::aligned_alloc(slab_size, slab_size));
#else
    if (spares.n > 0 && k.region_next == k.region_end) {
        if (spares.owner == this_process()) return spares.slabs[--spares.n];
        spares.unmap_all();  // a forked child's copies
    }
    if (k.region_next == k.region_end) {
        const int shift = k.regions_made < largest_region_shift ? k.regions_made : largest_region_shift;
        const std::size_t bytes = slab_size << shift;
        char *region = map_region(bytes);
        if (region == nullptr) return nullptr;
        ++k.regions_made;
        k.region_next = region;
        k.region_end = region + bytes;
    }
    raw = k.region_next;
    k.region_next += slab_size;
#endif
    return raw;
}

// A new slab for `k` with all its chunks counted, or null.
Slab *new_slab(Cutter &k) {
    char *raw = take_slab(k);
    if (raw == nullptr) return nullptr;
    slab_bytes += static_cast<long long>(slab_size);
    auto *s = new (raw + sizeof(Chunk)) Slab{};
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
            k.slab = new_slab(k);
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
#ifndef SKED_BLOCKS_ASAN
    if (outer_ == nullptr) give_up_gathered();
#endif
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
#ifndef SKED_BLOCKS_ASAN
    // And the slabs of the region that were never reached, untouched.
    if (own_.region_next != own_.region_end) give_up_slabs(own_.region_next, own_.region_end);
#endif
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

long long slab_bytes_in_use() { return slab_bytes; }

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
