/*
 * Keeps timed hand-over functions in a min-heap ordered by time, then by submission order, and
 * runs them on one detached thread that the first schedule starts. The thread sleeps until the
 * earliest entry is due or a new one arrives.
 */
#include "platform/dispatch/TimerScheduler.h"

#include <pthread.h>

#include <new>
#include <system_error>
#include <thread>

namespace platform::dispatch {

TimerScheduler& TimerScheduler::shared() {
    static TimerScheduler* scheduler = new TimerScheduler();
    return *scheduler;
}

TimerScheduler::TimerScheduler() {
    // The lock is held across fork; in the child the scheduler thread is gone, so the flag is
    // reset and the next schedule starts a new one.
    pthread_atfork([] { shared().mutex_.lock(); }, [] { shared().mutex_.unlock(); },
                   [] { shared().resetAfterFork(); });
}

void TimerScheduler::resetAfterFork() {
    new (&changed_) std::condition_variable();
    threadRunning_ = false;
    mutex_.unlock();
}

void TimerScheduler::schedule(Clock::time_point when, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    entries_.push(Entry{when, nextOrder_++, std::move(fire)});
    if (!threadRunning_) {
        try {
            std::thread([this] { run(); }).detach();
            threadRunning_ = true;
        } catch (const std::system_error&) {
            // Left queued; the next schedule tries again.
        }
    }
    // Wakes run to look at the top again, as a new entry may be due before the one it sleeps for.
    changed_.notify_one();
}

void TimerScheduler::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (entries_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto when = entries_.top().when;
        if (Clock::now() < when) {
            changed_.wait_until(lock, when);
            continue;
        }
        // top() is const; the function is moved out just before pop discards the entry.
        auto fire = std::move(const_cast<Entry&>(entries_.top()).fire);
        entries_.pop();
        lock.unlock();
        fire();
        fire = nullptr;
        lock.lock();
    }
}

}  // namespace platform::dispatch
