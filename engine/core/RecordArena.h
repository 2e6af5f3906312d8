#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace kelvra {

// Memory for scan records: each piece (a record with its shared_ptr control block) is cut from a
// 2 MiB block that faults in as one huge page where the system gives one. A scan keeps 10^5 records
// at once, and faulting their memory in one 4 KiB page at a time cost more than building them. Each
// thread cuts from a block of its own. A block returns to the system when its last piece is released
// and no thread cuts from it any more; a piece's room is not reused before the whole block is free,
// so this suits records that are made and dropped together (a scan's results), not long-lived odd
// ones. Every live thread that made records keeps at most one block mapped.
class RecordArena {
public:
    static constexpr std::size_t kBlockSize = std::size_t{2} << 20;
    // Larger pieces are refused (std::bad_alloc): the arena is meant for records.
    static constexpr std::size_t kLargestPiece = 4096;

    static void* allocate(std::size_t bytes, std::size_t alignment);
    // `bytes` as given to allocate.
    static void release(void* piece, std::size_t bytes) noexcept;
    // Blocks mapped now, those threads cut from included.
    static std::size_t mappedBlocks() noexcept;
};

template <class T>
struct RecordAllocator {
    using value_type = T;
    RecordAllocator() noexcept = default;
    template <class U>
    RecordAllocator(const RecordAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return static_cast<T*>(RecordArena::allocate(count * sizeof(T), alignof(T))); }
    void deallocate(T* piece, std::size_t count) noexcept { RecordArena::release(piece, count * sizeof(T)); }
    template <class U>
    bool operator==(const RecordAllocator<U>&) const noexcept {
        return true;
    }
};

// A shared record (one allocation with its control block) from the arena.
template <class T, class... Args>
std::shared_ptr<T> makeArenaShared(Args&&... args) {
    return std::allocate_shared<T>(RecordAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace kelvra
