/*
 * Checks that the interface lister reads each folder under sys/class/net of a temporary root into
 * a record of name, hex flags and byte counters, sorted by name.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/system/NetworkCounters.h"

using platform::system::NetworkCounters;

TEST(NetworkCounters, ListsInterfacesInNameOrderWithFlagsAndCounters) {
    testsupport::TempDir root;
    // Without sys/class/net there is no list at all, rather than an empty one.
    EXPECT_FALSE(NetworkCounters::interfaces(root.path()).has_value());
    root.write("sys/class/net/wlan0/flags", "0x1003\n");
    root.write("sys/class/net/wlan0/statistics/rx_bytes", "5000000000\n");
    root.write("sys/class/net/wlan0/statistics/tx_bytes", "20\n");
    // eth0 is written after wlan0 but sorts first. With rx_bytes alone and no tx_bytes it does not
    // count as having statistics.
    root.write("sys/class/net/eth0/flags", "0x1002\n");
    root.write("sys/class/net/eth0/statistics/rx_bytes", "7\n");
    const auto list = NetworkCounters::interfaces(root.path());
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "eth0");
    EXPECT_EQ((*list)[0].flags, 0x1002u);
    EXPECT_FALSE((*list)[0].hasStatistics);
    EXPECT_EQ((*list)[1].name, "wlan0");
    EXPECT_EQ((*list)[1].flags & NetworkCounters::flagUp, NetworkCounters::flagUp);
    EXPECT_TRUE((*list)[1].hasStatistics);
    // 5000000000 exceeds 32 bits, and the counter still holds it whole.
    EXPECT_EQ((*list)[1].receivedBytes, 5000000000u);
    EXPECT_EQ((*list)[1].sentBytes, 20u);
}
