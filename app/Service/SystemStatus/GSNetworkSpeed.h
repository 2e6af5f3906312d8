#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Timer.h"

namespace app {

extern const char* const GSDownloadNetworkSpeedNotificationKey;
extern const char* const GSUploadNetworkSpeedNotificationKey;

// Samples the byte counters of the network interfaces on a repeating timer and turns their growth
// into rates (bytes per second) and texts ("12.5 KB/s"). One client at a time: the latest
// startMonitor() decides which block receives the samples. Samples, notifications and the block run
// on the sampler's queue (the main queue); the object is touched only there.
class GSNetworkSpeed {
public:
    using Block = std::function<void(double download, const std::optional<std::string>& downloadText, double upload,
                                     const std::optional<std::string>& uploadText)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static GSNetworkSpeed& shareNetworkSpeed();

    explicit GSNetworkSpeed(std::filesystem::path root = "/", std::chrono::milliseconds interval = std::chrono::seconds(3),
                            platform::dispatch::QueuePtr queue = nullptr);
    ~GSNetworkSpeed();
    GSNetworkSpeed(const GSNetworkSpeed&) = delete;
    GSNetworkSpeed& operator=(const GSNetworkSpeed&) = delete;

    // Stores the block; when idle, starts the timer and takes one sample at once, so the block is
    // called before this returns. While sampling, only the block is replaced.
    void startMonitor(Block block);
    // startMonitor() without touching the block, at a 2-second interval.
    void start();
    // Stops the timer; totals, texts and the block stay.
    void stop();
    bool isSampling() const { return timer_ != nullptr; }

    void checkNetworkSpeed();
    // "%.1f" and B, KB, MB or GB, chosen on the unrounded value.
    static std::string stringWithbytes(double bytes);

    const std::optional<std::string>& downloadNetworkSpeed() const { return downloadNetworkSpeed_; }
    const std::optional<std::string>& uploadNetworkSpeed() const { return uploadNetworkSpeed_; }

    // Seams for tests.
    void setRootFolder(std::filesystem::path root) { root_ = std::move(root); }
    void setInterval(std::chrono::milliseconds interval) { interval_ = interval; }
    void setClock(Clock clock) { clock_ = std::move(clock); }

private:
    void startTimer(std::chrono::milliseconds interval);

    std::filesystem::path root_;
    std::chrono::milliseconds interval_;
    platform::dispatch::QueuePtr queue_;
    Clock clock_;
    double _iBytes = 0;
    double _oBytes = 0;
    std::optional<std::chrono::steady_clock::time_point> lastSample_;
    std::optional<std::string> downloadNetworkSpeed_;
    std::optional<std::string> uploadNetworkSpeed_;
    std::shared_ptr<platform::dispatch::Timer> timer_;
    Block block_;
};

}  // namespace app
