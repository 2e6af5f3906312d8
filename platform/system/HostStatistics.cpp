/*
 * Parses Linux /proc and /sys text under a chosen root into host statistics records. Shared
 * helpers split lines into blank-separated fields, find a line by its first field and parse
 * unsigned decimals strictly. Each query that returns an int first resets its output, reads its
 * files through KernelFiles, and reports failure as an errno value or EINVAL. No state is kept
 * apart from the cached page size.
 */
#include "platform/system/HostStatistics.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/system/KernelFiles.h"

namespace platform::system {

namespace {

// Runs of spaces and tabs separate fields, so leading, trailing and repeated blanks never yield an
// empty field; "cpu  12 7" gives three fields.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool toUnsigned(std::string_view text, uint64_t& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars rejects signs, blanks and values beyond 64 bits, and the end check refuses
    // trailing text, so "12kB" fails.
    return ec == std::errc() && ptr == text.data() + text.size();
}

// The line of /proc/stat (or similar) whose first field is `key`.
std::optional<std::string_view> lineWithKey(std::string_view text, std::string_view key) {
    // Scans line by line, and the last line needs no newline. Only a whole first field matches, so
    // "cpu" does not match "cpu0".
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const auto line = text.substr(pos, end - pos);
        const auto f = fields(line);
        if (!f.empty() && f[0] == key) return line;
        pos = end + 1;
    }
    return std::nullopt;
}

// "0-3,5,7-8" → the listed numbers.
std::optional<std::set<int>> parseCpuList(const std::string& text) {
    std::set<int> cpus;
    std::stringstream in(text);
    std::string range;
    while (std::getline(in, range, ',')) {
        // Empty pieces, such as those from a trailing comma or an empty file, are skipped.
        if (range.empty()) continue;
        const auto dash = range.find('-');
        uint64_t first = 0, last = 0;
        // Without a dash, substr(0, npos) takes the whole piece, so "5" gives the single number 5,
        // and "0-3,5" as a whole gives 0, 1, 2, 3 and 5.
        if (!toUnsigned(std::string_view(range).substr(0, dash), first)) return std::nullopt;
        last = first;
        if (dash != std::string::npos && !toUnsigned(std::string_view(range).substr(dash + 1), last)) {
            return std::nullopt;
        }
        // A reversed range or a span over 65536 fails the whole list rather than filling the set
        // through a huge loop.
        if (last < first || last - first > 65536) return std::nullopt;
        for (uint64_t c = first; c <= last; ++c) cpus.insert(static_cast<int>(c));
    }
    return cpus;
}

std::optional<std::set<int>> onlineCpus(const std::filesystem::path& root) {
    const auto cpuDir = root / "sys/devices/system/cpu";
    if (auto online = KernelFiles::readLine(cpuDir / "online")) {
        if (auto list = parseCpuList(*online); list && !list->empty()) return list;
    }
    std::set<int> cpus;
    std::error_code ec;
    // Fallback for a missing or empty online list: count the cpuN entries. The numeric check skips
    // names such as cpufreq and cpuidle, and a directory that cannot be opened leaves the set
    // empty.
    for (const auto& entry : std::filesystem::directory_iterator(cpuDir, ec)) {
        const std::string name = entry.path().filename().string();
        uint64_t n = 0;
        if (name.size() > 3 && name.compare(0, 3, "cpu") == 0 && toUnsigned(std::string_view(name).substr(3), n)) {
            cpus.insert(static_cast<int>(n));
        }
    }
    if (cpus.empty()) return std::nullopt;
    return cpus;
}

}  // namespace

int HostStatistics::cpuLoad(const std::filesystem::path& root, CpuLoad& out) {
    out = {};
    int error = 0;
    const auto text = KernelFiles::read(root / "proc/stat", &error);
    if (!text) return error;
    const auto line = lineWithKey(*text, "cpu");
    if (!line) return EINVAL;
    const auto f = fields(*line);
    // cpu user nice system idle iowait irq softirq steal ...; older kernels stop after idle.
    std::array<uint64_t, 8> v{};
    // At least the four counters up to idle must be present. Fields past the eighth counter are
    // ignored, and absent ones stay 0.
    if (f.size() < 5) return EINVAL;
    for (size_t i = 1; i < f.size() && i <= v.size(); ++i) {
        if (!toUnsigned(f[i], v[i - 1])) return EINVAL;
    }
    out.user = v[0];
    out.nice = v[1];
    // Example: user 100, nice 5, system 50, idle 900, iowait 10, irq 2, softirq 3 and steal 1 give
    // system 56 and idle 910.
    out.system = v[2] + v[5] + v[6] + v[7];
    out.idle = v[3] + v[4];
    return 0;
}

int HostStatistics::basicInfo(const std::filesystem::path& root, BasicInfo& out) {
    out = {};
    int error = 0;
    const auto meminfo = KernelFiles::read(root / "proc/meminfo", &error);
    if (!meminfo) return error;
    const auto total = lineWithKey(*meminfo, "MemTotal:");
    uint64_t kib = 0;
    if (!total || fields(*total).size() < 2 || !toUnsigned(fields(*total)[1], kib)) return EINVAL;
    // MemTotal is given in KiB, so 16384000 kB becomes 16777216000 bytes.
    out.maxMem = kib * 1024;

    const auto cpus = onlineCpus(root);
    // When no processor is found by either method, the result is ENOENT, although maxMem has
    // already been filled.
    if (!cpus) return ENOENT;
    out.logicalCpu = static_cast<int32_t>(cpus->size());
    // Core ids repeat across packages, so a core is identified by its package and core id
    // together. Two packages of four two-way threaded cores give 16 logical processors and 8
    // pairs.
    std::set<std::pair<int64_t, int64_t>> cores;
    for (int cpu : *cpus) {
        const auto topology = root / "sys/devices/system/cpu" / ("cpu" + std::to_string(cpu)) / "topology";
        const auto package = KernelFiles::readInteger(topology / "physical_package_id");
        const auto core = KernelFiles::readInteger(topology / "core_id");
        // One processor without readable topology discards every pair, so the count never mixes
        // real cores with guesses.
        if (!package || !core) {
            cores.clear();
            break;
        }
        cores.emplace(*package, *core);
    }
    // Without topology every logical processor counts as a core of its own.
    out.physicalCpu = cores.empty() ? out.logicalCpu : static_cast<int32_t>(cores.size());
    return 0;
}

