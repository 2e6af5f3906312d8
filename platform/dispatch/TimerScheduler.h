#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

namespace platform::dispatch {

// One thread that calls short hand-over functions (they only post to a queue) at their time.
class TimerScheduler {
public:
    using Clock = std::chrono::steady_clock;
    static TimerScheduler& shared();

    void schedule(Clock::time_point when, std::function<void()> fire);

private:
    TimerScheduler();
    struct Entry {
        Clock::time_point when;
        std::uint64_t order;
        std::function<void()> fire;
        bool operator>(const Entry& other) const {
            return when != other.when ? when > other.when : order > other.order;
        }
    };
    void run();
    void resetAfterFork();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> entries_;  // guarded by mutex_
    std::uint64_t nextOrder_ = 0;                                             // guarded by mutex_
    bool threadRunning_ = false;                                              // guarded by mutex_
};

}  // namespace platform::dispatch
