/*
 * Tests GSNetworkSpeed and NetworkDetectService against fake interface counters under a temporary
 * root, with a steady clock the test moves. Each sample sums received and sent bytes over
 * interfaces other than lo whose flags count as up. It then divides the change since the previous
 * sample by the elapsed seconds; the first sample has no previous totals and gives a zero rate.
 * GSNetworkSpeed hands rates and optional texts to a callback and posts notifications.
 * NetworkDetectService runs the shared instance on a timer for one replaceable handler.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Service/SystemStatus/GSNetworkSpeed.h"
#include "Service/SystemStatus/NetworkDetectService.h"
#include "TempDir.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

using app::GSNetworkSpeed;
using app::NetworkDetectService;
using namespace std::chrono_literals;

namespace {

// Interface counters under a fixture root and a clock the test moves.
struct Fixture {
    testsupport::TempDir root;
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};

    // The default flags count as an interface that is up; 0x1002 in the tests marks one as down.
    void setCounters(const std::string& name, uint64_t received, uint64_t sent, const char* flags = "0x1043") {
        root.write("sys/class/net/" + name + "/flags", std::string(flags) + "\n");
        root.write("sys/class/net/" + name + "/statistics/rx_bytes", std::to_string(received) + "\n");
        root.write("sys/class/net/" + name + "/statistics/tx_bytes", std::to_string(sent) + "\n");
    }
    void configure(GSNetworkSpeed& speed) {
        speed.setRootFolder(root.path());
        speed.setClock([this] { return now; });
    }
};

struct Sample {
    double download;
    std::string downloadText;
    double upload;
    std::string uploadText;
};

}  // namespace

TEST(GSNetworkSpeed, ByteTexts) {
    struct Case {
        double bytes;
        const char* text;
    };
    // Texts use one decimal, with the unit picked before rounding, so 1023.96 prints as 1024.0 B.
    // GB is the largest unit, so 3 TB reads 3072.0 GB, and negative values stay in bytes.
    for (const auto& c : {Case{0, "0.0 B"}, Case{-5, "-5.0 B"}, Case{1023.96, "1024.0 B"}, Case{1024, "1.0 KB"},
                          Case{12.5 * 1024, "12.5 KB"}, Case{1048576, "1.0 MB"}, Case{1073741824, "1.0 GB"},
                          Case{3.0 * 1073741824 * 1024, "3072.0 GB"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GSNetworkSpeed::stringWithbytes(c.bytes), c.text);
    }
}

TEST(GSNetworkSpeed, FirstSampleHasNoRateAndLaterOnesUseTheElapsedTime) {
    Fixture f;
    f.setCounters("lo", 999999, 999999);
    f.setCounters("eth0", 10000, 500);
    f.setCounters("wlan0", 0, 0, "0x1002");  // down: not counted
    GSNetworkSpeed speed;
    f.configure(speed);
    std::vector<Sample> samples;
    speed.startMonitor([&](double d, const std::optional<std::string>& dt, double u, const std::optional<std::string>& ut) {
        samples.push_back({d, dt.value_or("nil"), u, ut.value_or("nil")});
    });
    // startMonitor takes its first sample before returning; with no earlier totals the rate is 0
    // and both texts are absent.
    ASSERT_EQ(samples.size(), 1u);  // taken before startMonitor returned
    EXPECT_EQ(samples[0].download, 0);
    EXPECT_EQ(samples[0].downloadText, "nil");
    EXPECT_EQ(samples[0].uploadText, "nil");

    f.setCounters("eth0", 10000 + 3 * 1024, 500 + 3 * 10);
    f.setCounters("wlan0", 777777, 777777, "0x1002");
    // eth0 gained 3072 received and 30 sent bytes over 3 s, giving 1024 B/s down and 10 B/s up. lo
    // and the down wlan0 are ignored even though their counters changed.
    f.now += 3s;
    speed.checkNetworkSpeed();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_DOUBLE_EQ(samples[1].download, 1024);
    EXPECT_EQ(samples[1].downloadText, "1.0 KB/s");
    EXPECT_DOUBLE_EQ(samples[1].upload, 10);
    EXPECT_EQ(samples[1].uploadText, "10.0 B/s");

    // A late tick divides by the time that really passed.
    f.setCounters("eth0", 10000 + 3 * 1024 + 6 * 1024, 530);
    // 6144 bytes over 6 s is again 1024 B/s; the sent total stays at 530, so the upload rate is 0.
    f.now += 6s;
    speed.checkNetworkSpeed();
    EXPECT_DOUBLE_EQ(samples[2].download, 1024);
    EXPECT_EQ(samples[2].upload, 0);
    EXPECT_EQ(samples[2].uploadText, "0.0 B/s");

    // A total that falls (an interface went away) counts as no traffic, never as a negative rate.
    f.setCounters("eth0", 10, 10);
    f.now += 3s;
    speed.checkNetworkSpeed();
    EXPECT_EQ(samples[3].download, 0);
    EXPECT_EQ(samples[3].downloadText, "0.0 B/s");
    speed.stop();
}

TEST(GSNetworkSpeed, OnlyLoopbackOrNothingLeavesTheTextsUnmade) {
    Fixture f;
    f.setCounters("lo", 100, 100);
    GSNetworkSpeed speed;
    f.configure(speed);
    int calls = 0;
    speed.startMonitor([&](double, const std::optional<std::string>& dt, double, const std::optional<std::string>& ut) {
        ++calls;
        EXPECT_FALSE(dt.has_value());
        EXPECT_FALSE(ut.has_value());
    });
    // Loopback alone gives a zero total each time, and the callback still runs, but with both
    // texts absent.
    f.setCounters("lo", 5000, 5000);
    f.now += 3s;
    speed.checkNetworkSpeed();
    std::filesystem::remove_all(f.root.path() / "sys/class/net");  // the list cannot be read: sample skipped
    speed.checkNetworkSpeed();
    // One call comes from startMonitor and one from the first check; the check with no readable
    // list never reaches the callback.
    EXPECT_EQ(calls, 2);
    speed.stop();
}

TEST(GSNetworkSpeed, NotificationsFollowEachComputedRate) {
    Fixture f;
    f.setCounters("eth0", 100, 100);
    GSNetworkSpeed speed;
    f.configure(speed);
    auto& center = platform::foundation::NotificationCenter::default_();
    int downloads = 0, uploads = 0;
    const auto a = center.addObserver(app::GSDownloadNetworkSpeedNotificationKey, nullptr, [&](auto&) { ++downloads; });
    const auto b = center.addObserver(app::GSUploadNetworkSpeedNotificationKey, nullptr, [&](auto&) { ++uploads; });
    // The first check only records totals, so neither notification is posted until a rate exists.
    speed.checkNetworkSpeed();
    EXPECT_EQ(downloads + uploads, 0);
    f.now += 3s;
    speed.checkNetworkSpeed();
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(uploads, 1);
    center.removeObserver(a);
    center.removeObserver(b);
}

TEST(NetworkDetectService, HandlerGetsZeroTextsFirstAndOneTimerServesTheLatestHandler) {
    Fixture f;
    f.setCounters("eth0", 1000, 1000);
    auto& shared = GSNetworkSpeed::shareNetworkSpeed();
    f.configure(shared);
    // The shared instance keeps this root, clock and 20 ms interval for the rest of the test.
    shared.setInterval(20ms);

    NetworkDetectService::stop();  // nothing runs: nothing happens
    EXPECT_FALSE(shared.isSampling());

    std::vector<Sample> first, second;
    NetworkDetectService::start([&](double d, const std::string& dt, double u, const std::string& ut) {
        first.push_back({d, dt, u, ut});
    });
    // start samples at once and gives its handler 0 KB/s texts rather than absent ones.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].downloadText, "0 KB/s");
    EXPECT_EQ(first[0].uploadText, "0 KB/s");

    // A second start replaces the handler and takes no extra sample.
    NetworkDetectService::start([&](double d, const std::string& dt, double u, const std::string& ut) {
        second.push_back({d, dt, u, ut});
    });
    EXPECT_TRUE(second.empty());

    // The timer delivers on the main queue.
    f.setCounters("eth0", 4000, 1000);
    f.now += 3s;
    // The 3000 extra received bytes over 3 s make 1000 B/s, delivered only to the replacing
    // handler.
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !second.empty(); }, 5s));
    EXPECT_EQ(first.size(), 1u);
    EXPECT_DOUBLE_EQ(second[0].download, 1000);
    EXPECT_EQ(second[0].downloadText, "1000.0 B/s");

    // After stop no sample comes; a restart measures the traffic since the last sample before it.
    NetworkDetectService::stop();
    const size_t seen = second.size();
    // Runs the main queue for 100 ms with a predicate that never holds, giving a stopped timer the
    // chance to fire.
    platform::dispatch::runMainUntil([] { return false; }, 100ms);
    EXPECT_EQ(second.size(), seen);
    f.setCounters("eth0", 4000 + 2048 * 10, 1000);
    f.now += 10s;
    std::vector<Sample> third;
    NetworkDetectService::start([&](double d, const std::string& dt, double u, const std::string& ut) {
        third.push_back({d, dt, u, ut});
    });
    // The restart's first sample is a real rate: 20480 bytes over the 10 s since the last sample
    // is 2048 B/s, shown as 2.0 KB/s.
    ASSERT_EQ(third.size(), 1u);
    EXPECT_DOUBLE_EQ(third[0].download, 2048);
    EXPECT_EQ(third[0].downloadText, "2.0 KB/s");
    NetworkDetectService::stop();
}
