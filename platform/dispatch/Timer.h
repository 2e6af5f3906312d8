#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/Queue.h"

namespace platform::dispatch {

// A repeating timer that runs its handler on a given queue. Fires that fall due while the previous
// one still waits on the queue are merged into it, so a slow queue never piles them up.
// The timer runs while someone holds it: releasing the last reference stops it like cancel().
class Timer : public std::enable_shared_from_this<Timer> {
public:
    // The first fire comes one interval after the call.
    static std::shared_ptr<Timer> repeating(std::chrono::milliseconds interval, QueuePtr queue,
                                            std::function<void()> handler);

    // Safe from any thread, also from the handler. Once it returns no fire starts any more; a
    // handler already running goes on to its end (cancel doesn't wait for it).
    void cancel();
    bool isCancelled() const;

    Timer(std::chrono::milliseconds interval, QueuePtr queue, std::function<void()> handler);

private:
    using Clock = std::chrono::steady_clock;
    void arm(Clock::time_point when);
    void tick();
    void fire();

    const std::chrono::milliseconds interval_;
    const QueuePtr queue_;
    std::function<void()> handler_;  // only called on queue_
    mutable std::mutex mutex_;
    bool cancelled_ = false;    // guarded by mutex_
    bool firePending_ = false;  // a fire is posted to queue_ and hasn't started; guarded by mutex_
    Clock::time_point next_;    // guarded by mutex_
};

}  // namespace platform::dispatch
