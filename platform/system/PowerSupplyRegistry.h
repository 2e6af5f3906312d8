#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <variant>

namespace platform::system {

// Stand-in for the device registry entry of the internal battery, over /sys/class/power_supply.
// Properties are asked for by the registry's names and come back in its units: capacities in mAh
// (energy-reporting batteries are converted with their design voltage), time remaining in minutes,
// temperature in hundredths of a degree Celsius.
class PowerSupplyRegistry {
public:
    using Value = std::variant<std::monostate, int64_t, bool>;

    // The first system battery (type "Battery", not a peripheral's) in name order; empty when none.
    static std::filesystem::path findBattery(const std::filesystem::path& root);
    // Monostate when the battery does not publish the property or the name is unknown.
    static Value property(const std::filesystem::path& battery, std::string_view key);
};

}  // namespace platform::system