int HostStatistics::loadAverages(const std::filesystem::path& root, std::array<double, 3>& out) {
    out = {};
    int error = 0;
    const auto text = KernelFiles::read(root / "proc/loadavg", &error);
    if (!text) return error;
    // Only the first line is used; when there is no newline, npos keeps the whole text.
    const std::string line = text->substr(0, text->find('\n'));
    const auto f = fields(line);
    if (f.size() < 3) return EINVAL;
    for (size_t i = 0; i < 3; ++i) {
        const std::string value(f[i]);
        char* end = nullptr;
        const double d = std::strtod(value.c_str(), &end);
        // strtod must consume the whole field. A bad field resets all three averages, so none of
        // the earlier values remain.
        if (end == value.c_str() || *end != '\0') {
            out = {};
            return EINVAL;
        }
        out[i] = d;
    }
    return 0;
}

int HostStatistics::loadInfo(const std::filesystem::path& root, LoadInfo& out) {
    out = {};
    std::array<double, 3> averages{};
    if (const int rc = loadAverages(root, averages)) return rc;
    // Rounds half up to thousandths: 1.2345 becomes 1234.5, plus 0.5, which truncates to 1235.
    for (size_t i = 0; i < 3; ++i) out.avenrun[i] = static_cast<int32_t>(averages[i] * 1000.0 + 0.5);
    return 0;
}

int HostStatistics::processorSetLoad(const std::filesystem::path& root, ProcessorSetLoad& out) {
    out = {};
    std::error_code ec;
    int32_t tasks = 0;
    std::filesystem::directory_iterator it(root / "proc", ec);
    if (ec) return ec.value();
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return ec.value();
        uint64_t pid = 0;
        // Each numeric directory name under /proc is counted as one process.
        if (toUnsigned(it->path().filename().string(), pid)) ++tasks;
    }
    // The fourth field of /proc/loadavg is "runnable/total" scheduling entities, i.e. threads.
    int error = 0;
    const auto text = KernelFiles::read(root / "proc/loadavg", &error);
    if (!text) return error;
    const std::string line = text->substr(0, text->find('\n'));
    const auto f = fields(line);
    uint64_t threads = 0;
    if (f.size() < 4) return EINVAL;
    const auto slash = f[3].find('/');
    // In "2/345" the part after the slash, 345, is the thread count.
    if (slash == std::string_view::npos || !toUnsigned(f[3].substr(slash + 1), threads)) return EINVAL;
    out.taskCount = tasks;
    out.threadCount = static_cast<int32_t>(threads);
    return 0;
}

int HostStatistics::vmStatistics(const std::filesystem::path& root, VMStatistics& out) {
    out = {};
    int error = 0;
    const auto text = KernelFiles::read(root / "proc/meminfo", &error);
    if (!text) return error;
    const auto kib = [&](std::string_view key) -> uint64_t {
        const auto line = lineWithKey(*text, key);
        if (!line) return 0;
        const auto f = fields(*line);
        uint64_t value = 0;
        return f.size() >= 2 && toUnsigned(f[1], value) ? value : 0;
    };
    // Only MemFree is required; any other missing key counts as 0 pages.
    if (!lineWithKey(*text, "MemFree:")) return EINVAL;
    const uint64_t page = pageSize();
    // Converts KiB to whole pages, rounding down: with 4096-byte pages, 10 kB gives 2 pages.
    const auto pages = [&](uint64_t kibibytes) { return kibibytes * 1024 / page; };
    out.freeCount = pages(kib("MemFree:"));
    out.activeCount = pages(kib("Active:"));
    out.inactiveCount = pages(kib("Inactive:"));
    out.wireCount = pages(kib("Unevictable:") + kib("SUnreclaim:") + kib("KernelStack:") + kib("PageTables:"));
    out.compressorPageCount = pages(kib("Zswap:"));
    return 0;
}

int HostStatistics::bootTime(const std::filesystem::path& root, int64_t& seconds) {
    seconds = 0;
    int error = 0;
    const auto text = KernelFiles::read(root / "proc/stat", &error);
    if (!text) return error;
    const auto line = lineWithKey(*text, "btime");
    uint64_t value = 0;
    if (!line || fields(*line).size() < 2 || !toUnsigned(fields(*line)[1], value)) return EINVAL;
    seconds = static_cast<int64_t>(value);
    return 0;
}

uint64_t HostStatistics::pageSize() {
    // Computed once on first use; if sysconf fails, the size falls back to 4096 bytes.
    static const uint64_t size = [] {
        const long s = ::sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<uint64_t>(s) : uint64_t{4096};
    }();
    return size;
}

std::string HostStatistics::modelName(const std::filesystem::path& root) {
    // DMI is tried first. A file that exists but holds only blanks falls through to the next
    // source.
    for (const char* file : {"sys/class/dmi/id/product_name", "proc/device-tree/model"}) {
        if (auto name = KernelFiles::readLine(root / file); name && !name->empty()) return *name;
    }
    return {};
}

}  // namespace platform::system
