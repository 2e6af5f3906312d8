/*
 * Reads the system battery's files under sys/class/power_supply and converts them to the
 * registry's keys and units. findBattery picks the battery directory once, and property sends each
 * key to a helper that rereads the needed files through KernelFiles, so nothing is kept between
 * calls. A missing file makes its helper return monostate. Capacities and times try kernel file
 * variants in a fixed order before giving up.
 */
#include "platform/system/PowerSupplyRegistry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/KernelFiles.h"

namespace platform::system {

namespace {

std::optional<int64_t> integer(const std::filesystem::path& battery, const char* name) {
    return KernelFiles::readInteger(battery / name);
}

std::string chargeState(const std::filesystem::path& battery) {
    return KernelFiles::readLine(battery / "status").value_or("");
}

// A capacity in mAh from the charge_* (µAh) or energy_* (µWh) variant of `suffix`.
PowerSupplyRegistry::Value capacity(const std::filesystem::path& battery, const std::string& suffix) {
    // charge_ files win; dividing µAh by 1000 gives mAh, so charge_now 4200000 becomes 4200.
    if (auto charge = integer(battery, ("charge_" + suffix).c_str())) return *charge / 1000;
    auto energy = integer(battery, ("energy_" + suffix).c_str());
    if (!energy) return std::monostate{};
    auto volts = integer(battery, "voltage_min_design");
    // The present voltage is used only when the design minimum is absent or not positive.
    if (!volts || *volts <= 0) volts = integer(battery, "voltage_now");
    if (!volts || *volts <= 0) return *energy / 1000;  // mWh: the best figure without a voltage
    // Energy times 1000 over voltage gives mAh: energy 50000000 with voltage 11400000 yields about
    // 4385.96, rounded to 4386.
    return static_cast<int64_t>(std::llround(static_cast<double>(*energy) * 1000.0 / static_cast<double>(*volts)));
}

PowerSupplyRegistry::Value minutesRemaining(const std::filesystem::path& battery) {
    const std::string state = chargeState(battery);
    const bool charging = state == "Charging";
    // Full, Not charging, Unknown or a missing status give no time at all.
    if (state != "Charging" && state != "Discharging") return std::monostate{};
    if (auto seconds = integer(battery, charging ? "time_to_full_now" : "time_to_empty_now")) return *seconds / 60;
    for (const auto& [amount, full, rate] : {std::tuple{"charge_now", "charge_full", "current_now"},
                                             std::tuple{"energy_now", "energy_full", "power_now"}}) {
        const auto now = integer(battery, amount);
        const auto top = integer(battery, full);
        const auto flow = integer(battery, rate);
        // A zero rate would divide by zero, so that variant is skipped and the energy one tried
        // next.
        if (!now || !flow || *flow == 0) continue;
        // Charging counts the room up to full (0 without a full figure), discharging what is left;
        // fabs ignores the rate's sign, so charge_now 3000000 at current_now -1500000 gives 120
        // minutes.
        const double left = charging ? (top ? static_cast<double>(*top - *now) : 0.0) : static_cast<double>(*now);
        return static_cast<int64_t>(left / std::fabs(static_cast<double>(*flow)) * 60.0);
    }
    return std::monostate{};
}

bool externalPowerConnected(const std::filesystem::path& battery) {
    bool sawMains = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(battery.parent_path(), ec)) {
        const auto type = KernelFiles::readLine(entry.path() / "type").value_or("");
        // Every sibling supply whose type is present and is not Battery counts as an external
        // source.
        if (type == "Battery" || type.empty()) continue;
        sawMains = true;
        if (KernelFiles::readInteger(entry.path() / "online").value_or(0) == 1) return true;
    }
    // When such sources exist, none online means unplugged; only without any does the status
    // decide, where any state but Discharging counts as connected.
    if (sawMains) return false;
    const std::string state = chargeState(battery);
    return !state.empty() && state != "Discharging";
}

}  // namespace

std::filesystem::path PowerSupplyRegistry::findBattery(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> supplies;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root / "sys/class/power_supply", ec)) {
        supplies.push_back(entry.path());
    }
    // Sorting makes the pick independent of the order the directory lists entries in; a missing
    // directory leaves the list empty and the result an empty path.
    std::sort(supplies.begin(), supplies.end());
    for (const auto& supply : supplies) {
        if (KernelFiles::readLine(supply / "type").value_or("") != "Battery") continue;
        // Batteries with scope Device belong to peripherals and are skipped.
        if (KernelFiles::readLine(supply / "scope").value_or("") == "Device") continue;
        return supply;
    }
    return {};
}

PowerSupplyRegistry::Value PowerSupplyRegistry::property(const std::filesystem::path& battery, std::string_view key) {
    // The empty path findBattery returns without a battery answers monostate for every key.
    if (battery.empty()) return std::monostate{};
    if (key == "CurrentCapacity") return capacity(battery, "now");
    if (key == "MaxCapacity") return capacity(battery, "full");
    if (key == "DesignCapacity") return capacity(battery, "full_design");
    if (key == "CycleCount") {
        if (auto cycles = integer(battery, "cycle_count")) return *cycles;
        return std::monostate{};
    }
    if (key == "ExternalConnected") return externalPowerConnected(battery);
    if (key == "IsCharging") return chargeState(battery) == "Charging";
    if (key == "FullyCharged") return chargeState(battery) == "Full";
    if (key == "TimeRemaining") return minutesRemaining(battery);
    if (key == "Temperature") {
        // temp is in tenths of a degree, so 315 becomes 3150 hundredths.
        if (auto tenths = integer(battery, "temp")) return *tenths * 10;
        return std::monostate{};
    }
    if (key == "Amperage") {
        // current_now over 1000 gives mA, keeping its sign.
        if (auto micro = integer(battery, "current_now")) return *micro / 1000;
        return std::monostate{};
    }
    return std::monostate{};
}

}  // namespace platform::system
