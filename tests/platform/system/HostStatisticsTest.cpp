/*
 * Checks the host statistics and power readers against fake system files written under a temporary
 * root, so each reader is pointed at that root instead of the real one. Each test writes only the
 * files one case needs, calls a reader with the root path and an out record, and compares the
 * return code and the fields. Failing cases also check that the out record is reset, and some
 * cases add files later to show which source a reader prefers.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "TempDir.h"
#include "platform/system/HostStatistics.h"
#include "platform/system/PowerManagement.h"

using platform::system::HostStatistics;
using platform::system::PowerManagement;
namespace ReturnCode = platform::system::ReturnCode;

// Only the aggregate cpu line counts: the cpu0 line has other values and would change every total
// if it were added. irq, softirq and steal fold into system (50+4+5+6 = 65), iowait folds into
// idle (1000+30 = 1030), and the zero guest fields add nothing.
TEST(HostStatistics, CpuTicksFoldInterruptAndWaitTimeLikeTheTargetPlatform) {
    testsupport::TempDir root;
    // user nice system idle iowait irq softirq steal guest guest_nice
    root.write("proc/stat", "cpu  100 7 50 1000 30 4 5 6 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nbtime 1700000000\n");
    HostStatistics::CpuLoad load;
    ASSERT_EQ(HostStatistics::cpuLoad(root.path(), load), 0);
    EXPECT_EQ(load.user, 100u);
    EXPECT_EQ(load.nice, 7u);
    EXPECT_EQ(load.system, 50u + 4 + 5 + 6);
    EXPECT_EQ(load.idle, 1000u + 30);

    // btime comes from the same proc/stat as the tick counters.
    int64_t boot = 0;
    ASSERT_EQ(HostStatistics::bootTime(root.path(), boot), 0);
    EXPECT_EQ(boot, 1700000000);
}

TEST(HostStatistics, BadOrMissingFilesGiveAnErrorAndAZeroRecord) {
    testsupport::TempDir root;
    HostStatistics::CpuLoad load;
    // An empty root has no proc/stat, so the error is ENOENT rather than EINVAL.
    EXPECT_EQ(HostStatistics::cpuLoad(root.path(), load), ENOENT);
    // A non-numeric tick field gives EINVAL, and the record is left zeroed rather than half
    // filled.
    root.write("proc/stat", "cpu  1 2 x 4\n");
    EXPECT_EQ(HostStatistics::cpuLoad(root.path(), load), EINVAL);
    EXPECT_EQ(load.user, 0u);
    // boot starts at 5 so the test shows that a file without a btime line resets it to 0.
    int64_t boot = 5;
    EXPECT_EQ(HostStatistics::bootTime(root.path(), boot), EINVAL);
    EXPECT_EQ(boot, 0);
    HostStatistics::BasicInfo basic;
    // Without proc/meminfo basicInfo fails and leaves maxMem at zero.
    EXPECT_EQ(HostStatistics::basicInfo(root.path(), basic), ENOENT);
    EXPECT_EQ(basic.maxMem, 0u);
}

TEST(HostStatistics, CoresComeFromTopologyAndMemoryFromMeminfo) {
    testsupport::TempDir root;
    root.write("proc/meminfo", "MemTotal:       16777216 kB\nMemFree:  100 kB\n");
    // The online list 0-3 gives four logical processors.
    root.write("sys/devices/system/cpu/online", "0-3\n");
    // Two cores with two hardware threads each.
    const int cores[] = {0, 1, 0, 1};
    // Physical cores are the distinct package and core id pairs: (0,0), (0,1), (0,0), (0,1) leave
    // two.
    for (int cpu = 0; cpu < 4; ++cpu) {
        const std::string dir = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        root.write(dir + "physical_package_id", "0\n");
        root.write(dir + "core_id", std::to_string(cores[cpu]) + "\n");
    }
    HostStatistics::BasicInfo basic;
    ASSERT_EQ(HostStatistics::basicInfo(root.path(), basic), 0);
    EXPECT_EQ(basic.logicalCpu, 4);
    EXPECT_EQ(basic.physicalCpu, 2);
    // MemTotal is in KiB: 16777216 × 1024 = 17179869184 bytes.
    EXPECT_EQ(basic.maxMem, 17179869184u);

    // Without an online list or topology, each cpuN folder is one processor and one core.
    testsupport::TempDir bare;
    bare.write("proc/meminfo", "MemTotal: 1024 kB\n");
    bare.write("sys/devices/system/cpu/cpu0/x", "");
    bare.write("sys/devices/system/cpu/cpu1/x", "");
    // cpufreq starts with cpu but has no number after it, so it is not counted as a processor.
    bare.write("sys/devices/system/cpu/cpufreq/x", "");
    ASSERT_EQ(HostStatistics::basicInfo(bare.path(), basic), 0);
    EXPECT_EQ(basic.logicalCpu, 2);
    EXPECT_EQ(basic.physicalCpu, 2);
}

TEST(HostStatistics, LoadAndProcessCountsComeFromLoadavgAndProc) {
    testsupport::TempDir root;
    // The first three loadavg fields are scaled by 1000 to whole numbers (1.50 becomes 1500). In
    // the fourth field the number after the slash, 345, is the thread count, not the 2 before it.
    root.write("proc/loadavg", "1.50 0.75 0.10 2/345 9999\n");
    // Only numeric entries under proc count as tasks: 1, 22 and 333 make three, while self and sys
    // are skipped.
    for (const char* entry : {"proc/1/stat", "proc/22/stat", "proc/333/stat", "proc/self/stat", "proc/sys/x"}) {
        root.write(entry, "");
    }
    HostStatistics::LoadInfo load;
    ASSERT_EQ(HostStatistics::loadInfo(root.path(), load), 0);
    EXPECT_EQ(load.avenrun, (std::array<int32_t, 3>{1500, 750, 100}));
    // Nothing written here feeds machFactor, so it stays all zero.
    EXPECT_EQ(load.machFactor, (std::array<int32_t, 3>{0, 0, 0}));
    HostStatistics::ProcessorSetLoad set;
    ASSERT_EQ(HostStatistics::processorSetLoad(root.path(), set), 0);
    EXPECT_EQ(set.taskCount, 3);
    EXPECT_EQ(set.threadCount, 345);
}

TEST(HostStatistics, MemoryClassesAreCountedInPages) {
    testsupport::TempDir root;
    const uint64_t page = HostStatistics::pageSize();
    // Turns a page count into the KiB figure meminfo would show, using the real page size so the
    // reader's division lands back on the same count.
    const auto kib = [&](uint64_t pages) { return std::to_string(pages * page / 1024); };
    root.write("proc/meminfo", "MemTotal: 99999999 kB\nMemFree: " + kib(262144) + " kB\nActive: " + kib(10) +
                                   " kB\nInactive: " + kib(20) + " kB\nUnevictable: " + kib(1) +
                                   " kB\nSUnreclaim: " + kib(2) + " kB\nKernelStack: " + kib(3) +
                                   " kB\nPageTables: " + kib(4) + " kB\nZswap: " + kib(5) + " kB\n");
    HostStatistics::VMStatistics vm;
    ASSERT_EQ(HostStatistics::vmStatistics(root.path(), vm), 0);
    EXPECT_EQ(vm.freeCount, 262144u);
    EXPECT_EQ(vm.activeCount, 10u);
    EXPECT_EQ(vm.inactiveCount, 20u);
    // The wired count is Unevictable, SUnreclaim, KernelStack and PageTables together: 1+2+3+4 =
    // 10 pages. MemTotal plays no part in any class.
    EXPECT_EQ(vm.wireCount, 10u);
    // Zswap alone gives the compressor count.
    EXPECT_EQ(vm.compressorPageCount, 5u);
}

TEST(HostStatistics, ModelNamePrefersDmiThenDeviceTree) {
    testsupport::TempDir none;
    // With neither source present the name is empty.
    EXPECT_EQ(HostStatistics::modelName(none.path()), "");
    testsupport::TempDir tree;
    // The device tree value ends in a NUL byte (32 bytes with it), which the reader strips.
    tree.write("proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 32));
    EXPECT_EQ(HostStatistics::modelName(tree.path()), "Raspberry Pi 4 Model B Rev 1.4");
    // Once a DMI product name exists it wins over the device tree, and its newline is stripped.
    tree.write("sys/class/dmi/id/product_name", "MacBookPro15,1\n");
    EXPECT_EQ(HostStatistics::modelName(tree.path()), "MacBookPro15,1");
}

// Temperatures and trip points are in thousandths of a degree. Below the passive trip at 80000 is
// normal, from it up to the critical trip at 100000 is danger, and above that is crisis.
TEST(PowerManagement, ThermalLevelFromTripPoints) {
    struct Case {
        const char* name;
        int temp;
        int32_t result;
        uint32_t level;
    };
    for (const auto& c : {Case{"cool", 40000, ReturnCode::success, PowerManagement::levelNormal},
                          Case{"passive", 85000, ReturnCode::success, PowerManagement::levelDanger},
                          Case{"critical", 105000, ReturnCode::success, PowerManagement::levelCrisis}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir root;
        const std::string zone = "sys/class/thermal/thermal_zone0/";
        root.write(zone + "temp", std::to_string(c.temp) + "\n");
        root.write(zone + "trip_point_0_type", "passive\n");
        root.write(zone + "trip_point_0_temp", "80000\n");
        root.write(zone + "trip_point_1_type", "critical\n");
        root.write(zone + "trip_point_1_temp", "100000\n");
        root.write("sys/class/thermal/cooling_device0/type", "Fan\n");
        // level starts at 99 so every case proves that it is written.
        uint32_t level = 99;
        EXPECT_EQ(PowerManagement::thermalWarningLevel(root.path(), level), c.result);
        EXPECT_EQ(level, c.level);
    }
    // With no thermal zone the call reports notFound and still sets level to normal.
    testsupport::TempDir empty;
    uint32_t level = 99;
    EXPECT_EQ(PowerManagement::thermalWarningLevel(empty.path(), level), ReturnCode::notFound);
    EXPECT_EQ(level, PowerManagement::levelNormal);
}

TEST(PowerManagement, CpuPowerStatusFromCpufreq) {
    testsupport::TempDir root;
    PowerManagement::CpuPowerStatus status;
    // An empty root has no cpufreq files, so the result is notFound.
    EXPECT_EQ(PowerManagement::cpuPowerStatus(root.path(), status), ReturnCode::notFound);
    root.write("proc/meminfo", "MemTotal: 1024 kB\n");
    root.write("sys/devices/system/cpu/online", "0-1\n");
    root.write("sys/devices/system/cpu/cpu0/cpufreq/scaling_max_freq", "1500000\n");
    root.write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3000000\n");
    ASSERT_EQ(PowerManagement::cpuPowerStatus(root.path(), status), ReturnCode::success);
    // speedLimit is the scaling maximum as a percent of the hardware maximum: 1500000 / 3000000 =
    // 50.
    EXPECT_EQ(status.speedLimit, 50.0);
    // availableCpus comes from the online range 0-1, which is two processors, even though only
    // cpu0 has cpufreq files.
    EXPECT_EQ(status.availableCpus, 2);
    // Nothing written supplies a scheduler limit, so it stays empty.
    EXPECT_FALSE(status.schedulerLimit.has_value());
}
