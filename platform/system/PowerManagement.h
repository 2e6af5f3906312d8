#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform::system {

// Result codes of the power and device-registry stand-ins, with the target platform's values so that
// diagnostic lines print the numbers its tools print.
namespace ReturnCode {
constexpr int32_t success = 0;
constexpr int32_t notFound = static_cast<int32_t>(0xE00002F0);
constexpr int32_t stillOpen = static_cast<int32_t>(0xE00002CD);
}  // namespace ReturnCode

// Stand-in for the power manager: processor limits from cpufreq, the thermal warning level from
// the thermal zones' temperatures against their trip points.
class PowerManagement {
public:
    struct CpuPowerStatus {
        std::optional<double> speedLimit;        // percent of the highest frequency currently allowed
        std::optional<int64_t> availableCpus;    // online processors
        std::optional<double> schedulerLimit;    // no Linux counterpart: always absent
    };

    static constexpr uint32_t levelNormal = 0;
    static constexpr uint32_t levelDanger = 5;
    static constexpr uint32_t levelCrisis = 10;

    // ReturnCode::notFound when the machine publishes neither processors nor frequencies.
    static int32_t cpuPowerStatus(const std::filesystem::path& root, CpuPowerStatus& out);
    // ReturnCode::notFound when no thermal zone reports a temperature. A zone at or above a
    // "critical" trip point gives levelCrisis; at or above a "hot" or "passive" one, levelDanger.
    static int32_t thermalWarningLevel(const std::filesystem::path& root, uint32_t& level);
};

}  // namespace platform::system
