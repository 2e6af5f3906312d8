/*
 * Reports whole-machine memory in bytes from virtual-memory page counts, and freeUpRam reports
 * that nothing was freed.
 */
#include "engine/uninstall/FreeUpRamService.h"

#include <cstdio>

#include "platform/system/HostStatistics.h"

namespace kelvra {

namespace {

// A nonzero result from vmStatistics is failure; the message is written without a trailing
// newline.
bool readStatistics(platform::system::HostStatistics::VMStatistics& statistics) {
    if (platform::system::HostStatistics::vmStatistics("/", statistics) != 0) {
        std::fputs("Failed to get VM statistics.", stderr);
        return false;
    }
    return true;
}

// The product is formed in 64 bits before conversion, so large totals lose precision only at the
// float conversion.
float bytes(std::uint64_t pages) {
    return static_cast<float>(pages * platform::system::HostStatistics::pageSize());
}

}  // namespace

float FreeUpRamService::getMemory() const {
    platform::system::HostStatistics::VMStatistics statistics;
    if (!readStatistics(statistics)) return 0;
    return bytes(statistics.activeCount + statistics.wireCount + statistics.compressorPageCount);
}

float FreeUpRamService::getAllMemory() const {
    platform::system::HostStatistics::VMStatistics statistics;
    if (!readStatistics(statistics)) return 0;
    return bytes(statistics.freeCount + statistics.activeCount + statistics.inactiveCount + statistics.wireCount +
                 statistics.compressorPageCount);
}

bool FreeUpRamService::freeUpRam(const platform::foundation::URL& /*url*/, std::int32_t /*fileSize*/) const {
    return false;
}

}  // namespace kelvra
