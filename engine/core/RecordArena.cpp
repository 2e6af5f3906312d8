#include "engine/core/RecordArena.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define KELVRA_ARENA_ASAN 1
#endif

namespace kelvra {

namespace {

// At the start of every block; the pieces follow it.
struct alignas(64) BlockHeader {
    // Live pieces, plus one while the block is the one pieces are cut from.
    std::atomic<std::size_t> holds{1};
};

constexpr std::size_t kFirstPiece = sizeof(BlockHeader);

std::atomic<std::size_t> gMapped{0};

BlockHeader* mapBlock() {
    const std::size_t size = RecordArena::kBlockSize;
    // Twice the size, then trimmed to an aligned block: a piece finds its block by masking.
    void* mapped = ::mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + size - 1) & ~(size - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + 2 * size - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    // A hint: with it the first piece faults the whole block in as one huge page; where refused,
    // pages fault in one by one as they would anyway. (Populating the block up front by madvise
    // costs several times more than that one fault.)
#if defined(MADV_HUGEPAGE)
    ::madvise(block, size, MADV_HUGEPAGE);
#endif
#if defined(KELVRA_ARENA_ASAN)
    // Records hold heap pointers (their texts): the leak checker must see them.
    __lsan_register_root_region(block, size);
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + kFirstPiece, size - kFirstPiece);
#endif
    gMapped.fetch_add(1, std::memory_order_relaxed);
    return new (block) BlockHeader();
}

void unmapBlock(BlockHeader* block) noexcept {
    block->~BlockHeader();
#if defined(KELVRA_ARENA_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(block, RecordArena::kBlockSize);
    __lsan_unregister_root_region(block, RecordArena::kBlockSize);
#endif
    ::munmap(block, RecordArena::kBlockSize);
    gMapped.fetch_sub(1, std::memory_order_relaxed);
}

void drop(BlockHeader* block) noexcept {
    if (block->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) unmapBlock(block);
}

// Each thread cuts from a block of its own: threads making records at once (the parts of a large
// read) shared one cutter before, and waiting for its lock was a sixth of their time. A thread
// keeps its block until it is full or the thread ends, so at most one partly cut block per live
// thread stays mapped; one whose pieces are all gone is cut again from its start, its memory
// already faulted in.
struct Cutter {
    BlockHeader* current = nullptr;
    std::size_t used = 0;  // bytes of current cut so far, header included

    ~Cutter() {
        if (current) drop(std::exchange(current, nullptr));
    }
};

thread_local Cutter tCutter;

std::size_t alignedOffset(std::size_t used, std::size_t alignment) { return (used + alignment - 1) & ~(alignment - 1); }

}  // namespace

void* RecordArena::allocate(std::size_t bytes, std::size_t alignment) {
    if (bytes == 0) bytes = 1;
    if (bytes > kLargestPiece || alignment > alignof(BlockHeader)) throw std::bad_alloc();
    Cutter& cutter = tCutter;
    // Only this thread cuts from its block, so a block holding just the cutter's count has no
    // piece left anywhere; the acquire orders the last releases' writes before the reuse.
    if (cutter.current && cutter.current->holds.load(std::memory_order_acquire) == 1) cutter.used = kFirstPiece;
    std::size_t offset = alignedOffset(cutter.used, alignment);
    if (!cutter.current || offset + bytes > kBlockSize) {
        BlockHeader* made = mapBlock();
        if (cutter.current) drop(cutter.current);
        cutter.current = made;
        offset = kFirstPiece;
    }
    cutter.used = offset + bytes;
    cutter.current->holds.fetch_add(1, std::memory_order_relaxed);
    void* piece = reinterpret_cast<char*>(cutter.current) + offset;
#if defined(KELVRA_ARENA_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(piece, bytes);
#endif
    return piece;
}

void RecordArena::release(void* piece, std::size_t bytes) noexcept {
    if (!piece) return;
#if defined(KELVRA_ARENA_ASAN)
    ASAN_POISON_MEMORY_REGION(piece, bytes == 0 ? 1 : bytes);
#else
    (void)bytes;
#endif
    drop(reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(piece) & ~(kBlockSize - 1)));
}

std::size_t RecordArena::mappedBlocks() noexcept { return gMapped.load(std::memory_order_relaxed); }

}  // namespace kelvra
