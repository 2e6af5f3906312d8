/*
 * Tests the system-status reader by pointing it at a temporary folder laid out like the proc and
 * sys trees, so every figure comes from fixture files and not from the host. CPU usage is the one
 * stateful reading: each System object keeps its last tick sample, and each usageCPU call measures
 * against it and then replaces it. The other queries take the fixture root as an argument and keep
 * nothing between calls. On a failed read they return zeros or -1 values and print one "ERROR - "
 * line naming the query.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Service/SystemStatus/SystemInfo.h"
#include "TempDir.h"

using app::System;

namespace {

// The cpu line takes the tick columns as given. The fixed btime of 1000000 is the boot time that
// the uptime test adds its offsets to.
void writeTicks(const testsupport::TempDir& root, const std::string& ticks) {
    root.write("proc/stat", "cpu  " + ticks + "\nbtime 1000000\n");
}

}  // namespace

// Shares are percentages of the ticks that passed since the previous sample, so each reading
// depends on the calls made before it on the same object.
TEST(System, UsageMeasuresAgainstThePreviousSampleOfTheSameValue) {
    testsupport::TempDir root;
    // user nice system idle iowait irq softirq steal
    writeTicks(root, "300 100 200 400 0 0 0 0");
    System system(root.path());
    // The first total is 300+100+200+400 = 1000 ticks, so user is 300/1000 = 30 percent.
    auto first = system.usageCPU();  // against the zero sample: every tick since boot
    EXPECT_DOUBLE_EQ(first.total, 1000.0);
    EXPECT_DOUBLE_EQ(first.user, 30.0);
    EXPECT_DOUBLE_EQ(first.nice, 10.0);
    EXPECT_DOUBLE_EQ(first.system, 20.0);
    EXPECT_DOUBLE_EQ(first.idle, 40.0);

    // The deltas are user 10, system 30, idle 57, irq 2 and steal 1, which makes a total of 100.
    // The test expects system to be 33, so the irq and steal ticks count toward system and the
    // four shares still sum to 100.
    writeTicks(root, "310 100 230 457 0 2 0 1");
    auto second = system.usageCPU();
    EXPECT_DOUBLE_EQ(second.total, 100.0);
    EXPECT_DOUBLE_EQ(second.user, 10.0);
    EXPECT_DOUBLE_EQ(second.system, 33.0);
    EXPECT_DOUBLE_EQ(second.idle, 57.0);
    EXPECT_NEAR(second.user + second.system + second.idle + second.nice, 100.0, 1e-9);

    // No tick between two samples: zeros, never NaN.
    auto idle = system.usageCPU();
    EXPECT_EQ(idle.total, 0.0);
    for (double v : {idle.system, idle.user, idle.idle, idle.nice}) EXPECT_EQ(v, 0.0);

    // A copy continues with its own sample.
    System copy = system;
    writeTicks(root, "320 100 230 467 0 2 0 1");
    EXPECT_DOUBLE_EQ(copy.usageCPU().total, 20.0);
    EXPECT_DOUBLE_EQ(system.usageCPU().total, 20.0);
}

// Removing proc/stat after one good sample makes the next read fail. That failure gives all zeros
// and prints one error line that carries the query name and its result code.
TEST(System, FailedReadPrintsTheErrorLineAndFallingCountersCountAsNoTicks) {
    testsupport::TempDir root;
    writeTicks(root, "300 100 200 400");
    System system(root.path());
    system.usageCPU();
    std::filesystem::remove(root.path() / "proc/stat");
    testing::internal::CaptureStdout();
    const auto failed = system.usageCPU();
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed.total, 0.0);
    EXPECT_EQ(failed.user, 0.0);
    EXPECT_EQ(line.rfind("ERROR - ", 0), 0u) << line;
    EXPECT_NE(line.find("Service/SystemStatus/SystemInfo.cpp:hostCPULoadInfo() - kern_result_t = 2\n"),
              std::string::npos)
        << line;

    // After the zero record of the failed read, the next good sample measures from zero again.
    writeTicks(root, "301 100 200 400");
    EXPECT_DOUBLE_EQ(system.usageCPU().total, 1001.0);
}

// The conversions compare exact values only: 1024 and 1024³ match, 1000 does not, and the thermal
// text must match in case.
TEST(System, EnumerationsMatchOnlyExactRawValues) {
    EXPECT_EQ(System::unitFromRawValue(1024), System::Unit::Kilobyte);
    EXPECT_EQ(System::unitFromRawValue(1073741824), System::Unit::Gigabyte);
    EXPECT_FALSE(System::unitFromRawValue(1000).has_value());
    EXPECT_EQ(System::thermalLevelFromRawValue("Not Published"), System::ThermalLevel::NotPublished);
    EXPECT_FALSE(System::thermalLevelFromRawValue("not published").has_value());
}

TEST(System, MemoryFiguresAndCoresFromFixtureFiles) {
    testsupport::TempDir root;
    // The sizes are in kB, so MemTotal of 16777216 kB is 16777216/1024/1024 = 16 in gigabytes and
    // 16384 in megabytes. In the same units, MemFree is 1.0 and Active is 0.5.
    root.write("proc/meminfo", "MemTotal: 16777216 kB\nMemFree: 1048576 kB\nActive: 524288 kB\nInactive: 0 kB\n");
    // The online range "0-7" counts as 8 cores, and the test expects the same 8 for both physical
    // and logical cores from this one file.
    root.write("sys/devices/system/cpu/online", "0-7\n");
    EXPECT_DOUBLE_EQ(System::physicalMemory(System::Unit::Gigabyte, root.path()), 16.0);
    EXPECT_DOUBLE_EQ(System::physicalMemory(System::Unit::Megabyte, root.path()), 16384.0);
    EXPECT_EQ(System::logicalCores(root.path()), 8);
    EXPECT_EQ(System::physicalCores(root.path()), 8);
    const auto memory = System::memoryUsage(root.path());
    EXPECT_DOUBLE_EQ(memory.free, 1.0);
    EXPECT_DOUBLE_EQ(memory.active, 0.5);
    EXPECT_EQ(memory.wired, 0.0);

    // A root with no meminfo gives all-zero figures and one error line.
    testsupport::TempDir empty;
    testing::internal::CaptureStdout();
    const auto none = System::memoryUsage(empty.path());
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(none.free + none.active + none.inactive + none.wired + none.compressed, 0.0);
    EXPECT_NE(line.find(":VMStatistics64() - kern_result_t = 2"), std::string::npos) << line;
}

TEST(System, LoadAveragesAndProcessCounts) {
    testsupport::TempDir root;
    // The first three fields are the load averages. The second number of "1/120" is the thread
    // count the test expects.
    root.write("proc/loadavg", "1.50 0.25 2.00 1/120 4242\n");
    // Each numbered folder under proc counts as one process, so this single status file gives a
    // count of 1.
    root.write("proc/1/status", "");
    EXPECT_EQ(System::loadAverage(System::LOAD_AVG::SHORT, root.path()), (std::vector<double>{1.5, 0.25, 2.0}));
    EXPECT_EQ(System::loadAverage(System::LOAD_AVG::LONG, root.path()), (std::vector<double>{1.5, 0.25, 2.0}));
    // The test expects the SHORT and LONG requests to give the same three values, and expects
    // machFactor to give zeros from these files.
    EXPECT_EQ(System::machFactor(root.path()), (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(System::processCounts(root.path()).processCount, 1);
    EXPECT_EQ(System::processCounts(root.path()).threadCount, 120);

    testsupport::TempDir empty;
    testing::internal::CaptureStdout();
    const auto counts = System::processCounts(empty.path());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(counts.processCount, 0);
    EXPECT_EQ(counts.threadCount, 0);
    // The failing query prints exactly one line even though it could not read either file.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_NE(out.find(":processorLoadInfo() - kern_result_t = "), std::string::npos) << out;
}

// The time "now" is passed in as btime plus an offset, and the offset is split into days, hours,
// minutes and seconds. For example, 90061 = 86400+3600+60+1 gives 1, 1, 1, 1.
TEST(System, UptimeComponents) {
    testsupport::TempDir root;
    writeTicks(root, "1 1 1 1");
    struct Case {
        int64_t seconds;
        System::Uptime expected;
    };
    for (const auto& c : {Case{86399, {0, 23, 59, 59}}, Case{86400, {1, 0, 0, 0}}, Case{90061, {1, 1, 1, 1}},
                          Case{-30, {0, 0, 0, -30}}}) {
        SCOPED_TRACE(c.seconds);
        const auto up = System::uptime(root.path(), 1000000 + c.seconds);
        EXPECT_EQ(up.days, c.expected.days);
        EXPECT_EQ(up.hrs, c.expected.hrs);
        EXPECT_EQ(up.mins, c.expected.mins);
        EXPECT_EQ(up.secs, c.expected.secs);
    }
    testsupport::TempDir empty;
    testing::internal::CaptureStdout();
    // Without proc/stat there is no boot time, so the result is all zeros and one line carrying
    // the errno value.
    const auto none = System::uptime(empty.path(), 5);
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(none.days + none.hrs + none.mins + none.secs, 0);
    EXPECT_NE(line.find(":uptime() - errno = 2\n"), std::string::npos) << line;
}

TEST(System, PowerLimitAndThermalLevel) {
    testsupport::TempDir empty;
    testing::internal::CaptureStdout();
    const auto none = System::CPUPowerLimit(empty.path());
    const auto level = System::thermalLevel(empty.path());
    const std::string out = testing::internal::GetCapturedStdout();
    // When the query fails, -1 in every field stands for an unknown value.
    EXPECT_EQ(none.processorSpeed, -1.0);
    EXPECT_EQ(none.processorCount, -1);
    EXPECT_EQ(none.schedulerTime, -1.0);
    EXPECT_EQ(level, System::ThermalLevel::NotPublished);
    // The power query failed with a line; an unpublished thermal level writes none.
    EXPECT_NE(out.find(":CPUPowerLimit() - kern_result_t = -536870160\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("thermalLevel()"), std::string::npos) << out;

    testsupport::TempDir root;
    // The zone reads 99000, which is above its "hot" trip point of 95000, and that counts as
    // Danger.
    root.write("sys/class/thermal/thermal_zone0/temp", "99000\n");
    root.write("sys/class/thermal/thermal_zone0/trip_point_0_type", "hot\n");
    root.write("sys/class/thermal/thermal_zone0/trip_point_0_temp", "95000\n");
    EXPECT_EQ(System::thermalLevel(root.path()), System::ThermalLevel::Danger);
}

TEST(System, ModelAndKernelNames) {
    testsupport::TempDir root;
    // The trailing newline of the DMI file is dropped from the model name.
    root.write("sys/class/dmi/id/product_name", "MacBookAir10,1\n");
    EXPECT_EQ(System::model(root.path()), "MacBookAir10,1");
    // uname and platform read the running host and not the fixture, so these checks only compare
    // the two with each other.
    EXPECT_FALSE(System::uname().sysname.empty());
    EXPECT_EQ(System::platform(), System::uname().machine);
}
