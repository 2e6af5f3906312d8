#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform::system {

// Stand-in for the host statistics of the target platform's kernel, read from /proc and /sys under
// `root` ("/" in production; tests point it at a fixture tree). Every query fills a zeroed record and
// returns 0 on success or an errno value (EINVAL for a file of unexpected shape).
class HostStatistics {
public:
    // Cumulative processor ticks over all processors: system counts irq, softirq and steal time,
    // idle counts iowait, as the target platform folds them.
    struct CpuLoad {
        uint64_t user = 0;
        uint64_t system = 0;
        uint64_t idle = 0;
        uint64_t nice = 0;
    };
    struct BasicInfo {
        int32_t physicalCpu = 0;
        int32_t logicalCpu = 0;
        uint64_t maxMem = 0;  // bytes
    };
    // Load averages as fixed-point figures scaled by 1000. Linux has no Mach factor; it stays 0.
    struct LoadInfo {
        std::array<int32_t, 3> avenrun{};
        std::array<int32_t, 3> machFactor{};
    };
    struct ProcessorSetLoad {
        int32_t taskCount = 0;
        int32_t threadCount = 0;
    };
    // Page counts by class. Linux has no wired class: wired counts memory the kernel cannot evict
    // (unevictable pages, unreclaimable slab, kernel stacks and page tables); compressor counts the
    // pages that the compressed swap cache occupies.
    struct VMStatistics {
        uint64_t freeCount = 0;
        uint64_t activeCount = 0;
        uint64_t inactiveCount = 0;
        uint64_t wireCount = 0;
        uint64_t compressorPageCount = 0;
    };

    static int cpuLoad(const std::filesystem::path& root, CpuLoad& out);
    static int basicInfo(const std::filesystem::path& root, BasicInfo& out);
    static int loadInfo(const std::filesystem::path& root, LoadInfo& out);
    static int processorSetLoad(const std::filesystem::path& root, ProcessorSetLoad& out);
    static int vmStatistics(const std::filesystem::path& root, VMStatistics& out);
    // Boot time in seconds since the epoch ("btime" of /proc/stat).
    static int bootTime(const std::filesystem::path& root, int64_t& seconds);
    // Load averages as /proc/loadavg gives them (what getloadavg reads).
    static int loadAverages(const std::filesystem::path& root, std::array<double, 3>& out);

    static uint64_t pageSize();

    // The machine's model: the DMI product name, else the device-tree model; empty when neither exists.
    static std::string modelName(const std::filesystem::path& root);
};

}  // namespace platform::system
