/*
 * Samples interface byte counters on a repeating timer and publishes rates. startMonitor() and
 * start() go through startTimer(), which also samples once straight away. Each checkNetworkSpeed()
 * sums the counters of active non-loopback interfaces and compares them with the previous totals
 * over the elapsed time. It then updates the rate texts, posts the notifications and calls the
 * block. stop() only cancels the timer, so totals and the last sample time carry over to the next
 * start.
 */
#include "Service/SystemStatus/GSNetworkSpeed.h"

#include <cstdio>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/NetworkCounters.h"

namespace app {

using platform::system::NetworkCounters;

// These names are posted on the default notification center after each new rate text.
const char* const GSDownloadNetworkSpeedNotificationKey = "GSDownloadNetworkSpeedNotificationKey";
const char* const GSUploadNetworkSpeedNotificationKey = "GSUploadNetworkSpeedNotificationKey";

GSNetworkSpeed& GSNetworkSpeed::shareNetworkSpeed() {
    // Built on first use with the default root, a 3-second interval and the main queue, and kept
    // for the process.
    static GSNetworkSpeed shared;
    return shared;
}

GSNetworkSpeed::GSNetworkSpeed(std::filesystem::path root, std::chrono::milliseconds interval,
                               platform::dispatch::QueuePtr queue)
    : root_(std::move(root)),
      interval_(interval),
      queue_(queue ? std::move(queue) : platform::dispatch::mainQueue()),
      clock_([] { return std::chrono::steady_clock::now(); }) {}

GSNetworkSpeed::~GSNetworkSpeed() {
    // The timer captures a raw pointer to this, so it must be cancelled before the object goes.
    if (timer_) timer_->cancel();
}

void GSNetworkSpeed::startTimer(std::chrono::milliseconds interval) {
    // A running timer is left as it is, with its old interval.
    if (timer_) return;
    // The timer holds no strong link to the sampler: the shared one lives for the process, and a
    // sampler made for a test cancels its timer before it goes.
    timer_ = platform::dispatch::Timer::repeating(interval, queue_, [this] { checkNetworkSpeed(); });
    // The first sample runs here, on the calling thread, before any timer fire.
    checkNetworkSpeed();
}

void GSNetworkSpeed::startMonitor(Block block) {
    block_ = std::move(block);
    startTimer(interval_);
}

// block_ is untouched, so whatever block was stored before receives the samples.
void GSNetworkSpeed::start() { startTimer(std::chrono::seconds(2)); }

void GSNetworkSpeed::stop() {
    if (!timer_) return;
    timer_->cancel();
    timer_.reset();
}

void GSNetworkSpeed::checkNetworkSpeed() {
    const auto interfaces = NetworkCounters::interfaces(root_);
    // When the counters cannot be read, the sample is skipped and no state changes.
    if (!interfaces) return;
    double received = 0;
    double sent = 0;
    for (const auto& item : *interfaces) {
        // An interface counts when either flag is set; only one with neither is skipped.
        if ((item.flags & (NetworkCounters::flagUp | NetworkCounters::flagRunning)) == 0) continue;
        // Interfaces without statistics, and any whose name begins with "lo", are left out.
        if (!item.hasStatistics || item.name.rfind("lo", 0) == 0) continue;
        received += static_cast<double>(item.receivedBytes);
        sent += static_cast<double>(item.sentBytes);
    }
    // Rates use the time that really passed since the previous sample (a late timer fire or a
    // restart after stop() must not inflate them); a total that fell (an interface went away)
    // counts as no traffic.
    const auto now = clock_();
    // The first sample has no previous time, so its elapsed time is 0 and its rates are 0.
    const double elapsed = lastSample_ ? std::chrono::duration<double>(now - *lastSample_).count() : 0.0;
    lastSample_ = now;
    const auto rate = [elapsed](double total, double previous) {
        // For example, a total going from 1000000 to 1051200 over 2 seconds gives 25600 B/s, shown
        // as "25.0 KB/s".
        return elapsed > 0 && total > previous ? (total - previous) / elapsed : 0.0;
    };
    auto& center = platform::foundation::NotificationCenter::default_();
    double download = 0;
    // A zero previous total marks the first sample: only the total is recorded, with no text or
    // notification. Interfaces that report zero bytes keep it in this state.
    if (_iBytes != 0) {
        download = rate(received, _iBytes);
        downloadNetworkSpeed_ = stringWithbytes(download) + "/s";
        center.post(GSDownloadNetworkSpeedNotificationKey);
    }
    _iBytes = received;
    double upload = 0;
    if (_oBytes != 0) {
        upload = rate(sent, _oBytes);
        uploadNetworkSpeed_ = stringWithbytes(upload) + "/s";
        center.post(GSUploadNetworkSpeedNotificationKey);
    }
    _oBytes = sent;
    // The block is called on every sample, with rate 0 and no text until a second sample exists.
    if (block_) block_(download, downloadNetworkSpeed_, upload, uploadNetworkSpeed_);
}

std::string GSNetworkSpeed::stringWithbytes(double bytes) {
    char text[64];
    // The thresholds are powers of 1024: 1536 gives "1.5 KB".
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%.1f B", bytes);
    } else if (bytes < 1048576) {
        std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024);
    } else if (bytes < 1073741824) {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576);
    } else {
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1073741824);
    }
    return text;
}

}  // namespace app
