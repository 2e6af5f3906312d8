/*
 * Checks battery discovery and property reads against fake supply folders under
 * sys/class/power_supply of a temporary root. findBattery picks one supply folder, and property
 * turns that folder's files into values looked up by key name. An unknown key, or a key whose
 * source file is missing, gives an empty Value. Units are converted so that charge-based and
 * energy-based batteries report the same figures.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/system/PowerSupplyRegistry.h"

using platform::system::PowerSupplyRegistry;
using Value = PowerSupplyRegistry::Value;

namespace {

// Writes each named file under the supply's folder, adding a trailing newline.
void writeSupply(const testsupport::TempDir& root, const std::string& name,
                 std::initializer_list<std::pair<const char*, const char*>> files) {
    for (const auto& [file, content] : files) {
        root.write("sys/class/power_supply/" + name + "/" + file, std::string(content) + "\n");
    }
}

}  // namespace

TEST(PowerSupplyRegistry, FindsTheFirstSystemBatteryOnly) {
    testsupport::TempDir root;
    // With no supply folder the result is an empty path.
    EXPECT_TRUE(PowerSupplyRegistry::findBattery(root.path()).empty());
    writeSupply(root, "AC", {{"type", "Mains"}, {"online", "1"}});
    // Neither a Mains supply nor a battery whose scope is Device counts as a system battery.
    writeSupply(root, "hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}});
    EXPECT_TRUE(PowerSupplyRegistry::findBattery(root.path()).empty());
    writeSupply(root, "BAT1", {{"type", "Battery"}});
    // BAT1 is written first, yet BAT0 is found, so the choice follows name order.
    writeSupply(root, "BAT0", {{"type", "Battery"}});
    EXPECT_EQ(PowerSupplyRegistry::findBattery(root.path()).filename(), "BAT0");
}

TEST(PowerSupplyRegistry, ChargeAndEnergyBatteriesReportTheSameUnits) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> files;
        Value current, max, design, minutes;
    };
    // charge: dividing µAh by 1000 gives 2500 mAh, and 2500 mAh at 1250 mA lasts 120 minutes.
    // energy: 28500000 µWh ÷ 11400000 µV = 2.5 Ah = 2500 mAh, and the 28.5 Wh still to charge at
    // 14.25 W takes 120 minutes. Without a voltage the energy figures are only divided by 1000,
    // and the Full battery has no time. A kernel time_to_empty_now of 5400 s is 90 minutes, and 1
    // µAh truncates to 0 mAh.
    const Case cases[] = {
        {"charge",
         {{"type", "Battery"}, {"status", "Discharging"}, {"charge_now", "2500000"}, {"charge_full", "5000000"},
          {"charge_full_design", "5200000"}, {"current_now", "1250000"}},
         int64_t{2500}, int64_t{5000}, int64_t{5200}, int64_t{120}},
        // 57 Wh at 11.4 V is 5000 mAh.
        {"energy",
         {{"type", "Battery"}, {"status", "Charging"}, {"energy_now", "28500000"}, {"energy_full", "57000000"},
          {"energy_full_design", "57000000"}, {"voltage_min_design", "11400000"}, {"power_now", "14250000"}},
         int64_t{2500}, int64_t{5000}, int64_t{5000}, int64_t{120}},
        {"energy without voltage",
         {{"type", "Battery"}, {"status", "Full"}, {"energy_now", "40000000"}, {"energy_full", "40000000"}},
         int64_t{40000}, int64_t{40000}, std::monostate{}, std::monostate{}},
        {"kernel time estimate",
         {{"type", "Battery"}, {"status", "Discharging"}, {"charge_now", "1"}, {"time_to_empty_now", "5400"}},
         int64_t{0}, std::monostate{}, std::monostate{}, int64_t{90}},
    };
    // Each case gets a fresh root so no file of one case leaks into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir root;
        writeSupply(root, "BAT0", c.files);
        const auto battery = PowerSupplyRegistry::findBattery(root.path());
        EXPECT_EQ(PowerSupplyRegistry::property(battery, "CurrentCapacity"), c.current);
        EXPECT_EQ(PowerSupplyRegistry::property(battery, "MaxCapacity"), c.max);
        EXPECT_EQ(PowerSupplyRegistry::property(battery, "DesignCapacity"), c.design);
        EXPECT_EQ(PowerSupplyRegistry::property(battery, "TimeRemaining"), c.minutes);
    }
}

TEST(PowerSupplyRegistry, StateFlagsTemperatureAndUnknownKeys) {
    testsupport::TempDir root;
    writeSupply(root, "BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"temp", "301"}, {"cycle_count", "87"}});
    writeSupply(root, "ADP1", {{"type", "Mains"}, {"online", "0"}});
    const auto battery = PowerSupplyRegistry::findBattery(root.path());
    EXPECT_EQ(PowerSupplyRegistry::property(battery, "IsCharging"), Value{true});
    // IsCharging and FullyCharged both follow the status text.
    EXPECT_EQ(PowerSupplyRegistry::property(battery, "FullyCharged"), Value{false});
    // ExternalConnected reads the online file of the Mains supply beside the battery.
    EXPECT_EQ(PowerSupplyRegistry::property(battery, "ExternalConnected"), Value{false});
    // temp 301 is multiplied by ten to give 3010.
    EXPECT_EQ(PowerSupplyRegistry::property(battery, "Temperature"), Value{int64_t{3010}});
    EXPECT_EQ(PowerSupplyRegistry::property(battery, "CycleCount"), Value{int64_t{87}});
    // A known key whose source file is absent gives an empty Value, just as an unknown key does.
    EXPECT_EQ(PowerSupplyRegistry::property(battery, "DesignCycleCount9C"), Value{});
    EXPECT_EQ(PowerSupplyRegistry::property(battery, "NoSuchKey"), Value{});
    // Rewriting online flips the answer, so the file is read on each call and not cached.
    writeSupply(root, "ADP1", {{"online", "1"}});
    EXPECT_EQ(PowerSupplyRegistry::property(battery, "ExternalConnected"), Value{true});
    // An empty battery path gives an empty Value for any key.
    EXPECT_EQ(PowerSupplyRegistry::property({}, "CycleCount"), Value{});
}
