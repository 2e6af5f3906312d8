/*
 * Counting semaphore on a mutex and condition variable: signal adds one and wakes a waiter, and
 * wait takes one, blocking under a pool BlockingScope when none is available.
 */
#include "platform/dispatch/Semaphore.h"

#include "platform/dispatch/WorkerPool.h"

namespace platform::dispatch {

Semaphore::Semaphore(long value) : value_(value) {}

void Semaphore::signal() {
    std::lock_guard lock(mutex_);
    ++value_;
    available_.notify_one();
}

bool Semaphore::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (value_ <= 0) {
        // A non-positive timeout only tries: with value 0 it returns false without blocking.
        if (timeout.count() <= 0) return false;
        lock.unlock();
        WorkerPool::BlockingScope blocking;
        // The pool's lock, taken by BlockingScope, is never held together with this one; the
        // predicate covers signals that came in between.
        lock.lock();
        if (!available_.wait_for(lock, timeout, [this] { return value_ > 0; })) return false;
    }
    --value_;
    return true;
}

void Semaphore::wait() {
    std::unique_lock lock(mutex_);
    if (value_ <= 0) {
        lock.unlock();
        WorkerPool::BlockingScope blocking;
        lock.lock();
        available_.wait(lock, [this] { return value_ > 0; });
    }
    --value_;
}

}  // namespace platform::dispatch
