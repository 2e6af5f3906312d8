/*
 * Drives a repeating timer from the shared TimerScheduler: each tick posts at most one fire to the
 * target queue and rearms for the next beat. The scheduler and the queue hold only weak
 * references, so the timer stops once its last owner lets go.
 */
#include "platform/dispatch/Timer.h"

#include <algorithm>

#include "platform/dispatch/TimerScheduler.h"

namespace platform::dispatch {

Timer::Timer(std::chrono::milliseconds interval, QueuePtr queue, std::function<void()> handler)
    : interval_(std::max(interval, std::chrono::milliseconds(1))),
      queue_(std::move(queue)),
      handler_(std::move(handler)) {}

std::shared_ptr<Timer> Timer::repeating(std::chrono::milliseconds interval, QueuePtr queue,
                                        std::function<void()> handler) {
    auto timer = std::make_shared<Timer>(interval, std::move(queue), std::move(handler));
    auto first = Clock::now() + timer->interval_;
    {
        std::lock_guard lock(timer->mutex_);
        timer->next_ = first;
    }
    timer->arm(first);
    return timer;
}

void Timer::arm(Clock::time_point when) {
    std::weak_ptr<Timer> weak = weak_from_this();
    TimerScheduler::shared().schedule(when, [weak] {
        if (auto timer = weak.lock()) timer->tick();
    });
}

void Timer::tick() {
    Clock::time_point next;
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        // While a fire still waits on the queue, this tick is merged into it.
        if (!firePending_) {
            firePending_ = true;
            post = true;
        }
        next_ += interval_;
        auto now = Clock::now();
        // E.g. with interval 10 ms, next_ at 100 and a tick at 125, 110 is already past, so next_
        // becomes 135.
        if (next_ <= now) next_ = now + interval_;  // skip the beats that were missed
        next = next_;
    }
    if (post) {
        std::weak_ptr<Timer> weak = weak_from_this();
        queue_->async([weak] {
            if (auto timer = weak.lock()) timer->fire();
        });
    }
    arm(next);
}

void Timer::fire() {
    {
        std::lock_guard lock(mutex_);
        // Cleared first, so the next tick can post a fresh fire while this handler runs.
        firePending_ = false;
        if (cancelled_) return;
    }
    handler_();
}

void Timer::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

bool Timer::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

}  // namespace platform::dispatch
