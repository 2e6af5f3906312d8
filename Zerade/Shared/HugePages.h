#pragma once

#include <cstddef>

namespace zerade {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size) with huge pages when they
// are first written. A large buffer then costs a few hundred page faults instead of one per 4 KiB,
// which dominates filling it on machines where a fault is dear. A hint only: failure changes nothing.
void preferHugePages(const void* data, std::size_t size) noexcept;

}  // namespace zerade
