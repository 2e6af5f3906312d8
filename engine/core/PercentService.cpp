/*
 * Drives the progress fraction with a repeating main-queue timer. Worker threads call
 * progressStep(), which only bumps an atomic counter. Each tick in updatePercent() moves
 * singleStep_ towards that count and reports singleStep_ / totalStep. Once the count equals
 * totalStep, the tick stops the ticker. A recursive mutex guards the timer, singleStep_ and
 * stopped_.
 */
#include "engine/core/PercentService.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"

namespace kelvra {

PercentService::PercentService(ProgressFunc progressFunc, std::int64_t totalStep, float increaseValue,
                               std::chrono::milliseconds tickInterval)
    : progressFunc_(std::move(progressFunc)),
      totalStep_(totalStep),
      increaseValue_(increaseValue),
      tickInterval_(tickInterval) {}

PercentService::~PercentService() {
    if (timer_) timer_->cancel();
}

void PercentService::progressStep() { ++currentStep_; }

void PercentService::startTime() {
    std::lock_guard lock(mutex_);
    if (timer_) timer_->cancel();
    stopped_ = false;
    // The timer's handler holds the ticker, as a scheduled timer holds its target; stopping
    // releases the timer and so the ticker.
    auto self = shared_from_this();
    timer_ = platform::dispatch::Timer::repeating(tickInterval_, platform::dispatch::mainQueue(),
                                                  [self] { self->updatePercent(); });
}

void PercentService::cancelTime() {
    std::shared_ptr<platform::dispatch::Timer> timer;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // The timer is taken out under the lock and cancelled after it; stopped_ makes a tick that
        // was already running return at once.
        timer.swap(timer_);
    }
    if (timer) timer->cancel();
}

void PercentService::stopTime() {
    std::lock_guard lock(mutex_);
    cancelTime();
    if (progressFunc_) progressFunc_(1.0f);
}

void PercentService::updatePercent() {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    std::int64_t finished = currentStep_.load();
    if (finished == totalStep_) {
        stopTime();
        return;
    }
    // With increaseValue 0.2, total 10 and 3 steps finished, each tick adds 0.2 and reports 0.02,
    // 0.04 and so on, until singleStep reaches about 3 after some 15 ticks.
    if (singleStep_ < static_cast<float>(finished)) {
        singleStep_ += increaseValue_;
        if (progressFunc_) progressFunc_(singleStep_ / static_cast<float>(totalStep_));
    }
}

float PercentService::singleStep() const {
    std::lock_guard lock(mutex_);
    return singleStep_;
}

bool PercentService::isTicking() const {
    std::lock_guard lock(mutex_);
    return timer_ != nullptr;
}

}  // namespace kelvra
