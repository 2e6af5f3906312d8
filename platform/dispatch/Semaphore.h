#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::dispatch {

// A counting semaphore; a waiter on a pool thread lets the pool add a worker meanwhile.
class Semaphore {
public:
    explicit Semaphore(long value);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal();
    // False when `timeout` passed before a signal could be taken.
    bool wait(std::chrono::milliseconds timeout);
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable available_;
    long value_;  // guarded by mutex_
};

}  // namespace platform::dispatch
