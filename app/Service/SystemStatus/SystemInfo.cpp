/*
 * Gathers machine figures from platform::system::HostStatistics and PowerManagement; most readers
 * take a root path so the query can run against a fixture tree. The private host* helpers wrap one
 * HostStatistics call each, print a diagnostic on a non-zero return and hand back the record
 * either way. The public readers turn those records into percentages, GiB, load figures or time
 * spans. Only usageCPU keeps state: each System value remembers its last CPU sample in
 * loadPrevious, so the next call measures the ticks in between. The enum conversions map units to
 * byte multipliers and thermal levels to display text, and back.
 */
#include "Service/SystemStatus/SystemInfo.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <iostream>
#include <sys/utsname.h>

#include "platform/system/PowerManagement.h"

namespace app {

namespace {

using platform::system::HostStatistics;
namespace ReturnCode = platform::system::ReturnCode;

// One diagnostic line on standard output (not the application log), in the shape the tools expect.
void printError(const char* operation, const char* what, long long code) {
    // __FILE__ expands to this source file's path as compiled, so every line names the same file
    // and only `operation` tells the callers apart.
    std::cout << "ERROR - " << __FILE__ << ":" << operation << " - " << what << " = " << code << std::endl;
}

// Percentage of part in total; a zero total yields 0 instead of dividing by zero, which keeps
// usageCPU's shares from being NaN when no tick passed. Example: 30 of 120 gives 25.0.
double share(uint64_t part, uint64_t total) {
    return total == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(total) * 100.0;
}

}  // namespace

// Bytes per unit in powers of 1024; the return after the switch covers a value outside the
// enumerators.
double System::rawValue(Unit unit) {
    switch (unit) {
        case Unit::Byte: return 1.0;
        case Unit::Kilobyte: return 1024.0;
        case Unit::Megabyte: return 1048576.0;
        case Unit::Gigabyte: return 1073741824.0;
    }
    return 1.0;
}

// Tries each unit with exact floating-point equality, so 1000.0 or 1024.5 finds nothing.
std::optional<System::Unit> System::unitFromRawValue(double bytes) {
    for (Unit unit : {Unit::Byte, Unit::Kilobyte, Unit::Megabyte, Unit::Gigabyte}) {
        if (rawValue(unit) == bytes) return unit;
    }
    return std::nullopt;
}

// The texts must stay distinct, because thermalLevelFromRawValue maps them back by comparison.
std::string System::rawValue(ThermalLevel level) {
    switch (level) {
        case ThermalLevel::Normal: return "Normal";
        case ThermalLevel::Danger: return "Danger";
        case ThermalLevel::Crisis: return "Crisis";
        case ThermalLevel::NotPublished: return "Not Published";
        case ThermalLevel::Unknown: return "Unknown";
    }
    return "Unknown";
}

// Exact, case-sensitive match against each level's text: "normal" gives nullopt.
std::optional<System::ThermalLevel> System::thermalLevelFromRawValue(const std::string& text) {
    for (ThermalLevel level : {ThermalLevel::Normal, ThermalLevel::Danger, ThermalLevel::Crisis,
                               ThermalLevel::NotPublished, ThermalLevel::Unknown}) {
        if (rawValue(level) == text) return level;
    }
    return std::nullopt;
}

System::System(std::filesystem::path root) : root_(std::move(root)) {}

// The five host* helpers share one pattern: default-construct the record, let HostStatistics fill
// it, print a non-zero return code, and return the record whatever the code was.
HostStatistics::CpuLoad System::hostCPULoadInfo(const std::filesystem::path& root) {
    HostStatistics::CpuLoad record;
    if (const int rc = HostStatistics::cpuLoad(root, record)) printError("hostCPULoadInfo()", "kern_result_t", rc);
    return record;
}

HostStatistics::BasicInfo System::hostBasicInfo(const std::filesystem::path& root) {
    HostStatistics::BasicInfo record;
    if (const int rc = HostStatistics::basicInfo(root, record)) printError("hostBasicInfo()", "kern_result_t", rc);
    return record;
}

HostStatistics::LoadInfo System::hostLoadInfo(const std::filesystem::path& root) {
    HostStatistics::LoadInfo record;
    if (const int rc = HostStatistics::loadInfo(root, record)) printError("hostLoadInfo()", "kern_result_t", rc);
    return record;
}

HostStatistics::ProcessorSetLoad System::processorLoadInfo(const std::filesystem::path& root) {
    HostStatistics::ProcessorSetLoad record;
    if (const int rc = HostStatistics::processorSetLoad(root, record)) {
        printError("processorLoadInfo()", "kern_result_t", rc);
    }
    return record;
}

HostStatistics::VMStatistics System::VMStatistics64(const std::filesystem::path& root) {
    HostStatistics::VMStatistics record;
    if (const int rc = HostStatistics::vmStatistics(root, record)) printError("VMStatistics64()", "kern_result_t", rc);
    return record;
}

System::CPUUsage System::usageCPU() {
    const auto load = hostCPULoadInfo(root_);
    // A sample lower than the previous one, such as zeros from a failed read, counts as 0 for that
    // interval instead of a huge wrapped unsigned difference.
    const auto delta = [](uint64_t now, uint64_t before) { return now >= before ? now - before : 0; };
    const uint64_t user = delta(load.user, loadPrevious.user);
    const uint64_t system = delta(load.system, loadPrevious.system);
    const uint64_t idle = delta(load.idle, loadPrevious.idle);
    const uint64_t nice = delta(load.nice, loadPrevious.nice);
    const uint64_t total = user + system + idle + nice;
    // The new sample is stored before the shares are computed, so the next call measures from here
    // even when this one saw no ticks.
    loadPrevious = load;
    CPUUsage usage;
    // Example: deltas of user 60, system 40, idle 200 and nice 0 make total 300, giving user 20.0,
    // system 13.33, idle 66.67 and nice 0.
    usage.system = share(system, total);
    usage.user = share(user, total);
    usage.idle = share(idle, total);
    usage.nice = share(nice, total);
    usage.total = static_cast<double>(total);
    return usage;
}

uint64_t System::PAGE_SIZE() { return HostStatistics::pageSize(); }

std::string System::platform() { return uname().machine; }

std::string System::model(const std::filesystem::path& root) { return HostStatistics::modelName(root); }

System::Uname System::uname() {
    struct utsname names {};
    // A failing uname yields a record of empty strings.
    if (::uname(&names) != 0) return {};
    // strnlen bounds each field by its array size, so a field that fills its whole array without a
    // terminator is not read past.
    const auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    return {text(names.sysname, sizeof names.sysname), text(names.nodename, sizeof names.nodename),
            text(names.release, sizeof names.release), text(names.version, sizeof names.version),
            text(names.machine, sizeof names.machine)};
}

int64_t System::physicalCores(const std::filesystem::path& root) { return hostBasicInfo(root).physicalCpu; }

int64_t System::logicalCores(const std::filesystem::path& root) { return hostBasicInfo(root).logicalCpu; }

std::vector<double> System::loadAverage(LOAD_AVG type, const std::filesystem::path& root) {
    std::vector<double> values(3, 0.0);
    // LONG copies out the zero-initialised array as loadAverages leaves it; the call's return
    // value is not used.
    if (type == LOAD_AVG::LONG) {
        std::array<double, 3> averages{};
        HostStatistics::loadAverages(root, averages);
        values.assign(averages.begin(), averages.end());
        return values;
    }
    const auto load = hostLoadInfo(root);
    // The kernel figures come in thousandths: 1520 becomes 1.52. machFactor below uses the same
    // scaling.
    for (size_t i = 0; i < 3; ++i) values[i] = static_cast<double>(load.avenrun[i]) / 1000.0;
    return values;
}

std::vector<double> System::machFactor(const std::filesystem::path& root) {
    const auto load = hostLoadInfo(root);
    std::vector<double> values(3, 0.0);
    for (size_t i = 0; i < 3; ++i) values[i] = static_cast<double>(load.machFactor[i]) / 1000.0;
    return values;
}

System::ProcessCounts System::processCounts(const std::filesystem::path& root) {
    const auto load = processorLoadInfo(root);
    // The processor set's task count fills processCount.
    return {load.taskCount, load.threadCount};
}

double System::physicalMemory(Unit unit, const std::filesystem::path& root) {
    // Example: a maxMem of 17179869184 bytes with Unit::Gigabyte gives 16.0.
    return static_cast<double>(hostBasicInfo(root).maxMem) / rawValue(unit);
}

System::MemoryUsage System::memoryUsage(const std::filesystem::path& root) {
    const auto vm = VMStatistics64(root);
    const double page = static_cast<double>(PAGE_SIZE());
    const double gigabyte = rawValue(Unit::Gigabyte);
    // Page counts become GiB through the page size: 262144 pages of 4096 bytes give 1.0.
    const auto gib = [&](uint64_t pages) { return static_cast<double>(pages) * page / gigabyte; };
    return {gib(vm.freeCount), gib(vm.activeCount), gib(vm.inactiveCount), gib(vm.wireCount),
            gib(vm.compressorPageCount)};
}

// Reads the wall clock; the two-argument overload takes the time explicitly.
System::Uptime System::uptime(const std::filesystem::path& root) { return uptime(root, std::time(nullptr)); }

System::Uptime System::uptime(const std::filesystem::path& root, std::time_t now) {
    int64_t boot = 0;
    // A failed boot-time read prints the errno code and returns all zeros.
    if (const int rc = HostStatistics::bootTime(root, boot)) {
        printError("uptime()", "errno", rc);
        return {};
    }
    // Seconds since boot split by 86400, 3600 and 60: 93784 gives r 7384 and r2 184, so 1 day, 2
    // hours, 3 minutes and 4 seconds.
    const int64_t u = static_cast<int64_t>(now) - boot;
    const int64_t r = u % 86400;
    const int64_t r2 = r % 3600;
    return {u / 86400, r / 3600, r2 / 60, r2 % 60};
}

System::PowerLimit System::CPUPowerLimit(const std::filesystem::path& root) {
    PowerLimit limit;
    platform::system::PowerManagement::CpuPowerStatus status;
    const int32_t rc = platform::system::PowerManagement::cpuPowerStatus(root, status);
    // Any non-success code returns every field at its -1 default.
    if (rc != ReturnCode::success) {
        printError("CPUPowerLimit()", "kern_result_t", rc);
        return limit;
    }
    // A figure the power status does not supply becomes -1, matching the defaults on failure.
    limit.processorSpeed = status.speedLimit.value_or(-1.0);
    limit.processorCount = status.availableCpus.value_or(-1);
    limit.schedulerTime = status.schedulerLimit.value_or(-1.0);
    return limit;
}

System::ThermalLevel System::thermalLevel(const std::filesystem::path& root) {
    uint32_t level = 0;
    const int32_t rc = platform::system::PowerManagement::thermalWarningLevel(root, level);
    // A missing thermal publication is reported as its own level, without a diagnostic.
    if (rc == ReturnCode::notFound) return ThermalLevel::NotPublished;
    // Other failures are printed, but the mapping below still runs on `level` as the call left it.
    if (rc != ReturnCode::success) printError("thermalLevel()", "kern_result_t", rc);
    switch (level) {
        case platform::system::PowerManagement::levelNormal: return ThermalLevel::Normal;
        case platform::system::PowerManagement::levelDanger: return ThermalLevel::Danger;
        case platform::system::PowerManagement::levelCrisis: return ThermalLevel::Crisis;
        // A value matching none of the three published levels maps to Unknown.
        default: return ThermalLevel::Unknown;
    }
}

}  // namespace app
