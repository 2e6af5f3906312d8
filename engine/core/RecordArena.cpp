#include "engine/core/RecordArena.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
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

// Cutting a piece is a few instructions: threads making records at once spin for it instead of
// sleeping in the kernel (a sleeping mutex cost a tenth of a scan reading on four threads); past a
// few spins the waiter yields, so a holder taken off its processor gets it back.
class SpinLock {
public:
    void lock() noexcept {
        for (int spins = 0; busy_.exchange(true, std::memory_order_acquire);) {
            while (busy_.load(std::memory_order_relaxed)) {
                if (++spins > 64) {
                    std::this_thread::yield();
                } else {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                }
            }
        }
    }
    void unlock() noexcept { busy_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> busy_{false};
};

struct Cutter {
    SpinLock mutex;
    BlockHeader* current = nullptr;  // guarded by mutex
    std::size_t used = 0;            // bytes of current cut so far, header included; guarded by mutex
    // A block made by a thread that found current full while another thread was making one too;
    // the next switch takes it. Guarded by mutex.
    BlockHeader* spare = nullptr;
};

Cutter& cutter() {
    static auto* instance = new Cutter();
    return *instance;
}

std::size_t alignedOffset(std::size_t used, std::size_t alignment) { return (used + alignment - 1) & ~(alignment - 1); }

}  // namespace

void* RecordArena::allocate(std::size_t bytes, std::size_t alignment) {
    if (bytes == 0) bytes = 1;
    if (bytes > kLargestPiece || alignment > alignof(BlockHeader)) throw std::bad_alloc();
    Cutter& state = cutter();
    BlockHeader* made = nullptr;  // mapped outside the lock: faulting a block in takes milliseconds
    BlockHeader* retired = nullptr;
    void* piece = nullptr;
    while (!piece) {
        std::unique_lock lock(state.mutex);
        std::size_t offset = alignedOffset(state.used, alignment);
        if (!state.current || offset + bytes > kBlockSize) {
            if (!made && state.spare) made = std::exchange(state.spare, nullptr);
            if (!made) {
                lock.unlock();
                made = mapBlock();
                continue;
            }
            retired = std::exchange(state.current, made);
            made = nullptr;
            offset = kFirstPiece;
        } else if (made && !state.spare) {
            state.spare = std::exchange(made, nullptr);
        }
        state.used = offset + bytes;
        state.current->holds.fetch_add(1, std::memory_order_relaxed);
        piece = reinterpret_cast<char*>(state.current) + offset;
    }
    if (retired) drop(retired);
    if (made) drop(made);  // another thread's block came first and a spare is already kept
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
