/*
 * Exercises Battery against a fake sysfs power_supply tree under a temporary root. The tests cover
 * open and close states with their log lines, and the values derived from charge, time-to-empty,
 * temperature and energy files. writeBattery always marks BAT0 as a Battery, so each test only
 * adds the files it reads.
 */
#include <gtest/gtest.h>

#include "Service/SystemStatus/BatteryInfo.h"
#include "TempDir.h"
#include "platform/system/PowerManagement.h"

using app::Battery;
namespace ReturnCode = platform::system::ReturnCode;

namespace {

void writeBattery(const testsupport::TempDir& root, std::initializer_list<std::pair<const char*, std::string>> files) {
    root.write("sys/class/power_supply/BAT0/type", "Battery\n");
    for (const auto& [file, content] : files) root.write(std::string("sys/class/power_supply/BAT0/") + file, content);
}

}  // namespace

TEST(Battery, OpenTwiceWarnsKeepsTheHandleAndCloseCloses) {
    testsupport::TempDir root;
    writeBattery(root, {{"cycle_count", "12"}});
    Battery battery(root.path());
    ASSERT_EQ(battery.open(), ReturnCode::success);
    testing::internal::CaptureStdout();
    // A second open leaves the first handle in use and returns stillOpen after printing a WARNING
    // line that names the source file and function.
    EXPECT_EQ(battery.open(), ReturnCode::stillOpen);
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line.rfind("WARNING - ", 0), 0u);
    EXPECT_NE(line.find("Service/SystemStatus/BatteryInfo.cpp:open() - AppleSmartBattery connection already open\n"),
              std::string::npos)
        << line;
    EXPECT_EQ(battery.cycleCount(), 12);
    EXPECT_EQ(battery.close(), 0);
    EXPECT_FALSE(battery.isOpen());
    EXPECT_EQ(battery.cycleCount(), 0);  // closed: nothing is read
    EXPECT_EQ(battery.open(), ReturnCode::success);
}

TEST(Battery, NoBatteryIsNotFound) {
    testsupport::TempDir root;
    root.write("sys/class/power_supply/AC/type", "Mains\n");
    Battery battery(root.path());
    testing::internal::CaptureStdout();
    // Only a Mains supply exists, so no battery is found and nothing stays open.
    EXPECT_EQ(battery.open(), ReturnCode::notFound);
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_NE(line.find(":open() - AppleSmartBattery service not found\n"), std::string::npos) << line;
    EXPECT_FALSE(battery.isOpen());
}

TEST(Battery, ChargeRoundsDownAndNeverDividesByZero) {
    struct Case {
        const char* now;
        const char* full;
        double charge;
    };
    // Charge is now over full times 100, rounded down: 999000/1000000 gives 99.9 and reads 99.0. A
    // full of zero reads 0 instead of dividing.
    for (const auto& c : {Case{"999000", "1000000", 99.0}, Case{"1000000", "1000000", 100.0},
                          Case{"500000", "0", 0.0}, Case{"0", "0", 0.0}}) {
        SCOPED_TRACE(c.now + std::string("/") + c.full);
        testsupport::TempDir root;
        writeBattery(root, {{"charge_now", c.now}, {"charge_full", c.full}});
        Battery battery(root.path());
        ASSERT_EQ(battery.open(), 0);
        EXPECT_EQ(battery.charge(), c.charge);
    }
}

TEST(Battery, TimeRemainingText) {
    struct Case {
        int seconds;
        const char* text;
    };
    // Seconds become hours and zero-padded minutes: 7500 s is 2 h 5 min, so 2:05. A value of -60 s
    // gives zero hours and minute -1, printed as 0:-1.
    for (const auto& c : {Case{0, "0:00"}, Case{60 * 60, "1:00"}, Case{125 * 60, "2:05"}, Case{59 * 60, "0:59"},
                          Case{-60, "0:-1"}}) {
        SCOPED_TRACE(c.text);
        testsupport::TempDir root;
        writeBattery(root, {{"status", "Discharging"}, {"time_to_empty_now", std::to_string(c.seconds)}});
        Battery battery(root.path());
        ASSERT_EQ(battery.open(), 0);
        EXPECT_EQ(battery.timeRemainingFormatted(), c.text);
    }
}

TEST(Battery, TemperatureRoundsUpInEachUnit) {
    struct Case {
        const char* tenths;
        double celsius, fahrenheit, kelvin;
    };
    // The registry keeps hundredths; sysfs tenths, so 30.12 is not representable and 30.1 stands in.
    for (const auto& c : {Case{"300", 30.0, 86.0, 304.0}, Case{"301", 31.0, 87.0, 304.0}}) {
        SCOPED_TRACE(c.tenths);
        testsupport::TempDir root;
        writeBattery(root, {{"temp", c.tenths}});
        Battery battery(root.path());
        ASSERT_EQ(battery.open(), 0);
        EXPECT_EQ(battery.temperature(), c.celsius);
        EXPECT_EQ(battery.temperature(Battery::TemperatureUnit::Fahrenheit), c.fahrenheit);
        EXPECT_EQ(battery.temperature(Battery::TemperatureUnit::Kelvin), c.kelvin);
    }
}

TEST(Battery, EnergyReportingBatteryGivesCapacitiesInMilliampereHours) {
    testsupport::TempDir root;
    // Energy in microwatt-hours becomes milliampere-hours through the minimum design voltage: 28.5
    // Wh / 11.4 V = 2500 mAh. Likewise 57 Wh gives 5000, and 60 Wh gives 5263.16, cut to 5263.
    writeBattery(root, {{"energy_now", "28500000"}, {"energy_full", "57000000"}, {"energy_full_design", "60000000"},
                        {"voltage_min_design", "11400000"}, {"status", "Full"}});
    root.write("sys/class/power_supply/AC/type", "Mains\n");
    root.write("sys/class/power_supply/AC/online", "1\n");
    Battery battery(root.path());
    ASSERT_EQ(battery.open(), 0);
    EXPECT_EQ(battery.currentCapacity(), 2500);
    EXPECT_EQ(battery.maxCapactiy(), 5000);
    EXPECT_EQ(battery.designCapacity(), 5263);
    EXPECT_EQ(battery.charge(), 50.0);
    // Status Full counts as charged and not charging, while the AC supply's online flag makes the
    // machine AC powered.
    EXPECT_TRUE(battery.isCharged());
    EXPECT_TRUE(battery.isACPowered());
    EXPECT_FALSE(battery.isCharging());
    // No design cycle file exists, so the count is 0.
    EXPECT_EQ(battery.designCycleCount(), 0);
}
