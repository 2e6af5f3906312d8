#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/HostStatistics.h"

namespace app {

// Machine figures. Every reader takes the root folder of /proc and /sys ("/" in production) so tests
// read fixture trees. No operation fails: a failed query prints one diagnostic line to standard
// output and yields zeros (or the documented fallback); no figure is ever NaN.
class System {
public:
    enum class Unit { Byte, Kilobyte, Megabyte, Gigabyte };
    static double rawValue(Unit unit);
    // Only an exact match of 1, 1024, 1048576 or 1073741824 gives a unit.
    static std::optional<Unit> unitFromRawValue(double bytes);

    enum class LOAD_AVG { SHORT, LONG };

    enum class ThermalLevel { Normal, Danger, Crisis, NotPublished, Unknown };
    static std::string rawValue(ThermalLevel level);
    static std::optional<ThermalLevel> thermalLevelFromRawValue(const std::string& text);

    struct CPUUsage {
        double system = 0, user = 0, idle = 0, nice = 0;
        double total = 0;  // ticks, not a percentage
    };
    struct Uname {
        std::string sysname, nodename, release, version, machine;
    };
    struct ProcessCounts {
        int64_t processCount = 0;
        int64_t threadCount = 0;
    };
    struct MemoryUsage {
        double free = 0, active = 0, inactive = 0, wired = 0, compressed = 0;  // GiB
    };
    struct Uptime {
        int64_t days = 0, hrs = 0, mins = 0, secs = 0;
    };
    struct PowerLimit {
        double processorSpeed = -1.0;
        int64_t processorCount = -1;
        double schedulerTime = -1.0;
    };

    explicit System(std::filesystem::path root = "/");

    // Percentages of the ticks counted since the previous call on this value (since boot on the
    // first call); all 0 when no tick passed. A counter that fell (a failed read after a good one)
    // counts as 0 for that interval. Keeps the new sample.
    CPUUsage usageCPU();

    static uint64_t PAGE_SIZE();
    static std::string platform();
    // The model identifier: the DMI product name (a Mac reports its identifier there), else the
    // device-tree model; empty when the machine publishes neither.
    static std::string model(const std::filesystem::path& root = "/");
    static Uname uname();
    static int64_t physicalCores(const std::filesystem::path& root = "/");
    static int64_t logicalCores(const std::filesystem::path& root = "/");
    static std::vector<double> loadAverage(LOAD_AVG type = LOAD_AVG::LONG, const std::filesystem::path& root = "/");
    static std::vector<double> machFactor(const std::filesystem::path& root = "/");
    static ProcessCounts processCounts(const std::filesystem::path& root = "/");
    static double physicalMemory(Unit unit = Unit::Gigabyte, const std::filesystem::path& root = "/");

    static MemoryUsage memoryUsage(const std::filesystem::path& root = "/");
    static Uptime uptime(const std::filesystem::path& root = "/");
    static Uptime uptime(const std::filesystem::path& root, std::time_t now);
    static PowerLimit CPUPowerLimit(const std::filesystem::path& root = "/");
    static ThermalLevel thermalLevel(const std::filesystem::path& root = "/");

private:
    static platform::system::HostStatistics::CpuLoad hostCPULoadInfo(const std::filesystem::path& root);
    static platform::system::HostStatistics::BasicInfo hostBasicInfo(const std::filesystem::path& root);
    static platform::system::HostStatistics::LoadInfo hostLoadInfo(const std::filesystem::path& root);
    static platform::system::HostStatistics::ProcessorSetLoad processorLoadInfo(const std::filesystem::path& root);
    static platform::system::HostStatistics::VMStatistics VMStatistics64(const std::filesystem::path& root);

    std::filesystem::path root_;
    platform::system::HostStatistics::CpuLoad loadPrevious{};
};

}  // namespace app
