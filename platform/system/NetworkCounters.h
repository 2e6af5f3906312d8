#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::system {

// Stand-in for the interface list with its byte counters, over /sys/class/net.
class NetworkCounters {
public:
    static constexpr uint32_t flagUp = 0x1;
    static constexpr uint32_t flagRunning = 0x40;

    struct Interface {
        std::string name;
        uint32_t flags = 0;
        bool hasStatistics = false;
        uint64_t receivedBytes = 0;
        uint64_t sentBytes = 0;
    };

    // Every interface in name order; nothing when the interface list itself cannot be read.
    static std::optional<std::vector<Interface>> interfaces(const std::filesystem::path& root);
};

}  // namespace platform::system
