/*
 * Advises only the whole 2 MiB-aligned pages lying inside the buffer, never any memory beyond it.
 */
#include "Zerade/Shared/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace zerade {

void preferHugePages(const void* data, std::size_t size) noexcept {
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Example: start 0x1000 and size 5 MiB give first 0x200000 and last 0x400000, so exactly one
    // huge page is advised.
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (start + size) & ~(hugePage - 1);
    if (size < hugePage || last <= first) return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace zerade
