/*
 * Lists network interfaces by walking the sysfs net class directory. Each entry gives a name,
 * hexadecimal flags and, when both counter files parse as non-negative integers, its received and
 * sent byte totals. An error partway through iterating discards the whole list.
 */
#include "platform/system/NetworkCounters.h"

#include <algorithm>
#include <cstdlib>

#include "platform/system/KernelFiles.h"

namespace platform::system {

std::optional<std::vector<NetworkCounters::Interface>> NetworkCounters::interfaces(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::directory_iterator it(root / "sys/class/net", ec);
    if (ec) return std::nullopt;
    std::vector<Interface> list;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        Interface item;
        item.name = it->path().filename().string();
        if (auto flags = KernelFiles::readLine(it->path() / "flags")) {
            // Base 16 accepts the kernel's "0x1003" form, giving flags with flagUp set; text that
            // does not parse yields 0.
            item.flags = static_cast<uint32_t>(std::strtoul(flags->c_str(), nullptr, 16));
        }
        const auto received = KernelFiles::readInteger(it->path() / "statistics/rx_bytes");
        const auto sent = KernelFiles::readInteger(it->path() / "statistics/tx_bytes");
        if (received && sent && *received >= 0 && *sent >= 0) {
            item.hasStatistics = true;
            item.receivedBytes = static_cast<uint64_t>(*received);
            item.sentBytes = static_cast<uint64_t>(*sent);
        }
        list.push_back(std::move(item));
    }
    // Directory order is unspecified, so the list is sorted to make its order stable.
    std::sort(list.begin(), list.end(), [](const Interface& a, const Interface& b) { return a.name < b.name; });
    return list;
}

}  // namespace platform::system
