#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::dispatch {
class Timer;
}

namespace kelvra {

// Turns a count of finished steps into a steadily rising fraction. A repeating timer on the main
// queue moves the shown steps towards the finished ones by `increaseValue` per tick and reports
// shown/total through `progressFunc`; once every step is done the next tick stops the ticker and
// reports 1.0. All reports of ticks come on the main queue; stopTime() reports on its caller's thread.
class PercentService : public std::enable_shared_from_this<PercentService> {
public:
    using ProgressFunc = std::function<void(float)>;
    static constexpr std::chrono::milliseconds kDefaultTickInterval{100};

    PercentService(ProgressFunc progressFunc, std::int64_t totalStep, float increaseValue = 0.2f,
                   std::chrono::milliseconds tickInterval = kDefaultTickInterval);
    ~PercentService();
    PercentService(const PercentService&) = delete;
    PercentService& operator=(const PercentService&) = delete;

    // Safe from any thread; the next tick picks the step up.
    void progressStep();
    // Schedules the ticks on the main queue. While scheduled, the timer keeps the ticker alive.
    void startTime();
    // Cancels the ticks and reports 1.0, on every call. No tick reports after it.
    void stopTime();
    // Cancels the ticks without reporting: for a ticker whose scan was superseded.
    void cancelTime();
    // One tick (normally called by the timer on the main queue).
    void updatePercent();

    std::int64_t totalStep() const { return totalStep_; }
    std::int64_t currentStep() const { return currentStep_.load(); }
    float singleStep() const;
    float increaseValue() const { return increaseValue_; }
    bool isTicking() const;

private:
    // Re-entrant: a report may lead its receiver to stop the ticker on the same thread.
    mutable std::recursive_mutex mutex_;
    ProgressFunc progressFunc_;
    const std::int64_t totalStep_;
    std::atomic<std::int64_t> currentStep_{0};
    float singleStep_ = 0;  // guarded by mutex_
    const float increaseValue_;
    const std::chrono::milliseconds tickInterval_;
    std::shared_ptr<platform::dispatch::Timer> timer_;  // guarded by mutex_; absent unless ticking
    bool stopped_ = false;                               // guarded by mutex_
};

using PercentServicePtr = std::shared_ptr<PercentService>;

}  // namespace kelvra
