#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "platform/dispatch/Queue.h"

namespace platform::dispatch {

// The main queue: a FIFO that the host drains on its main thread. Posting only appends and, when
// the queue goes from empty to non-empty, calls the host's wake-up once.
class MainQueue final : public Queue {
public:
    MainQueue() : Queue("main", QoS::UserInteractive) {}

    void async(std::function<void()> block) override;
    // From the main thread the block runs at once (waiting for the main thread there would never
    // end); from any other thread the caller waits until a drain has run it.
    void sync(const std::function<void()>& block) override;

    std::size_t drain(std::size_t maxBatch);
    void setWakeup(std::function<void()> wakeup);
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> items_;  // guarded by mutex_
    std::function<void()> wakeup_;              // guarded by mutex_
    bool wakeupPending_ = false;                // the host was woken and hasn't drained yet; guarded by mutex_
    int waiters_ = 0;                           // threads in runUntil; guarded by mutex_
};

}  // namespace platform::dispatch
