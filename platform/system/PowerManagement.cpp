/*
 * Derives processor power and thermal states from sysfs. cpuPowerStatus combines the logical
 * processor count from HostStatistics with cpu0's frequency limits. thermalWarningLevel raises a
 * warning level for each thermal zone trip point that the current temperature has reached.
 */
#include "platform/system/PowerManagement.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system/HostStatistics.h"
#include "platform/system/KernelFiles.h"

namespace platform::system {

int32_t PowerManagement::cpuPowerStatus(const std::filesystem::path& root, CpuPowerStatus& out) {
    out = {};
    HostStatistics::BasicInfo basic;
    if (HostStatistics::basicInfo(root, basic) == 0 && basic.logicalCpu > 0) out.availableCpus = basic.logicalCpu;
    const auto cpufreq = root / "sys/devices/system/cpu/cpu0/cpufreq";
    const auto allowed = KernelFiles::readInteger(cpufreq / "scaling_max_freq");
    const auto highest = KernelFiles::readInteger(cpufreq / "cpuinfo_max_freq");
    if (allowed && highest && *highest > 0) {
        // This is the percentage of the hardware maximum that is currently allowed: 1800000 over
        // 2400000 kHz gives 75.
        out.speedLimit = static_cast<double>(*allowed) * 100.0 / static_cast<double>(*highest);
    }
    // Either figure alone counts as success; notFound is reported only when both are missing.
    if (!out.availableCpus && !out.speedLimit) return ReturnCode::notFound;
    return ReturnCode::success;
}

int32_t PowerManagement::thermalWarningLevel(const std::filesystem::path& root, uint32_t& level) {
    level = levelNormal;
    std::error_code ec;
    std::vector<std::filesystem::path> zones;
    for (const auto& entry : std::filesystem::directory_iterator(root / "sys/class/thermal", ec)) {
        if (entry.path().filename().string().rfind("thermal_zone", 0) == 0) zones.push_back(entry.path());
    }
    std::sort(zones.begin(), zones.end());
    bool published = false;
    for (const auto& zone : zones) {
        const auto temp = KernelFiles::readInteger(zone / "temp");
        if (!temp) continue;
        published = true;
        for (int trip = 0; trip < 64; ++trip) {
            const std::string prefix = "trip_point_" + std::to_string(trip) + "_";
            const auto type = KernelFiles::readLine(zone / (prefix + "type"));
            // Trip points are numbered from 0 without gaps, so the first missing type ends that
            // zone's scan; at most 64 are checked.
            if (!type) break;
            const auto limit = KernelFiles::readInteger(zone / (prefix + "temp"));
            if (!limit || *limit <= 0 || *temp < *limit) continue;
            if (*type == "critical") {
                // std::max keeps the highest level over all zones and trips. Other trip types,
                // such as active, change nothing.
                level = std::max(level, levelCrisis);
            } else if (*type == "hot" || *type == "passive") {
                level = std::max(level, levelDanger);
            }
        }
    }
    // A zone counts once its temperature reads, even when no trip is reached, so notFound means no
    // zone reported a temperature.
    return published ? ReturnCode::success : ReturnCode::notFound;
}

}  // namespace platform::system
