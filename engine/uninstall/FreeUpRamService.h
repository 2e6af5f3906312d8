#pragma once

#include <cstdint>

#include "platform/foundation/URL.h"

namespace kelvra {

// Memory figures of the whole machine, in bytes: pages of the virtual-memory statistics
// (/proc/meminfo) times the page size. When the statistics cannot be read, "Failed to get VM
// statistics." goes to standard error and the figure is 0.
class FreeUpRamService {
public:
    // Active, wired and compressor pages.
    float getMemory() const;
    // Free, active, inactive, wired and compressor pages (Linux keeps no speculative pages).
    float getAllMemory() const;
    // Claiming and writing all memory not in use would push the machine into swap or the
    // out-of-memory killer: nothing is allocated, and the step reports that it freed nothing.
    bool freeUpRam(const platform::foundation::URL& url, std::int32_t fileSize) const;
};

}  // namespace kelvra
